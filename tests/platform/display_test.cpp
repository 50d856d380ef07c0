// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated adapter: the DAC's 6-bit entries and auto-increment, the mode sets, the frame copy and the
// retrace timing of mode 13h.
#include <cstring>
#include <vector>

#include "fresh_platform.h"

namespace {

using DisplayTest = FreshPlatform;

// Drives the emulated adapter and checks its palette, its screen memory and the times at which its
// retrace waits return. Palette writes go through a write index that is set first and moves on
// with each entry, while frames are copied from whatever BackBuffer points to. The waits and
// pauses run on the host's virtual clock, which starts at 0, so times can be compared to the
// nanosecond. Palette uploads, presented frames and pauses are also followed through the host's
// timeline.
TEST_F(DisplayTest, DacKeepsTheLowSixBitsOfEachComponent) {
  SetDacWriteIndex(0);
  WriteDacEntry(255, 0x40 | 5, 0x80 | 0x3F);
  // No index is set here: the write before has moved it to entry 1. The 64 has only bit 6 set, so
  // its low six bits are 0.
  WriteDacEntry(63, 64, 0);
  EXPECT_EQ(CurrentPalette()[0], (DacColor{63, 5, 63}));
  EXPECT_EQ(CurrentPalette()[1], (DacColor{63, 0, 0}));
}

TEST_F(DisplayTest, DacMovesToTheNextEntryAndWrapsFrom255To0) {
  SetDacWriteIndex(254);
  WriteDacEntry(1, 2, 3);
  WriteDacEntry(4, 5, 6);
  WriteDacEntry(7, 8, 9);
  EXPECT_EQ(CurrentPalette()[254], (DacColor{1, 2, 3}));
  EXPECT_EQ(CurrentPalette()[255], (DacColor{4, 5, 6}));
  EXPECT_EQ(CurrentPalette()[0], (DacColor{7, 8, 9}));
  // Three writes from 254 reach 254, 255 and 0, so entry 1 must still hold its standard colour.
  EXPECT_EQ(CurrentPalette()[1], StandardGraphicsPalette()[1]);
}

TEST_F(DisplayTest, AnUploadIsOnePaletteEventWithItsCount) {
  SetDacWriteIndex(0);
  for (int i = 0; i < 256; ++i) WriteDacEntry(1, 1, 1);
  // Setting the index again starts a new upload, so the 256 and 3 entries are counted apart.
  SetDacWriteIndex(0);
  for (int i = 0; i < 3; ++i) WriteDacEntry(2, 2, 2);
  PauseMs(1);
  const auto& timeline = host.Timeline();
  ASSERT_EQ(timeline.size(), 3u);
  EXPECT_EQ(timeline[0].event, "palette");
  EXPECT_EQ(timeline[0].value, 256);
  EXPECT_EQ(timeline[1].value, 3);
  EXPECT_EQ(timeline[2].event, "pause");
}

TEST_F(DisplayTest, Mode13hClearsTheScreenAndLoadsTheStandardPalette) {
  // Fills the screen with a nonzero byte, so that the zeros found later can only come from the
  // mode set.
  std::memset(ScreenMemory, 0xAB, sizeof ScreenMemory);
  SetDacWriteIndex(0);
  for (int i = 0; i < 256; ++i) WriteDacEntry(9, 9, 9);
  SetVideoMode(kModeGraphics);
  EXPECT_EQ(CurrentVideoMode(), kModeGraphics);
  for (const uint8_t pixel : ScreenMemory) ASSERT_EQ(pixel, 0);
  EXPECT_EQ(CurrentPalette(), StandardGraphicsPalette());
}

TEST_F(DisplayTest, Mode03hBlanksTheTextScreenAndLoadsTheStandardPalette) {
  TextMemory[100] = TextCell{'z', 0x1F};
  SetDacWriteIndex(7);
  WriteDacEntry(0, 0, 0);
  SetVideoMode(kModeText);
  EXPECT_EQ(CurrentVideoMode(), kModeText);
  for (const TextCell& cell : TextMemory) ASSERT_EQ(cell, (TextCell{' ', 0x07}));
  EXPECT_EQ(CurrentPalette(), StandardGraphicsPalette());
}

TEST_F(DisplayTest, StandardPaletteHasTheAdapterDefaults) {
  struct Entry {
    int index;
    DacColor colour;
  };
  // Samples each section of the table: the 16 text colours, the grey ramp at 16 to 31, the colour
  // wheels from 32, and the black tail from 248. Entries 104 and 176 start the darker groups, 72
  // and 144 entries after 32, where full blue falls from 63 to 28 and 16.
  const Entry entries[] = {
      {0, {0, 0, 0}},     {1, {0, 0, 42}},   {6, {42, 21, 0}},    {7, {42, 42, 42}}, {8, {21, 21, 21}},
      {15, {63, 63, 63}}, {16, {0, 0, 0}},   {31, {63, 63, 63}},  {32, {0, 0, 63}},  {36, {63, 0, 63}},
      {40, {63, 0, 0}},   {44, {63, 63, 0}}, {48, {0, 63, 0}},    {52, {0, 63, 63}}, {56, {31, 31, 63}},
      {104, {0, 0, 28}},  {176, {0, 0, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},  {255, {0, 0, 0}},
  };
  for (const Entry& e : entries)
    EXPECT_EQ(StandardGraphicsPalette()[e.index], e.colour) << "entry " << e.index;
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(StandardGraphicsPalette()[i], StandardTextColours()[i]) << "entry " << i;
}

TEST_F(DisplayTest, PresentFrameCopiesTheWholeBackBufferAndCountsFrames) {
  std::vector<uint8_t> frame(kScreenBytes);
  // Neighbouring pixels differ by 7, and the i / 320 term adds one per row, so a copy shifted by a
  // pixel or a row would not match.
  for (int i = 0; i < kScreenBytes; ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 320);
  BackBuffer = frame.data();
  PresentFrame();
  PresentFrame();
  // The frame belongs to this test, so the global pointer is reset before the vector goes away.
  BackBuffer = nullptr;
  EXPECT_EQ(std::memcmp(ScreenMemory, frame.data(), kScreenBytes), 0);
  EXPECT_EQ(PresentedFrames(), 2u);
  ASSERT_EQ(host.Timeline().size(), 2u);
  EXPECT_EQ(host.Timeline()[1].event, "present");
  EXPECT_EQ(host.Timeline()[1].value, 2);
}

TEST_F(DisplayTest, ClearScreenMemoryKeepsThePalette) {
  SetVideoMode(kModeGraphics);
  // Entry 255 is black in the standard palette, so yellow surviving there shows that the palette
  // was not reloaded.
  SetDacWriteIndex(255);
  WriteDacEntry(63, 63, 0);
  std::memset(ScreenMemory, 5, sizeof ScreenMemory);
  ClearScreenMemory();
  for (const uint8_t pixel : ScreenMemory) ASSERT_EQ(pixel, 0);
  EXPECT_EQ(CurrentPalette()[255], (DacColor{63, 63, 0}));
}

TEST(RetraceTiming, PeriodComesFromTheDotClockAndTheFrameSize) {
  // A frame is 800 dots by 449 lines, 359,200 dots in all, which at 25.175 MHz takes about 14.268
  // ms.
  const double period_ns = 800.0 * 449.0 / 25'175'000.0 * 1e9;
  EXPECT_NEAR(period_ns, 1e9 / kRefreshHz, 1e-3);
  EXPECT_NEAR(period_ns, 1e9 / 70.086, 100.0);  // 70.086 Hz is the rate rounded to three decimals
  EXPECT_NEAR(static_cast<double>(RetraceStartNs(1)), period_ns, 1.0);
  // A period rounded to 14,268,123 ns would be almost 10 microseconds short after this many
  // retraces, so each start has to be worked out from its index.
  EXPECT_NEAR(static_cast<double>(RetraceStartNs(70'086)), 70'086 * period_ns, 1.0);  // no drift over ~1000 s
  EXPECT_EQ(RetraceStartNs(1007), 14'368'000'000);
  EXPECT_NEAR(kRetraceLengthNs, 2 * 800 / 25.175e6 * 1e9, 1.0);  // two lines
}

TEST(RetraceTiming, IndexAtAStartIsThatRetrace) {
  for (const int64_t k : {0, 1, 2, 3, 70, 699, 700, 1006, 1007, 1008, 123'456, 50'000'000}) {
    EXPECT_EQ(RetraceIndexAt(RetraceStartNs(k)), k) << "retrace " << k;
    // One nanosecond earlier still belongs to the retrace before. Retrace 0 is left out because
    // that time would be negative.
    if (k > 0) {
      EXPECT_EQ(RetraceIndexAt(RetraceStartNs(k) - 1), k - 1) << "retrace " << k;
    }
  }
}

TEST_F(DisplayTest, RetraceWaitsGoToTheNextStartOrReturnAtOnceInsideOne) {
  // t = 0 is the start of retrace 0.
  WaitRetraceStart();
  EXPECT_EQ(host.NowNs(), 0);
  WaitRetraceEnd();
  EXPECT_EQ(host.NowNs(), kRetraceLengthNs);
  WaitRetraceEnd();  // already over
  EXPECT_EQ(host.NowNs(), kRetraceLengthNs);
  WaitRetraceStart();
  EXPECT_EQ(host.NowNs(), RetraceStartNs(1));
  WaitRetraceStart();  // inside it
  EXPECT_EQ(host.NowNs(), RetraceStartNs(1));
  PauseMs(0);
  // A retrace lasts about 63,555 ns, so 1000 ns after its start is well inside.
  host.WaitUntilNs(RetraceStartNs(1) + 1000);  // still inside
  WaitRetraceStart();
  EXPECT_EQ(host.NowNs(), RetraceStartNs(1) + 1000);
  WaitRetraceEnd();
  EXPECT_EQ(host.NowNs(), RetraceStartNs(1) + kRetraceLengthNs);
}

TEST_F(DisplayTest, AFrameLoopPresentsOncePerRefresh) {
  std::vector<int64_t> presented_at;
  for (int frame = 0; frame < 200; ++frame) {
    WaitRetraceStart();
    // Waiting for the end is what holds the loop to one pass per refresh: inside a retrace,
    // WaitRetraceStart returns at once.
    WaitRetraceEnd();
    presented_at.push_back(host.NowNs());
  }
  for (size_t i = 0; i < presented_at.size(); ++i) {
    ASSERT_EQ(presented_at[i], RetraceStartNs(static_cast<int64_t>(i)) + kRetraceLengthNs) << "frame " << i;
  }
}

TEST_F(DisplayTest, AFrameTakingLongerThanARefreshWaitsForALaterRetrace) {
  WaitRetraceStart();
  WaitRetraceEnd();
  PauseMs(20);  // composition slower than one refresh (14.27 ms)
  // Retrace 1 began at 14.27 ms, during the pause, so the next start is that of retrace 2 at about
  // 28.54 ms.
  WaitRetraceStart();
  EXPECT_EQ(host.NowNs(), RetraceStartNs(2));
}

}  // namespace
