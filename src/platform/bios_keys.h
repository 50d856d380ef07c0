// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard as the BIOS sees it: a key press, named by its USB HID usage (keyboard page 0x07: the
// key's place on the keyboard, as SDL's scancodes and the browser's KeyboardEvent.code name it) and
// the modifiers held, turned into a key for the queue (character code and scan code), the break
// keystroke, or one of the window's own hotkeys, which never reach the intro as keys. Character codes
// follow the US layout, key by key, as the BIOS's own table does.
#pragma once

#include <cstdint>

// The USB HID usages the rules name (keyboard page 0x07).
namespace hid {
inline constexpr uint16_t kA = 0x04;       // .. kA + 25 is Z
inline constexpr uint16_t kDigit1 = 0x1E;  // .. 0x26 is 9
inline constexpr uint16_t kDigit0 = 0x27;
inline constexpr uint16_t kEnter = 0x28;
inline constexpr uint16_t kEscape = 0x29;
inline constexpr uint16_t kBackspace = 0x2A;
inline constexpr uint16_t kTab = 0x2B;
inline constexpr uint16_t kSpace = 0x2C;
inline constexpr uint16_t kSlash = 0x38;
inline constexpr uint16_t kF1 = 0x3A;  // .. 0x45 is F12
inline constexpr uint16_t kF4 = 0x3D;
inline constexpr uint16_t kScrollLock = 0x47;
inline constexpr uint16_t kPause = 0x48;
inline constexpr uint16_t kUp = 0x52;
inline constexpr uint16_t kKeypadEnter = 0x58;
inline constexpr uint16_t kKeypad1 = 0x59;  // .. 0x61 is keypad 9
inline constexpr uint16_t kKeypad0 = 0x62;
inline constexpr uint16_t kKeypadPeriod = 0x63;
inline constexpr uint16_t kLeftControl = 0xE0;  // .. 0xE7: the modifier keys themselves
}  // namespace hid

// The modifiers held (or locked) with a key press, as bits.
enum KeyModifier : uint8_t {
  kModShift = 1,
  kModCtrl = 2,
  kModAlt = 4,
  kModMeta = 8,  // the Windows, Command or Super key
  kModCapsLock = 16,
  kModNumLock = 32,
};

enum class KeyAction {
  kIgnore,            // modifiers alone, keys the BIOS keeps to itself
  kKey,               // a key for the intro's queue
  kBreak,             // Ctrl+Pause (Ctrl+Break), or Ctrl+Scroll Lock: the PC/XT keyboard's Break
  kToggleFullscreen,  // Alt+Enter
  kClose,             // Alt+F4: the same as closing the window
};

struct KeyPress {
  KeyAction action = KeyAction::kIgnore;
  uint8_t ch = 0;    // character code; 0 for keys without one
  uint8_t scan = 0;  // BIOS scan code, the second code of keys without a character code
};

// What one key going down means; repeat: the key is held and this is the keyboard's repeat.
KeyPress TranslateKeyPress(uint16_t hid_usage, uint8_t modifiers, bool repeat);
