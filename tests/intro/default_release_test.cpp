// SPDX-License-Identifier: GPL-3.0-or-later
// The default release as the build packs it (build/default/release: the intro, its pictures from the art
// generator and its two release files), run through `introtool record` from its own folder, where the
// check passes, and from an empty folder, where it fails. These runs see the real art and the real
// release files; the other tests use synthetic program files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRelease = INTRO_RELEASE_DIR;
const fs::path kProgram = kRelease / "quorvantis";
const std::string kIntrotool = INTRO_BINARY_DIR "/tools/introtool";

// The pauses of the run, in order, as (start, length) pairs.
struct Pause {
  double t_ms;
  int64_t ms;
};
std::vector<Pause> PausesOf(const std::vector<TimelineLine>& timeline) {
  std::vector<Pause> pauses;
  for (const TimelineLine& line : EventsNamed(timeline, "pause")) pauses.push_back({line.t_ms, *line.value});
  return pauses;
}

// The virtual time the typing took from the end of the pause at `index` up to the next pause that is
// not a typing pause (1 ms).
double TypingAfter(const std::vector<Pause>& pauses, size_t index) {
  size_t next = index + 1;
  while (next < pauses.size() && pauses[next].ms == 1) ++next;
  return pauses[next].t_ms - (pauses[index].t_ms + static_cast<double>(pauses[index].ms));
}

class DefaultRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kProgram)) GTEST_SKIP() << kProgram << " is not packed yet (make test packs it)";
  }
  RecordResult Record(const fs::path& work_dir) {
    return RunRecord(
        kIntrotool, work_dir,
        {kProgram.string(), "--out", out_.path().string(), "--key-at-frame", "10", "--snapshots"},
        out_.path());
  }
  TempFolder out_;
};

TEST_F(DefaultRelease, FromItsFolderTheCheckPassesAndTheRunGoesThroughEveryScreen) {
  const RecordResult run = Record(kRelease);
  ASSERT_EQ(run.exit_code, 0) << run.stdout_text << run.stderr_text;
  EXPECT_EQ(run.stdout_text, "");

  const std::vector<Pause> pauses = PausesOf(run.timeline);
  ASSERT_GT(pauses.size(), 3u);
  ASSERT_EQ(pauses[0].ms, 1000);
  // The heading takes 27 glyphs of 56 pauses, then the bar's 228 steps (58 of them with 20 ms more).
  EXPECT_DOUBLE_EQ(TypingAfter(pauses, 0), 1512.0);
  size_t i = 1;
  while (i < pauses.size() && pauses[i].ms == 1) ++i;
  int steps = 0, slow = 0;
  double bar_ms = 0;
  for (; i < pauses.size() && (pauses[i].ms == 5 || pauses[i].ms == 20); ++i) {
    pauses[i].ms == 5 ? ++steps : ++slow;
    bar_ms += static_cast<double>(pauses[i].ms);
  }
  EXPECT_EQ(steps, 228);
  EXPECT_EQ(slow, 58);
  EXPECT_EQ(bar_ms, 2300.0);
  // "passed." is typed (7 glyphs, 392 ms) and stands for 4 s; then ten frames, the farewell screen's
  // 5 s and the closing page's 5 s, one key read and the end.
  EXPECT_DOUBLE_EQ(TypingAfter(pauses, i - 1), 392.0);
  EXPECT_TRUE(FindInOrder(run.timeline, {{"pause", 4000},
                                         {"present", 1},
                                         {"present", 10},
                                         {"key_pending", {}},
                                         {"pause", 5000},
                                         {"mode", 3},
                                         {"pause", 5000},
                                         {"key_take", {}},
                                         {"exit", 0}}));
  EXPECT_EQ(EventsNamed(run.timeline, "present").size(), 10u);
  EXPECT_EQ(EventsNamed(run.timeline, "key_take").size(), 1u);
  // No altered picture: the integrity picture, the logo and the farewell picture, 256 entries each.
  EXPECT_EQ(EventsNamed(run.timeline, "palette").size(), 3u);
  EXPECT_TRUE(fs::exists(out_.path() / "snapshots" / "pause-00005204.png"));
  EXPECT_TRUE(run.text_screen.starts_with("                            ..:: (( QUORVANTiS ))::..\n"))
      << run.text_screen;
}

TEST_F(DefaultRelease, FromAFolderWithoutItsReleaseFilesTheReportShowsAndTheRunGoesOn) {
  TempFolder empty;
  const RecordResult run = Record(empty.path());
  ASSERT_EQ(run.exit_code, 0) << run.stdout_text << run.stderr_text;
  // The altered picture's upload comes after the bar, then 2 s with it on screen, the report, 4 s.
  EXPECT_EQ(EventsNamed(run.timeline, "palette").size(), 4u);
  EXPECT_TRUE(FindInOrder(run.timeline, {{"palette", 256},
                                         {"pause", 1000},
                                         {"palette", 256},
                                         {"pause", 2000},
                                         {"pause", 4000},
                                         {"palette", 256},
                                         {"present", 1},
                                         {"present", 10},
                                         {"exit", 0}}));
  const auto snapshots = out_.path() / "snapshots";
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(snapshots)) ++count;
  EXPECT_EQ(count, 4);  // 1000, 2000, 4000 and the farewell's 5000 (the closing pause is in text mode)
}

}  // namespace
