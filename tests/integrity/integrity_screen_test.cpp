// SPDX-License-Identifier: GPL-3.0-or-later
// The integrity screen on a headless run: its pauses and their timing, what it leaves on the screen at
// its long pauses on both verdicts, the bar filling in step with its pauses, and a keyboard left alone.
#include "integrity/integrity_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/contact.h"
#include "font/font.h"
#include "platform/console.h"
#include "resources/picture.h"
#include "support/screen_run.h"

namespace {

// Runs ShowIntegrityScreen on a headless host, with a release mounted to give one verdict or the
// other, and checks its pauses and its pixels. The expected pauses are rebuilt step by step as a
// list and compared with the host's timeline. The expected screens are made by drawing the texts
// and the bar into a copy of a screen. Run bodies and hooks leave their findings in globals, so a
// test mounts the release and sets its hook first, starts the run, and reads the globals
// afterwards.
constexpr std::string_view kHeading = "Checking release integrity...";
// Both ends belong to the bar, which makes 260 - 33 + 1 = 228 columns. Texts placed at x = 25
// begin in the same column, as their first character stands 8 pixels further right.
constexpr int kBarFirstX = 33;
constexpr int kBarLastX = 260;

struct Snapshot {
  std::vector<uint8_t> pixels;
  DacPalette palette;
};

// The screen and palette at the start of every pause of 1,000 ms or more, by its length.
std::map<uint16_t, Snapshot> snapshots;

// Call it before the run. A later pause of the same length would replace the earlier snapshot,
// which works here because the screen pauses for 1,000, 2,000 and 4,000 ms at most once each.
// Clearing the map keeps an earlier test's screens out of the counts.
void RecordLongPauses(HeadlessHost& host) {
  snapshots.clear();
  host.on_long_pause = [](uint16_t ms) {
    snapshots[ms] =
        Snapshot{std::vector<uint8_t>(ScreenMemory, ScreenMemory + kScreenBytes), CurrentPalette()};
  };
}

void IntegrityScreenAlone() {
  SetVideoMode(kModeGraphics);
  ShowIntegrityScreen();
}

bool key_pending_afterwards = false;
void IntegrityScreenThenLookAtKeys() {
  SetVideoMode(kModeGraphics);
  ShowIntegrityScreen();
  // This look adds one key_pending event of its own to the timeline, which the keyboard test
  // allows for.
  key_pending_afterwards = KeyWaiting();
}

// The columns that take the extra 20 ms, as the bar's description lists them.
std::set<int> SlowColumns() {
  // Each band is the even columns among the first 16 of a 32-column stretch. The bar's ends cut
  // the outer two: the first starts at 34, since 32 lies before the bar, and the last stops at
  // 260.
  std::set<int> columns = {256, 258, 260};
  for (int x = 34; x <= 46; x += 2) columns.insert(x);
  for (const int band : {64, 96, 128, 160, 192, 224}) {
    for (int x = band; x <= band + 14; x += 2) columns.insert(x);
  }
  return columns;
}

std::vector<int64_t> BarPauses() {
  const std::set<int> slow = SlowColumns();
  std::vector<int64_t> pauses;
  for (int x = kBarFirstX; x <= kBarLastX; ++x) {
    // The extra pause comes before the regular one, so a slow column adds the pair 20, 5 to the
    // list, and each column's last pause is 5 ms.
    if (slow.count(x)) pauses.push_back(20);
    pauses.push_back(5);
  }
  return pauses;
}

std::vector<int64_t> Repeat(int64_t ms, int64_t count) {
  // The vector takes the count first, the reverse of this function's own order.
  return std::vector<int64_t>(static_cast<size_t>(count), ms);
}

void Append(std::vector<int64_t>& to, const std::vector<int64_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

std::vector<std::string> ReportLines() {
  // The third line is built from the contact address, so its typing time follows the address and
  // is worked out with TypingMs, not written as a number.
  return {"this release has been altered.", "please drop in an email to",
          std::string(kGroupEmail) + ", so we can", "take care of the problem."};
}

// Draws texts into a copy of a screen with the font's own drawing (the same glyph pixels typing leaves).
void DrawInto(std::vector<uint8_t>& screen, int16_t x, int16_t y, std::string_view text) {
  // DrawText writes wherever BackBuffer points, so it is turned to the copy and back again. The
  // copy must hold a full screen of kScreenBytes.
  uint8_t* const saved = BackBuffer;
  BackBuffer = screen.data();
  DrawText(x, y, text);
  BackBuffer = saved;
}

void DrawBar(std::vector<uint8_t>& screen) {
  for (int y = 80; y <= 82; ++y) {
    for (int x = kBarFirstX; x <= kBarLastX; ++x) screen[y * kScreenWidth + x] = 255;
  }
}

const TimelineEvent& FirstPause(const std::vector<TimelineEvent>& timeline, int64_t ms, size_t from = 0) {
  for (size_t i = from; i < timeline.size(); ++i) {
    if (timeline[i].event == "pause" && timeline[i].value == ms) return timeline[i];
  }
  // A missing pause is recorded as a failure, but the caller still needs an object to refer to;
  // being static, it outlives the call.
  static const TimelineEvent none{};
  ADD_FAILURE() << "no pause of " << ms << " ms";
  return none;
}

class IntegrityScreenTest : public ScreenTest, public ::testing::WithParamInterface<Verdict> {};

TEST_P(IntegrityScreenTest, PausesRunInOrderWithTheBarsBandsAndTheVerdictsTyping) {
  MountRelease(GetParam());
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  ASSERT_EQ(RunHeadless(host, IntegrityScreenAlone), 0);

  // The order is the picture's pause, the heading, the bar, the verdict's part and the closing
  // pause. Comparing whole lists also catches an extra or a swapped pause.
  std::vector<int64_t> expected = {1000};
  Append(expected, Repeat(1, 1512));
  Append(expected, BarPauses());
  if (GetParam() == Verdict::kPassed) {
    // "passed." has seven characters without a space: 7 * 56 = 392.
    Append(expected, Repeat(1, 392));
  } else {
    expected.push_back(2000);
    // Spaces cost nothing, so the first line takes 26 * 56 = 1,456 ms for its 30 characters.
    int64_t typing_ms = 0;
    for (const std::string& line : ReportLines()) typing_ms += TypingMs(line);
    Append(expected, Repeat(1, typing_ms));
  }
  expected.push_back(4000);
  EXPECT_EQ(PausesOf(host.Timeline()), expected);
}

TEST_P(IntegrityScreenTest, TheKeyboardIsNeitherReadNorCleared) {
  MountRelease(GetParam());
  KeyScript keys;
  keys.trigger = KeyScript::Trigger::kAtMs;
  // The picture's pause ends at 1,000 ms, so the key arrives 500 ms into the heading and stays
  // waiting through the bar and the verdict.
  keys.at_ns = 1'500'000'000;  // while the heading is typed
  HeadlessHost host(keys);
  key_pending_afterwards = false;
  ASSERT_EQ(RunHeadless(host, IntegrityScreenThenLookAtKeys), 0);
  // The one look is the test's own after the screen has returned, so the screen itself made none.
  EXPECT_EQ(CountEvents(host.Timeline(), "key_pending"), 1);
  EXPECT_EQ(CountEvents(host.Timeline(), "key_take"), 0);
  EXPECT_TRUE(key_pending_afterwards);
}

INSTANTIATE_TEST_SUITE_P(BothVerdicts, IntegrityScreenTest,
                         ::testing::Values(Verdict::kPassed, Verdict::kAltered), [](const auto& info) {
                           return info.param == Verdict::kPassed ? "Passed" : "Altered";
                         });

TEST(IntegrityBarTest, TheListedSlowColumnsAreThoseWithBits0And4ClearAndMake2300Ms) {
  const std::set<int> slow = SlowColumns();
  // Seven columns from 34 to 46, six bands of eight, and three from 256: 7 + 48 + 3 = 58.
  EXPECT_EQ(slow.size(), 58u);
  // 17 is 16 + 1, so the mask keeps bits 4 and 0. For 34 it gives 0, a slow column; for 35 it
  // gives 1 and for 48 it gives 16, both fast.
  for (int x = kBarFirstX; x <= kBarLastX; ++x) EXPECT_EQ(slow.count(x) == 1, (x & 17) == 0) << "x = " << x;
  const std::vector<int64_t> bar = BarPauses();
  int64_t total = 0;
  for (const int64_t ms : bar) total += ms;
  // 228 columns at 5 ms make 1,140 ms, and 58 slow ones at 20 ms more add 1,160 ms.
  EXPECT_EQ(total, 2300);
  // First step 5 ms alone, second 20 + 5, last 20 + 5.
  EXPECT_EQ(std::vector<int64_t>(bar.begin(), bar.begin() + 3), (std::vector<int64_t>{5, 20, 5}));
  EXPECT_EQ(std::vector<int64_t>(bar.end() - 2, bar.end()), (std::vector<int64_t>{20, 5}));
}

using IntegrityTimingTest = ScreenTest;

TEST_F(IntegrityTimingTest, HeadingTakes1512MsBarTakes2300MsAndPassedTakes392Ms) {
  MountRelease(Verdict::kPassed);
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  ASSERT_EQ(RunHeadless(host, IntegrityScreenAlone), 0);
  const auto& timeline = host.Timeline();
  // An event carries the time its pause began, so the length is added to get the end.
  const int64_t picture_end_ns = FirstPause(timeline, 1000).t_ns + 1'000'000'000;
  const int64_t bar_start_ns = FirstPause(timeline, 5).t_ns;
  const int64_t closing_pause_ns = FirstPause(timeline, 4000).t_ns;
  // The bar's first step pauses 5 ms; its last pause is the last 5 ms pause before the closing one.
  int64_t bar_end_ns = 0;
  for (const TimelineEvent& e : timeline) {
    // Each match overwrites the one before, leaving the end of the last 5 ms pause, which is also
    // the end of the last column's step.
    if (e.event == "pause" && e.value == 5) bar_end_ns = e.t_ns + 5'000'000;
  }
  EXPECT_EQ(bar_start_ns - picture_end_ns, 1'512'000'000);
  EXPECT_EQ(bar_end_ns - bar_start_ns, 2'300'000'000);
  EXPECT_EQ(closing_pause_ns - bar_end_ns, 392'000'000);
  // The run ends together with the closing pause, with no further waiting after it.
  EXPECT_EQ(host.NowNs() - closing_pause_ns, 4'000'000'000);
}

using IntegrityPictureTest = ScreenTest;

TEST_F(IntegrityPictureTest, PassedLeavesPictureHeadingFullBarAndPassedInYellow) {
  const ProgramFileParts parts = MountRelease(Verdict::kPassed);
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  RecordLongPauses(host);
  ASSERT_EQ(RunHeadless(host, IntegrityScreenAlone), 0);
  ASSERT_EQ(snapshots.count(1000), 1u);
  ASSERT_EQ(snapshots.count(4000), 1u);
  // The 2,000 ms pause belongs to the altered picture, which must not appear on this verdict.
  EXPECT_EQ(snapshots.count(2000), 0u);

  // The picture alone at the first pause, with its palette (entry 255 yellow).
  const DacPalette integrity_palette = ExpectedPaletteAfterLoad(ImageSlot::kIntegrity, parts.pictures[2]);
  EXPECT_EQ(snapshots[1000].palette, integrity_palette);
  EXPECT_EQ(integrity_palette[255], (DacColor{63, 63, 0}));

  // Starting from the captured first screen limits the comparison to what is added to the picture
  // later.
  std::vector<uint8_t> expected = snapshots[1000].pixels;
  DrawInto(expected, 25, 50, kHeading);
  DrawBar(expected);
  DrawInto(expected, 25, 110, "passed.");
  // Compared as a plain condition, since EXPECT_EQ would print both screens of 64,000 bytes on a
  // mismatch.
  EXPECT_TRUE(snapshots[4000].pixels == expected) << "the screen at the closing pause differs";
  EXPECT_EQ(snapshots[4000].palette, integrity_palette);
}

// The altered picture drawn over the integrity screen as it stands after the bar.
std::vector<uint8_t> altered_reference;
void AlteredOverIntegrityReference() {
  SetVideoMode(kModeGraphics);
  LoadPicture(ImageSlot::kIntegrity);
  // The texts and the bar are drawn into a copy and put back into screen memory before the second
  // picture loads, because that picture has to go over them as it does on the real screen.
  std::vector<uint8_t> screen(ScreenMemory, ScreenMemory + kScreenBytes);
  DrawInto(screen, 25, 50, kHeading);
  DrawBar(screen);
  std::copy(screen.begin(), screen.end(), ScreenMemory);
  LoadPicture(ImageSlot::kAltered);
  altered_reference.assign(ScreenMemory, ScreenMemory + kScreenBytes);
}

TEST_F(IntegrityPictureTest, AlteredShowsItsPictureOverTheScreenThenTheFourLinesAlone) {
  const ProgramFileParts parts = MountRelease(Verdict::kAltered);
  HeadlessHost reference_backend(KeyScript{KeyScript::Trigger::kNever});
  // The reference comes from a run of its own, which must finish before the screens are compared.
  ASSERT_EQ(RunHeadless(reference_backend, AlteredOverIntegrityReference), 0);

  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  RecordLongPauses(host);
  ASSERT_EQ(RunHeadless(host, IntegrityScreenAlone), 0);
  ASSERT_EQ(snapshots.count(2000), 1u);
  ASSERT_EQ(snapshots.count(4000), 1u);

  const DacPalette altered_palette = ExpectedPaletteAfterLoad(ImageSlot::kAltered, parts.pictures[1]);
  EXPECT_TRUE(snapshots[2000].pixels == altered_reference)
      << "the altered picture is not over the integrity screen";
  EXPECT_EQ(snapshots[2000].palette, altered_palette);

  // Starts from zeros and not from the altered picture, so any remnant of the picture or the bar
  // around the text fails the test. The four lines stand at y = 110, 130, 150 and 170.
  std::vector<uint8_t> expected(kScreenBytes, 0);
  int16_t y = 110;
  for (const std::string& line : ReportLines()) {
    DrawInto(expected, 25, y, line);
    y += 20;
  }
  EXPECT_TRUE(snapshots[4000].pixels == expected) << "the report is not alone on a cleared screen";
  EXPECT_EQ(snapshots[4000].palette, altered_palette);
}

// The lit columns of the bar (all three rows 255), sampled at every display refresh during the bar.
std::vector<std::pair<int64_t, int>> bar_samples;

int LitBarColumns() {
  int lit = 0;
  for (int x = kBarFirstX; x <= kBarLastX; ++x) {
    bool all = true;
    // A column counts only when all three rows are lit, so one caught half written would make the
    // count fall short.
    for (int y = 80; y <= 82; ++y) all = all && ScreenMemory[y * kScreenWidth + x] == 255;
    lit += all ? 1 : 0;
  }
  return lit;
}

TEST_F(IntegrityPictureTest, TheBarGrowsOneColumnPerStepBetweenItsPauses) {
  MountRelease(Verdict::kPassed);
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  bar_samples.clear();
  host.on_refresh = [&host](int64_t) { bar_samples.emplace_back(host.NowNs(), LitBarColumns()); };
  ASSERT_EQ(RunHeadless(host, IntegrityScreenAlone), 0);

  // Step x writes its column at write_ns[x - 33], then pauses.
  const int64_t bar_start_ns = FirstPause(host.Timeline(), 5).t_ns;
  std::vector<int64_t> write_ns;
  int64_t t = bar_start_ns;
  for (int x = kBarFirstX; x <= kBarLastX; ++x) {
    write_ns.push_back(t);
    // Column 33 is written at the start, column 34 after 5 ms and column 35 after 30 ms, because
    // 34 is slow. When the loop ends, t is the end of the bar.
    t += ((x & 17) == 0 ? 25 : 5) * int64_t{1'000'000};
  }
  int checked = 0;
  for (const auto& [t_ns, lit] : bar_samples) {
    // Only refreshes during the bar can be matched with the write times.
    if (t_ns <= bar_start_ns || t_ns > t) continue;
    // The strict comparison leaves out a column due at the very instant of the refresh: the clock
    // gets there within the previous pause, before that column is written.
    const auto written =
        std::count_if(write_ns.begin(), write_ns.end(), [at = t_ns](int64_t w) { return w < at; });
    EXPECT_EQ(lit, written) << "at " << t_ns << " ns";
    ++checked;
  }
  // Guards against passing with few or no samples; 2.3 s at 70 Hz gives about 161.
  EXPECT_GT(checked, 100);  // about 2.3 s of refreshes at 70 Hz
}

}  // namespace
