// SPDX-License-Identifier: GPL-3.0-or-later
// Key presses into BIOS keys: letters and the US layout's symbols (with Shift and Caps Lock), Ctrl+letter
// as control codes, Alt+letter/digit and the function and cursor keys as 0 followed by a scan code.
#include "platform/bios_keys.h"

namespace {

// BIOS scan codes of the keys that have no character code, by HID usage.
uint8_t ExtendedScanCode(uint16_t usage) {
  switch (usage) {
    case 0x3A: return 0x3B;  // F1 .. F10
    case 0x3B: return 0x3C;
    case 0x3C: return 0x3D;
    case 0x3D: return 0x3E;
    case 0x3E: return 0x3F;
    case 0x3F: return 0x40;
    case 0x40: return 0x41;
    case 0x41: return 0x42;
    case 0x42: return 0x43;
    case 0x43: return 0x44;
    case 0x44: return 0x85;  // F11
    case 0x45: return 0x86;  // F12
    case 0x49: return 0x52;  // Insert
    case 0x4A: return 0x47;  // Home
    case 0x4B: return 0x49;  // Page Up
    case 0x4C: return 0x53;  // Delete
    case 0x4D: return 0x4F;  // End
    case 0x4E: return 0x51;  // Page Down
    case 0x4F: return 0x4D;  // Right
    case 0x50: return 0x4B;  // Left
    case 0x51: return 0x50;  // Down
    case 0x52: return 0x48;  // Up
    default: return 0;
  }
}

// Scan codes of the letters a..z on the PC keyboard (Alt+letter gives 0 and this).
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The US layout's printable keys from Space (0x2C) to Slash (0x38), plain and shifted; 0: none there
// (0x32 is the non-US hash key, which a US keyboard lacks).
constexpr char kPlain[] = " -=[]\\\0;'`,./";
constexpr char kShifted[] = " _+{}|\0:\"~<>?";
// The digit row 1..9, 0.
constexpr char kDigits[] = "1234567890";
constexpr char kShiftedDigits[] = "!@#$%^&*()";

KeyPress Key(uint8_t ch, uint8_t scan = 0) { return KeyPress{KeyAction::kKey, ch, scan}; }

}  // namespace

KeyPress TranslateKeyPress(uint16_t usage, uint8_t modifiers, bool repeat) {
  const bool shift = (modifiers & kModShift) != 0;
  const bool ctrl = (modifiers & kModCtrl) != 0;
  const bool alt = (modifiers & kModAlt) != 0;
  const bool caps = (modifiers & kModCapsLock) != 0;
  const bool num = (modifiers & kModNumLock) != 0;

  // The window's hotkeys first: they are consumed here.
  if (alt && (usage == hid::kEnter || usage == hid::kKeypadEnter)) {
    return KeyPress{repeat ? KeyAction::kIgnore : KeyAction::kToggleFullscreen};
  }
  if (alt && usage == hid::kF4) return KeyPress{KeyAction::kClose};
  if ((modifiers & kModMeta) != 0) return KeyPress{};
  // Break: Ctrl with Pause, or with the key of scan code 0x46 (Scroll Lock), which the PC/XT keyboard's
  // Break shares and which some systems report for Ctrl+Pause (a Windows window gets VK_CANCEL with that
  // scan code, which SDL names Scroll Lock).
  if (ctrl && (usage == hid::kPause || usage == hid::kScrollLock))
    return KeyPress{KeyAction::kBreak, 3, 0x46};

  if (usage >= hid::kA && usage < hid::kA + 26) {
    const int letter = usage - hid::kA;
    if (alt) return Key(0, kLetterScanCodes[letter]);
    if (ctrl) return Key(static_cast<uint8_t>(letter + 1), kLetterScanCodes[letter]);
    const bool upper = shift != caps;
    return Key(static_cast<uint8_t>((upper ? 'A' : 'a') + letter), kLetterScanCodes[letter]);
  }
  if (usage >= hid::kDigit1 && usage <= hid::kDigit0) {
    const int digit = usage - hid::kDigit1;  // 0 for 1, ..., 9 for 0
    if (alt) return Key(0, static_cast<uint8_t>(digit == 9 ? 0x81 : 0x78 + digit));
    return Key(static_cast<uint8_t>(shift ? kShiftedDigits[digit] : kDigits[digit]));
  }
  if (const uint8_t extended = ExtendedScanCode(usage)) return Key(0, extended);
  if (alt) return KeyPress{};

  switch (usage) {
    case hid::kEnter:
    case hid::kKeypadEnter: return Key(ctrl ? 10 : 13, 0x1C);
    case hid::kEscape: return Key(27, 0x01);
    case hid::kBackspace: return Key(ctrl ? 127 : 8, 0x0E);
    case hid::kTab: return shift ? Key(0, 0x0F) : Key(9, 0x0F);
    case 0x54: return Key('/', 0x35);  // keypad /
    case 0x55: return Key('*', 0x37);  // keypad *
    case 0x56: return Key('-', 0x4A);  // keypad -
    case 0x57: return Key('+', 0x4E);  // keypad +
    default: break;
  }
  if (usage >= hid::kKeypad1 && usage < hid::kKeypad1 + 9 && num) {
    return Key(static_cast<uint8_t>('1' + (usage - hid::kKeypad1)));
  }
  if (usage == hid::kKeypad0 && num) return Key('0');
  if (usage == hid::kKeypadPeriod && num) return Key('.');
  if (usage >= hid::kSpace && usage <= hid::kSlash) {
    const char c = (shift ? kShifted : kPlain)[usage - hid::kSpace];
    if (c != '\0') return Key(static_cast<uint8_t>(c));
  }
  return KeyPress{};
}
