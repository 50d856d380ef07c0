// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's own X11 window, the parts that need no server: keys by position (X key codes as evdev
// codes + 8) with the modifiers of the server's map, the painter's pixels in other screens' own, and
// the choice of the window from the environment.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/x11/x11_keys.h"
#include "hosts/x11/x11_pixels.h"
#include "hosts/x11/x11_window.h"

namespace {

// Xvfb's and Xorg's usual map: Mod1 Alt (64, 108 is Alt too on a US layout), Mod2 Num Lock (77), Mod4
// Super (133, 134); two keys a modifier.
constexpr uint8_t kUsualMap[8 * 2] = {50, 62, 66, 0, 37, 105, 64, 108, 77, 0, 0, 0, 133, 134, 0, 0};
// A map that puts Alt on Mod3, Num Lock on Mod5 and Super on Mod1.
constexpr uint8_t kOtherMap[8 * 2] = {50, 62, 66, 0, 37, 105, 133, 0, 0, 0, 64, 108, 0, 0, 77, 0};

// Values of the modifier bits in an X key event's state: the modifier in row i of the server's map
// has bit 1 << i. With two keys a row, 64 and 108 stand in row 3 of kUsualMap, so Alt is 1 << 3 =
// 8 (Mod1), and in row 5 of kOtherMap, so there it is 32 (Mod3).
constexpr unsigned kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16, kMod3 = 32, kMod4 = 64,
                   kMod5 = 128;

// The same state bit has to mean different things under the two maps: Mod1 is Alt in the usual one
// and Super in the other, so a fixed bit for Alt would fail the cases that use other.
TEST(X11KeysTest, KeysAreReadByTheirPlaceAndTheModifiersByTheServersMap) {
  const X11ModifierBits usual = ModifierBitsFromMap(kUsualMap, 2);
  const X11ModifierBits other = ModifierBitsFromMap(kOtherMap, 2);
  struct Case {
    const char* name;
    unsigned keycode;
    unsigned state;
    // A reference, so usual and other must outlive the array of cases.
    const X11ModifierBits& bits;
    bool repeat;
    KeyAction action;
    // 0 where the key gives no character, as with arrows, F keys and Alt+X; the scan code alone
    // then tells the key.
    uint8_t ch;
    uint8_t scan;
  };
  // Key codes here have the 8 still added: 38 is evdev 38 - 8 = 30. Code 3 has no evdev code at
  // all, and an unsigned 3 - 8 would wrap to a huge index, so it must be ignored before any table
  // is read; 250 tests the far end.
  const Case cases[] = {
      {"a (evdev 30)", 38, 0, usual, false, KeyAction::kKey, 'a', 0x1E},
      {"shift a", 38, kShift, usual, false, KeyAction::kKey, 'A', 0x1E},
      {"caps a", 38, kLock, usual, false, KeyAction::kKey, 'A', 0x1E},
      {"the place of q, whatever the layout names it (evdev 16)", 24, 0, usual, false, KeyAction::kKey, 'q',
       0x10},
      {"ctrl c", 54, kControl, usual, false, KeyAction::kKey, 3, 0x2E},
      {"alt x on Mod1", 53, kMod1, usual, false, KeyAction::kKey, 0, 0x2D},
      {"alt x on Mod3", 53, kMod3, other, false, KeyAction::kKey, 0, 0x2D},
      {"Mod1 where it is Super", 26, kMod1, other, false, KeyAction::kIgnore, 0, 0},
      {"num lock keypad 7 on Mod2", 79, kMod2, usual, false, KeyAction::kKey, '7', 0},
      {"num lock keypad 7 on Mod5", 79, kMod5, other, false, KeyAction::kKey, '7', 0},
      {"escape (evdev 1)", 9, 0, usual, false, KeyAction::kKey, 0x1B, 0x01},
      {"enter", 36, 0, usual, false, KeyAction::kKey, 0x0D, 0x1C},
      {"up arrow (evdev 103)", 111, 0, usual, false, KeyAction::kKey, 0, 0x48},
      {"F1", 67, 0, usual, false, KeyAction::kKey, 0, 0x3B},
      {"F12 (evdev 88)", 96, 0, usual, false, KeyAction::kKey, 0, 0x86},
      {"ctrl pause (evdev 119)", 127, kControl, usual, false, KeyAction::kBreak, 3, 0x46},
      {"ctrl scroll lock", 78, kControl, usual, false, KeyAction::kBreak, 3, 0x46},
      {"alt enter", 36, kMod1, usual, false, KeyAction::kToggleFullscreen, 0, 0},
      {"alt enter held", 36, kMod1, usual, true, KeyAction::kIgnore, 0, 0},
      {"alt F4", 70, kMod1, usual, false, KeyAction::kClose, 0, 0},
      {"super e", 26, kMod4, usual, false, KeyAction::kIgnore, 0, 0},
      {"left shift alone", 50, 0, usual, false, KeyAction::kIgnore, 0, 0},
      {"a key code below 8", 3, 0, usual, false, KeyAction::kIgnore, 0, 0},
      {"a key code past the table", 250, 0, usual, false, KeyAction::kIgnore, 0, 0},
  };
  for (const Case& c : cases) {
    const KeyPress press = TranslateX11Key(c.keycode, c.state, c.bits, c.repeat);
    // The character and scan code are compared for ignored and window actions too: those must come
    // back as 0, so that no key is passed on beside the action.
    EXPECT_EQ(press.action, c.action) << c.name;
    EXPECT_EQ(press.ch, c.ch) << c.name;
    EXPECT_EQ(press.scan, c.scan) << c.name;
  }
}

// These are evdev codes without the 8 that X adds. A code with no usage gives 0: code 0, the gap
// at 84 and 195, one past the last block, which runs from 183 (0x68) to 194 (0x68 + 11 = 0x73).
TEST(X11KeysTest, EveryKeyOfAPcKeyboardHasItsUsage) {
  // evdev code, HID usage: both ends of each block of the table.
  const std::pair<unsigned, uint16_t> cases[] = {
      {1, 0x29},   {2, 0x1E},   {10, 0x26},  {11, 0x27},  {14, 0x2A},  {16, 0x14},  {25, 0x13},  {28, 0x28},
      {29, 0xE0},  {30, 0x04},  {38, 0x0F},  {41, 0x35},  {42, 0xE1},  {44, 0x1D},  {50, 0x10},  {53, 0x38},
      {54, 0xE5},  {56, 0xE2},  {57, 0x2C},  {58, 0x39},  {59, 0x3A},  {68, 0x43},  {69, 0x53},  {70, 0x47},
      {71, 0x5F},  {83, 0x63},  {86, 0x64},  {87, 0x44},  {88, 0x45},  {96, 0x58},  {97, 0xE4},  {98, 0x54},
      {99, 0x46},  {100, 0xE6}, {102, 0x4A}, {111, 0x4C}, {119, 0x48}, {125, 0xE3}, {126, 0xE7}, {127, 0x65},
      {183, 0x68}, {194, 0x73}, {0, 0},      {84, 0},     {195, 0},
  };
  for (const auto& [code, usage] : cases) EXPECT_EQ(HidUsageOfEvdevCode(code), usage) << "evdev " << code;
}

TEST(X11KeysTest, AServerMapWithoutTheKnownKeysKeepsTheUsualBits) {
  // Eight modifiers with one key each; a key code of 0 marks an unused place, so this map names no
  // key at all.
  const uint8_t empty[8] = {};
  const X11ModifierBits bits = ModifierBitsFromMap(empty, 1);
  EXPECT_EQ(bits.alt, kMod1);
  EXPECT_EQ(bits.num_lock, kMod2);
  EXPECT_EQ(bits.meta, kMod4);
}

// Runs one row of pixels through the converter and returns its bytes in memory order. The buffer
// takes whole bytes a pixel, so three colours at 16 bits need 6 bytes, while Convert is given the
// count of pixels, not bytes.
std::vector<uint8_t> Converted(const PixelLayout& layout, const std::vector<uint32_t>& rgb) {
  std::vector<uint8_t> bytes(rgb.size() * static_cast<size_t>(layout.bits_per_pixel / 8));
  PixelConverter(layout).Convert(rgb.data(), bytes.data(), static_cast<int>(rgb.size()));
  return bytes;
}

TEST(X11PixelsTest, ThePaintersPixelsBecomeEachScreensOwn) {
  // Black and white try both ends of each channel; the third colour differs in all three channels,
  // so swapped channels show.
  const std::vector<uint32_t> colours = {0x000000, 0xFFFFFF, 0x80FF01};
  struct Case {
    const char* name;
    PixelLayout layout;
    std::vector<uint8_t> bytes;
  };
  // For 565, 0x80FF01 keeps the top bits of each channel: 0x80 >> 3 = 0x10, 0xFF >> 2 = 0x3F, 0x01
  // >> 3 = 0. That makes 0x8000 | 0x7E0 = 0x87E0, stored low byte first as E0 87.
  const Case cases[] = {
      // 10-bit channels: each value's top bits repeated below it (0x80 -> 0x202, 0x01 -> 0x004).
      {"30-bit, least significant byte first",
       {0x3FF00000, 0xFFC00, 0x3FF, 32, false},
       {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3F, 0x04, 0xFC, 0x2F, 0x20}},
      {"16-bit 565", {0xF800, 0x7E0, 0x1F, 16, false}, {0, 0, 0xFF, 0xFF, 0xE0, 0x87}},
      {"15-bit 555, most significant byte first",
       {0x7C00, 0x3E0, 0x1F, 16, true},
       {0, 0, 0x7F, 0xFF, 0x43, 0xE0}},
      {"24-bit in the other byte order",
       {0xFF0000, 0xFF00, 0xFF, 32, std::endian::native == std::endian::little},
       {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0x80, 0xFF, 0x01}},
      {"24-bit as blue, green, red",
       {0xFF, 0xFF00, 0xFF0000, 32, std::endian::native == std::endian::big},
       {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0x80, 0xFF, 0x01, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Converts(c.layout)) << c.name;
    EXPECT_FALSE(PaintsDirectly(c.layout)) << c.name;
    EXPECT_EQ(Converted(c.layout, colours), c.bytes) << c.name;
  }
}

TEST(X11PixelsTest, OnlyTheMachinesOwnEightBitLayoutIsPaintedDirectlyAndOddLayoutsAreRefused) {
  // The byte order is part of the test for direct painting: the masks alone are not enough.
  const bool msb = std::endian::native == std::endian::big;
  EXPECT_TRUE(PaintsDirectly({0xFF0000, 0xFF00, 0xFF, 32, msb}));
  struct Case {
    const char* name;
    PixelLayout layout;
  };
  // The first entry has the masks of the layout accepted above and differs only in its pixel size.
  // In the last, red reaches bit 23 of a pixel that ends at bit 15.
  const Case refused[] = {
      {"24 bits a pixel", {0xFF0000, 0xFF00, 0xFF, 24, msb}},
      {"8 bits a pixel", {0xE0, 0x1C, 0x03, 8, msb}},
      {"a mask of two runs", {0xF0F000, 0xFF00, 0xFF, 32, msb}},
      {"no blue", {0xFF0000, 0xFF00, 0, 32, msb}},
      {"a 16-bit pixel with a mask beyond it", {0xF80000, 0x7E0, 0x1F, 16, msb}},
  };
  for (const Case& c : refused) EXPECT_FALSE(Converts(c.layout)) << c.name;
}

// X11 named alone is chosen even with DISPLAY unset; unnamed, or first in a list, it is chosen
// only if there is a display. An empty variable counts as unset, the driver's case does not
// matter, and INTRO_PRESENT set to surface or renderer overrules the rest.
TEST(X11WindowChoiceTest, TheOwnWindowRunsWhereSdl2WouldStartOnX11) {
  struct Case {
    const char* video_driver;  // SDL_VIDEODRIVER, nullptr: unset
    const char* display;       // DISPLAY, nullptr: unset
    const char* present;       // INTRO_PRESENT, nullptr: unset
    X11Choice choice;
  };
  const Case cases[] = {
      {nullptr, ":0", nullptr, X11Choice::kChosenIfThereIsOne},
      {"", ":0", nullptr, X11Choice::kChosenIfThereIsOne},
      {nullptr, nullptr, nullptr, X11Choice::kNotChosen},
      {nullptr, "", nullptr, X11Choice::kNotChosen},
      {"x11", nullptr, nullptr, X11Choice::kChosen},
      {"X11", ":0", nullptr, X11Choice::kChosen},
      {"x11,wayland", ":0", nullptr, X11Choice::kChosenIfThereIsOne},
      {"wayland", ":0", nullptr, X11Choice::kNotChosen},
      {"wayland,x11", ":0", nullptr, X11Choice::kNotChosen},
      {"offscreen", ":0", nullptr, X11Choice::kNotChosen},
      {"x11", ":0", "surface", X11Choice::kNotChosen},
      {"x11", ":0", "renderer", X11Choice::kNotChosen},
      {"x11", ":0", "system", X11Choice::kChosen},
  };
  const char* display = std::getenv("DISPLAY");
  // Copied before the loop, as changing the environment may invalidate the string getenv returned.
  // Afterwards the pointer is only compared with nullptr, which tells an unset DISPLAY from an
  // empty one.
  const std::string saved_display = display != nullptr ? display : "";
  for (const Case& c : cases) {
    // Sets or removes the variable, so that nothing of the case before stays: without the removal,
    // a DISPLAY of ":0" would still be there for the cases that need it unset.
    const auto put = [](const char* name, const char* value) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    };
    put("SDL_VIDEODRIVER", c.video_driver);
    put("DISPLAY", c.display);
    put("INTRO_PRESENT", c.present);
    // A failed EXPECT goes on, so the environment is still put back below.
    EXPECT_EQ(ChooseX11Window(), c.choice)
        << (c.video_driver ? c.video_driver : "(unset)") << " " << (c.display ? c.display : "(unset)") << " "
        << (c.present ? c.present : "");
  }
  unsetenv("INTRO_PRESENT");
  unsetenv("SDL_VIDEODRIVER");
  if (display != nullptr) {
    setenv("DISPLAY", saved_display.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace
