// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/x11/x11_keys.h"

#include <array>

#include "platform/keyboard.h"

namespace {

// evdev code (linux/input-event-codes.h's KEY_*) to HID usage (keyboard page 0x07), for the keys of a
// PC keyboard: 0 where there is none.
constexpr std::array<uint8_t, 195> kEvdevToHid = [] {
  // Value-initialised, so the codes no line below fills (0, 101, 112, 118, 120 and 128 to 182)
  // stay 0, the table's mark for a key without a usage.
  std::array<uint8_t, 195> t{};
  t[1] = 0x29;                                                                             // Escape
  // Both numberings run upward along the digits: i = 8 puts 0x26 at code 10, the 9 key. The 0 key
  // comes after 9 in both.
  for (unsigned i = 0; i < 9; ++i) t[2 + i] = static_cast<uint8_t>(0x1E + i);              // 1 .. 9
  t[11] = 0x27;                                                                            // 0
  t[12] = 0x2D;                                                                            // - _
  t[13] = 0x2E;                                                                            // = +
  t[14] = 0x2A;                                                                            // Backspace
  t[15] = 0x2B;                                                                            // Tab
  // HID numbers the letters alphabetically from A = 0x04, while evdev numbers them by their place
  // on the board, so each letter row needs its own list. Q, the 17th letter, is 0x14.
  const uint8_t top_row[] = {0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13};  // Q .. P
  for (unsigned i = 0; i < 10; ++i) t[16 + i] = top_row[i];
  t[26] = 0x2F;                                                                       // [ {
  t[27] = 0x30;                                                                       // ] }
  t[28] = 0x28;                                                                       // Enter
  t[29] = 0xE0;                                                                       // left Control
  const uint8_t home_row[] = {0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F};  // A .. L
  for (unsigned i = 0; i < 9; ++i) t[30 + i] = home_row[i];
  t[39] = 0x33;                                                             // ; :
  t[40] = 0x34;                                                             // ' "
  t[41] = 0x35;                                                             // ` ~
  t[42] = 0xE1;                                                             // left Shift
  t[43] = 0x31;                                                             // backslash |
  const uint8_t bottom_row[] = {0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10};  // Z .. M
  for (unsigned i = 0; i < 7; ++i) t[44 + i] = bottom_row[i];
  t[51] = 0x36;                                                                  // , <
  t[52] = 0x37;                                                                  // . >
  t[53] = 0x38;                                                                  // / ?
  t[54] = 0xE5;                                                                  // right Shift
  t[55] = 0x55;                                                                  // keypad *
  t[56] = 0xE2;                                                                  // left Alt
  t[57] = 0x2C;                                                                  // Space
  t[58] = 0x39;                                                                  // Caps Lock
  // Codes 59 to 68. F11 and F12 cannot join this run, because Num Lock and Scroll Lock hold 69 and
  // 70; they are set at 87 and 88.
  for (unsigned i = 0; i < 10; ++i) t[59 + i] = static_cast<uint8_t>(0x3A + i);  // F1 .. F10
  t[69] = 0x53;                                                                  // Num Lock
  t[70] = 0x47;                                                                  // Scroll Lock
  // In evdev's order, row by row from the top of the keypad, whereas HID counts the digits up from
  // 1 = 0x59. So i = 4, code 75, is keypad 4 with usage 0x5C.
  const uint8_t keypad[] = {0x5F, 0x60, 0x61, 0x56, 0x5C, 0x5D, 0x5E, 0x57, 0x59, 0x5A, 0x5B, 0x62, 0x63};
  for (unsigned i = 0; i < 13; ++i) t[71 + i] = keypad[i];  // keypad 7 8 9 - 4 5 6 + 1 2 3 0 .
  t[85] = 0x94;                                             // Zenkaku/Hankaku (LANG5)
  t[86] = 0x64;                                             // the key between left Shift and Z
  t[87] = 0x44;                                             // F11
  t[88] = 0x45;                                             // F12
  t[89] = 0x87;                                             // Ro (International1)
  t[90] = 0x92;                                             // Katakana (LANG3)
  t[91] = 0x93;                                             // Hiragana (LANG4)
  t[92] = 0x8A;                                             // Henkan (International4)
  t[93] = 0x88;                                             // Katakana/Hiragana (International2)
  t[94] = 0x8B;                                             // Muhenkan (International5)
  t[95] = 0x8C;                                             // keypad Japanese comma (International6)
  t[96] = 0x58;                                             // keypad Enter
  t[97] = 0xE4;                                             // right Control
  t[98] = 0x54;                                             // keypad /
  t[99] = 0x46;                                             // Print Screen / SysRq
  t[100] = 0xE6;                                            // right Alt
  t[102] = 0x4A;                                            // Home
  t[103] = 0x52;                                            // Up
  t[104] = 0x4B;                                            // Page Up
  t[105] = 0x50;                                            // Left
  t[106] = 0x4F;                                            // Right
  t[107] = 0x4D;                                            // End
  t[108] = 0x51;                                            // Down
  t[109] = 0x4E;                                            // Page Down
  t[110] = 0x49;                                            // Insert
  t[111] = 0x4C;                                            // Delete
  t[113] = 0x7F;                                            // Mute
  t[114] = 0x81;                                            // Volume Down
  t[115] = 0x80;                                            // Volume Up
  t[116] = 0x66;                                            // Power
  t[117] = 0x67;                                            // keypad =
  t[119] = 0x48;                                            // Pause / Break
  t[121] = 0x85;                                            // keypad ,
  t[122] = 0x90;                                            // Hangeul (LANG1)
  t[123] = 0x91;                                            // Hanja (LANG2)
  t[124] = 0x89;                                            // Yen (International3)
  t[125] = 0xE3;                                            // left Super
  t[126] = 0xE7;                                            // right Super
  t[127] = 0x65;                                            // Menu (Application)
  // The run ends at 183 + 11 = 194, the table's last index, which is what fixes its size at 195. A
  // higher code needs a larger array.
  for (unsigned i = 0; i < 12; ++i) t[183 + i] = static_cast<uint8_t>(0x68 + i);  // F13 .. F24
  return t;
}();

// Positions in an X event's state word. The bits above them, 3 to 7, are Mod1 to Mod5, whose
// meaning comes from X11ModifierBits instead.
constexpr unsigned kShiftMask = 1u << 0, kLockMask = 1u << 1, kControlMask = 1u << 2;

}  // namespace

// The bound matters because X key codes go up to 255, which is evdev 247 and past the table. Key
// code 24 arrives here as 16 and gives 0x14, the Q position.
uint16_t HidUsageOfEvdevCode(unsigned code) { return code < kEvdevToHid.size() ? kEvdevToHid[code] : 0; }

// Looks up each key of the Mod1 to Mod5 rows by its HID usage and collects the bit of the row it
// sits in. The array must hold 8 * keys_per_modifier entries. With two keys per modifier, left Alt
// (key code 64, evdev 56, usage 0xE2) at index 6 is in row 3 and sets alt to 1 << 3.
X11ModifierBits ModifierBitsFromMap(const uint8_t* keycodes, int keys_per_modifier) {
  // Starts from zeros, not the struct's defaults, so that a modifier the map leaves out ends with
  // no bit instead of a default one that the map may have given to another key.
  X11ModifierBits bits{0, 0, 0};
  bool any = false;
  // Mod1 .. Mod5 are the modifiers 3 .. 7.
  for (int modifier = 3; modifier < 8; ++modifier) {
    for (int k = 0; k < keys_per_modifier; ++k) {
      // Unused entries are 0, below the offset of 8, so they come back as usage 0 and match
      // nothing below.
      const uint16_t usage = HidUsageOfX11KeyCode(keycodes[modifier * keys_per_modifier + k]);
      const unsigned bit = 1u << modifier;
      // Or-ed in, since left and right Alt may sit on different modifiers; either bit then counts
      // as Alt.
      if (usage == 0xE2 || usage == 0xE6) bits.alt |= bit;
      if (usage == 0x53) bits.num_lock |= bit;
      if (usage == 0xE3 || usage == 0xE7) bits.meta |= bit;
      // Counts keys of every kind with a usage, not just the three looked for: one such key shows
      // that the map is filled in, and its gaps are then taken at their word.
      any |= usage != 0;
    }
  }
  // With no known key in these rows, or keys_per_modifier at 0, the defaults apply: Mod1, Mod2 and
  // Mod4.
  return any ? bits : X11ModifierBits{};
}

// Tests each mask by itself, so several modifiers can be held at once and other state bits, such
// as the pointer buttons, drop out. With the default bits, state 0x14 is Control (0x04) and Mod2
// (0x10), giving kModCtrl | kModNumLock. X reports the state as it was just before the event, so a
// Shift press does not yet carry its own bit.
uint8_t ModifiersOfX11State(unsigned state, const X11ModifierBits& bits) {
  uint8_t modifiers = 0;
  if ((state & kShiftMask) != 0) modifiers |= kModShift;
  if ((state & kControlMask) != 0) modifiers |= kModCtrl;
  if ((state & kLockMask) != 0) modifiers |= kModCapsLock;
  // Nonzero is enough, as the mask may hold several bits; a mask of 0 never matches.
  if ((state & bits.alt) != 0) modifiers |= kModAlt;
  if ((state & bits.meta) != 0) modifiers |= kModMeta;
  if ((state & bits.num_lock) != 0) modifiers |= kModNumLock;
  return modifiers;
}

// The key goes by position and the modifiers by the state word, with no keysym involved. A key
// without a usage is still passed on, as 0, and TranslateKeyPress decides what becomes of it.
KeyPress TranslateX11Key(unsigned keycode, unsigned state, const X11ModifierBits& bits, bool repeat) {
  return TranslateKeyPress(HidUsageOfX11KeyCode(keycode), ModifiersOfX11State(state, bits), repeat);
}

// Keys and the break are posted here and end in kNone, as ignored presses do, so kNone does not
// mean that nothing happened. Only the full-screen and close actions return early, with nothing
// posted, for the caller to carry out.
X11KeyOutcome PressX11Key(unsigned keycode, unsigned state, const X11ModifierBits& bits, bool repeat) {
  const KeyPress press = TranslateX11Key(keycode, state, bits, repeat);
  switch (press.action) {
    case KeyAction::kKey: PostKey(press.ch, press.scan); break;
    case KeyAction::kBreak: PostBreak(); break;
    case KeyAction::kToggleFullscreen: return X11KeyOutcome::kToggleFullscreen;
    case KeyAction::kClose: return X11KeyOutcome::kClose;
    case KeyAction::kIgnore: break;
  }
  return X11KeyOutcome::kNone;
}
