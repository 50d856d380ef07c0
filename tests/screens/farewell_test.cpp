// SPDX-License-Identifier: GPL-3.0-or-later
// The farewell screen on a headless run: typing then five seconds, the lines at their places over the
// picture on a cleared screen, and keys pressed meanwhile changing nothing.
#include "screens/farewell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/font.h"
#include "platform/console.h"
#include "resources/picture.h"
#include "support/screen_run.h"

namespace {

// Runs the farewell screen on headless hosts and compares pauses, pixels, palette and key handling
// with expectations worked out separately. The bodies handed to RunHeadless take no arguments and
// return nothing, so they leave their findings in picture_alone and key_pending_afterwards for the
// test to read after the run. Both bodies first fill the screen with this colour, so that a pixel
// the program fails to clear shows up.
constexpr uint8_t kEarlierScreen = 7;

// A copy, because the run under test draws into the same ScreenMemory afterwards.
std::vector<uint8_t> picture_alone;
void FarewellPictureAlone() {
  SetVideoMode(kModeGraphics);
  std::fill(ScreenMemory, ScreenMemory + kScreenBytes, kEarlierScreen);
  LoadPicture(ImageSlot::kFarewell);
  picture_alone.assign(ScreenMemory, ScreenMemory + kScreenBytes);
}

bool key_pending_afterwards = false;
void FarewellOverAnEarlierScreen() {
  SetVideoMode(kModeGraphics);
  std::fill(ScreenMemory, ScreenMemory + kScreenBytes, kEarlierScreen);
  ShowFarewell();
  // Asked inside the run, straight after the screen returns, while the host is still the one in
  // use.
  key_pending_afterwards = KeyWaiting();
}

using FarewellTest = ScreenTest;

TEST_F(FarewellTest, TypesTheEightLinesThenHoldsFiveSeconds) {
  MountRelease(Verdict::kPassed);
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  ASSERT_EQ(RunHeadless(host, FarewellOverAnEarlierScreen), 0);

  // Checked first, because the expectation below is summed from this list and would shrink
  // unnoticed with it.
  ASSERT_EQ(GoldenFarewellLines().size(), 8u);
  int64_t typing_ms = 0;
  for (const FarewellLine& line : GoldenFarewellLines()) typing_ms += TypingMs(line.text);
  // Typing is expected as single pauses of 1 ms, 56 for each non-space character: "AB C" would add
  // 168 entries.
  std::vector<int64_t> expected(static_cast<size_t>(typing_ms), 1);
  expected.push_back(5000);
  EXPECT_EQ(PausesOf(host.Timeline()), expected);
  // The clock must equal the sum of the pauses, so time spent anywhere else would fail here.
  EXPECT_EQ(host.NowNs(), (typing_ms + 5000) * 1'000'000);
}

TEST_F(FarewellTest, LeavesTheLinesOverThePictureOnACleanScreenInYellow) {
  const ProgramFileParts parts = MountRelease(Verdict::kPassed);
  HeadlessHost reference(KeyScript{KeyScript::Trigger::kNever});
  ASSERT_EQ(RunHeadless(reference, FarewellPictureAlone), 0);

  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  ASSERT_EQ(RunHeadless(host, FarewellOverAnEarlierScreen), 0);

  std::vector<uint8_t> expected = picture_alone;
  // The expected text is drawn over the copy of the picture by aiming BackBuffer at it. The
  // pointer is put back to null before the vector goes away at the end of the test.
  BackBuffer = expected.data();
  for (const FarewellLine& line : GoldenFarewellLines()) DrawText(line.x, line.y, line.text);
  BackBuffer = nullptr;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ScreenMemory)) << "the farewell screen differs";

  // Nothing of the earlier screen is left: left of the text every column is colour 0.
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < 17; ++x) ASSERT_EQ(ScreenMemory[y * kScreenWidth + x], 0) << x << "," << y;
  }
  const DacPalette palette = ExpectedPaletteAfterLoad(ImageSlot::kFarewell, parts.pictures[0]);
  EXPECT_EQ(CurrentPalette(), palette);
  // Pins the yellow as literal numbers, apart from the helper that computed the rest of the
  // palette; 63 is the highest value of a 6-bit component.
  EXPECT_EQ(CurrentPalette()[255], (DacColor{63, 63, 0}));
}

TEST_F(FarewellTest, AKeyPressedMeanwhileNeitherShortensItNorIsTaken) {
  MountRelease(Verdict::kPassed);
  HeadlessHost quiet(KeyScript{KeyScript::Trigger::kNever});
  ASSERT_EQ(RunHeadless(quiet, FarewellOverAnEarlierScreen), 0);

  // The key must have arrived by the end for the last check to hold, so the latest time, 9000 ms,
  // has to fall within the length of the run.
  for (const int64_t at_ms : {0, 700, 9000}) {
    KeyScript keys;
    keys.trigger = KeyScript::Trigger::kAtMs;
    keys.at_ns = at_ms * 1'000'000;
    HeadlessHost host(keys);
    // Cleared before each run, or a true left by the previous key time could satisfy the check.
    key_pending_afterwards = false;
    ASSERT_EQ(RunHeadless(host, FarewellOverAnEarlierScreen), 0);
    EXPECT_EQ(PausesOf(host.Timeline()), PausesOf(quiet.Timeline())) << "key at " << at_ms << " ms";
    EXPECT_EQ(host.NowNs(), quiet.NowNs());
    EXPECT_EQ(CountEvents(host.Timeline(), "key_take"), 0);
    EXPECT_TRUE(key_pending_afterwards);
  }
}

}  // namespace
