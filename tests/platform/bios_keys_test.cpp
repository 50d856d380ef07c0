// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS keyboard rules, key by key as USB HID usages name them: character and scan codes with the
// modifiers and locks, the keys with no character code, the break keystroke, and the hotkeys that stay
// with the window.
#include "platform/bios_keys.h"

#include <gtest/gtest.h>

namespace {

// Feeds a table of key presses to TranslateKeyPress and checks the action, character and scan code
// that come back. Each row is independent: the translation gets everything it needs as arguments,
// with held keys and lock states sharing one set of modifier bits, so the rows can stand in any
// order. Rows that expect kKey or kBreak give the two codes a program would read; the ignored
// presses and the hotkeys expect both codes to be 0.
struct Case {
  const char* name;
  // A usage names the physical key, so the same value stands for 'a', 'A' and Alt+A; the modifiers
  // alone tell those rows apart.
  uint16_t usage;
  // Bits are or-ed together, as in the "caps shift a" row, where the two cancel out and the letter
  // is lower case again.
  uint8_t modifiers;
  // True when the press comes from a key being held down. Typing and the break keystroke repeat,
  // but the fullscreen toggle must not: a held Alt+Enter would otherwise flip the window back and
  // forth.
  bool repeat;
  KeyAction action;
  // With kKey, a 0 here means that the key has no character code and is known by its scan code
  // alone, as for F1 or Alt+X.
  uint8_t ch;
  // Checked even where it is 0: digits and punctuation of the main block expect no scan code
  // unless Alt is held.
  uint8_t scan;
};

TEST(BiosKeysTest, KeyPressesBecomeBiosKeysAndHotkeysStayWithTheWindow) {
  // HID numbers the letters consecutively from A, so Z is kA + 25. The digits run from 1 to 9 with
  // 0 after them, which is why 9 is written kDigit1 + 8.
  constexpr uint16_t kB = hid::kA + 1, kC = hid::kA + 2, kE = hid::kA + 4, kX = hid::kA + 23,
                     kZ = hid::kA + 25;
  // Two runs of scan codes are tested at their ends. Alt+1 is 0x78, so Alt+9 is 0x78 + 8 = 0x80
  // and Alt+0 follows with 0x81. F1 is 0x3B and F10 is 0x3B + 9 = 0x44, but F11 and F12 jump to
  // 0x85 and 0x86, so one offset from F1 can't cover all twelve.
  const Case cases[] = {
      {"a", hid::kA, 0, false, KeyAction::kKey, 'a', 0x1E},
      {"z", kZ, 0, false, KeyAction::kKey, 'z', 0x2C},
      {"shift a", hid::kA, kModShift, false, KeyAction::kKey, 'A', 0x1E},
      {"caps a", hid::kA, kModCapsLock, false, KeyAction::kKey, 'A', 0x1E},
      {"caps shift a", hid::kA, kModCapsLock | kModShift, false, KeyAction::kKey, 'a', 0x1E},
      {"ctrl c is a key, not the break", kC, kModCtrl, false, KeyAction::kKey, 3, 0x2E},
      {"alt x", kX, kModAlt, false, KeyAction::kKey, 0, 0x2D},
      {"repeat of a held key", kB, 0, true, KeyAction::kKey, 'b', 0x30},
      {"space", hid::kSpace, 0, false, KeyAction::kKey, ' ', 0},
      {"1", hid::kDigit1, 0, false, KeyAction::kKey, '1', 0},
      {"0", hid::kDigit0, 0, false, KeyAction::kKey, '0', 0},
      {"shift 1", hid::kDigit1, kModShift, false, KeyAction::kKey, '!', 0},
      {"shift 0", hid::kDigit0, kModShift, false, KeyAction::kKey, ')', 0},
      {"alt 1", hid::kDigit1, kModAlt, false, KeyAction::kKey, 0, 0x78},
      {"alt 9", hid::kDigit1 + 8, kModAlt, false, KeyAction::kKey, 0, 0x80},
      {"alt 0", hid::kDigit0, kModAlt, false, KeyAction::kKey, 0, 0x81},
      {"minus", 0x2D, 0, false, KeyAction::kKey, '-', 0},
      {"shift backslash", 0x31, kModShift, false, KeyAction::kKey, '|', 0},
      {"shift quote", 0x34, kModShift, false, KeyAction::kKey, '"', 0},
      {"grave", 0x35, 0, false, KeyAction::kKey, '`', 0},
      {"shift slash", hid::kSlash, kModShift, false, KeyAction::kKey, '?', 0},
      {"the non-US hash key, which a US keyboard lacks", 0x32, 0, false, KeyAction::kIgnore, 0, 0},
      {"enter", hid::kEnter, 0, false, KeyAction::kKey, 13, 0x1C},
      {"ctrl enter", hid::kEnter, kModCtrl, false, KeyAction::kKey, 10, 0x1C},
      {"keypad enter", hid::kKeypadEnter, 0, false, KeyAction::kKey, 13, 0x1C},
      {"escape", hid::kEscape, 0, false, KeyAction::kKey, 27, 0x01},
      {"backspace", hid::kBackspace, 0, false, KeyAction::kKey, 8, 0x0E},
      {"ctrl backspace", hid::kBackspace, kModCtrl, false, KeyAction::kKey, 127, 0x0E},
      {"tab", hid::kTab, 0, false, KeyAction::kKey, 9, 0x0F},
      {"shift tab", hid::kTab, kModShift, false, KeyAction::kKey, 0, 0x0F},
      {"F1", hid::kF1, 0, false, KeyAction::kKey, 0, 0x3B},
      {"F10", hid::kF1 + 9, 0, false, KeyAction::kKey, 0, 0x44},
      {"F11", hid::kF1 + 10, 0, false, KeyAction::kKey, 0, 0x85},
      {"F12", hid::kF1 + 11, 0, false, KeyAction::kKey, 0, 0x86},
      {"up", hid::kUp, 0, false, KeyAction::kKey, 0, 0x48},
      {"insert", 0x49, 0, false, KeyAction::kKey, 0, 0x52},
      {"page down", 0x4E, 0, false, KeyAction::kKey, 0, 0x51},
      {"left", 0x50, 0, false, KeyAction::kKey, 0, 0x4B},
      {"keypad star", 0x55, 0, false, KeyAction::kKey, '*', 0x37},
      {"keypad 1 with num lock", hid::kKeypad1, kModNumLock, false, KeyAction::kKey, '1', 0},
      {"keypad 0 with num lock", hid::kKeypad0, kModNumLock, false, KeyAction::kKey, '0', 0},
      {"keypad period with num lock", hid::kKeypadPeriod, kModNumLock, false, KeyAction::kKey, '.', 0},
      {"keypad 1 without num lock", hid::kKeypad1, 0, false, KeyAction::kIgnore, 0, 0},
      {"ctrl pause", hid::kPause, kModCtrl, false, KeyAction::kBreak, 3, 0x46},
      {"pause alone", hid::kPause, 0, false, KeyAction::kIgnore, 0, 0},
      {"ctrl scroll lock, the break key's scan code", hid::kScrollLock, kModCtrl, false, KeyAction::kBreak, 3,
       0x46},
      {"ctrl scroll lock held", hid::kScrollLock, kModCtrl, true, KeyAction::kBreak, 3, 0x46},
      {"scroll lock alone", hid::kScrollLock, 0, false, KeyAction::kIgnore, 0, 0},
      {"shift scroll lock", hid::kScrollLock, kModShift, false, KeyAction::kIgnore, 0, 0},
      {"alt enter", hid::kEnter, kModAlt, false, KeyAction::kToggleFullscreen, 0, 0},
      {"alt keypad enter", hid::kKeypadEnter, kModAlt, false, KeyAction::kToggleFullscreen, 0, 0},
      {"alt enter held", hid::kEnter, kModAlt, true, KeyAction::kIgnore, 0, 0},
      {"alt F4", hid::kF4, kModAlt, false, KeyAction::kClose, 0, 0},
      {"alt and a key with no alt code", hid::kEscape, kModAlt, false, KeyAction::kIgnore, 0, 0},
      {"shift alone", hid::kLeftControl + 1, kModShift, false, KeyAction::kIgnore, 0, 0},
      {"alt alone", hid::kLeftControl + 2, kModAlt, false, KeyAction::kIgnore, 0, 0},
      {"meta e", kE, kModMeta, false, KeyAction::kIgnore, 0, 0},
      {"a usage past the keyboard's", 0x100, 0, false, KeyAction::kIgnore, 0, 0},
  };
  for (const Case& c : cases) {
    const KeyPress press = TranslateKeyPress(c.usage, c.modifiers, c.repeat);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // says which press went wrong.
    EXPECT_EQ(press.action, c.action) << c.name;
    EXPECT_EQ(press.ch, c.ch) << c.name;
    EXPECT_EQ(press.scan, c.scan) << c.name;
  }
}

}  // namespace
