// SPDX-License-Identifier: GPL-3.0-or-later
// The whole intro in this process on the headless host, through one harness: every step in order on
// both verdicts and with a key that comes before the animation, from the integrity screen to the closing
// page and exit code 0; repeatable runs; and the key that ends the animation staying pending until the
// one key read at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/contact.h"
#include "hosts/headless/headless_host.h"
#include "intro/run_intro.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "support/headless_run.h"
#include "support/memory_files.h"
#include "support/screen_run.h"

namespace {

// Whole runs of the intro on a program file of the test's verdict.
class IntroRunTest : public ScreenTest {
 protected:
  static int Run(HeadlessHost& host) { return RunIntroHeadless(host); }
  static KeyScript AfterFrame(uint32_t frame) {
    KeyScript keys;
    keys.after_frame = frame;
    return keys;
  }
};

struct RunCase {
  const char* name;
  Verdict verdict;
  KeyScript keys;
  int frames;  // presented before the farewell screen
};

KeyScript KeyAfterFrame(uint32_t frame) {
  KeyScript keys;
  keys.trigger = KeyScript::Trigger::kAfterFrame;
  keys.after_frame = frame;
  keys.ch = 'x';
  return keys;
}

KeyScript KeyAtMs(int64_t ms) {
  KeyScript keys;
  keys.trigger = KeyScript::Trigger::kAtMs;
  keys.at_ns = ms * 1'000'000;
  keys.ch = 'x';
  return keys;
}

int64_t FarewellTypingMs() {
  int64_t ms = 0;
  for (const FarewellLine& line : GoldenFarewellLines()) ms += TypingMs(line.text);
  return ms;
}

int64_t ReportTypingMs() {
  return TypingMs("this release has been altered.") + TypingMs("please drop in an email to") +
         TypingMs(std::string(kGroupEmail) + ", so we can") + TypingMs("take care of the problem.");
}

class IntroRunSteps : public IntroRunTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(IntroRunSteps, RunsEveryStepInOrderAndEndsWithExitCode0) {
  const RunCase& c = GetParam();
  MountRelease(c.verdict);
  HeadlessHost host(c.keys);
  ASSERT_EQ(Run(host), 0);
  const std::vector<TimelineEvent>& timeline = host.Timeline();

  // The long pauses in order, and the short ones of typing and of the bar.
  std::vector<int64_t> long_pauses;
  int ones = 0, fives = 0, twenties = 0;
  for (const int64_t ms : PausesOf(timeline)) {
    if (ms >= 1000) long_pauses.push_back(ms);
    ones += ms == 1;
    fives += ms == 5;
    twenties += ms == 20;
  }
  const bool passed = c.verdict == Verdict::kPassed;
  EXPECT_EQ(long_pauses, passed ? (std::vector<int64_t>{1000, 4000, 5000, 5000})
                                : (std::vector<int64_t>{1000, 2000, 4000, 5000, 5000}));
  EXPECT_EQ(fives, 228);
  EXPECT_EQ(twenties, 58);
  EXPECT_EQ(ones, 1512 + (passed ? 392 : ReportTypingMs()) + FarewellTypingMs());

  // The steps in order: mode 13h, the integrity screen up to its 4,000 ms, the frames, the farewell
  // screen's typing and 5,000 ms, mode 03h, the page, the last 5,000 ms, one key taken, exit 0.
  std::vector<std::string> steps;
  int frames = 0;
  int page_rows = 0;
  for (const TimelineEvent& e : timeline) {
    std::string step;
    if (e.event == "mode") step = e.value == kModeGraphics ? "mode 13h" : "mode 03h";
    if (e.event == "pause" && e.value >= 1000) step = "pause " + std::to_string(e.value);
    if (e.event == "present") {
      ++frames;
      if (frames == 1) step = "frames";
    }
    if (e.event == "text") {
      ++page_rows;
      if (page_rows == 1) step = "page";
    }
    if (e.event == "key_take") step = "key_take " + std::to_string(e.value);
    if (e.event == "exit") step = "exit " + std::to_string(e.value);
    if (!step.empty()) steps.push_back(step);
  }
  std::vector<std::string> expected = {"mode 13h", "pause 1000"};
  if (!passed) expected.push_back("pause 2000");
  expected.push_back("pause 4000");
  if (c.frames > 0) expected.push_back("frames");
  for (const char* step : {"pause 5000", "mode 03h", "page", "pause 5000", "key_take 120", "exit 0"}) {
    expected.push_back(step);
  }
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(frames, c.frames);
  EXPECT_EQ(page_rows, 25);
  EXPECT_EQ(CountEvents(timeline, "key_pending"), 1);

  // The closing page is what stays on the screen.
  EXPECT_EQ(CurrentVideoMode(), kModeText);
  const std::vector<std::string> page = GoldenLines("closing_page.txt");
  ASSERT_EQ(page.size(), 25u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(TextRow(r), page[static_cast<size_t>(r)]) << "row " << r + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, IntroRunSteps,
    ::testing::Values(RunCase{"PassedKeyAfterFrame10", Verdict::kPassed, KeyAfterFrame(10), 10},
                      RunCase{"AlteredKeyAfterFrame10", Verdict::kAltered, KeyAfterFrame(10), 10},
                      RunCase{"KeyDuringTheIntegrityScreen", Verdict::kPassed, KeyAtMs(500), 0},
                      RunCase{"AlteredKeyDuringTheReport", Verdict::kAltered, KeyAtMs(6000), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntroRunTest, RunsInOneProcessRepeatExactly) {
  MountRelease(Verdict::kPassed);
  HeadlessHost first(AfterFrame(3));
  HeadlessHost second(AfterFrame(3));
  ASSERT_EQ(Run(first), 0);
  ASSERT_EQ(Run(second), 0);
  EXPECT_EQ(first.TimelineJsonLines(), second.TimelineJsonLines());
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(IntroRunTest, TheEndingKeyIsTheOneTakenAndLaterKeysStayPending) {
  MountRelease(Verdict::kPassed);
  KeyScript keys = AfterFrame(2);
  keys.ch = 'x';
  HeadlessHost host(keys);
  // A second key arrives during the farewell screen; only the first is consumed.
  host.on_long_pause = [](uint16_t) {
    if (PresentedFrames() > 0) PostKey('y', 0);
  };
  ASSERT_EQ(Run(host), 0);
  const auto taken = EventsNamed(TimelineOf(host), "key_take");
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].value, 'x');
}

TEST_F(IntroRunTest, TheFinalPauseFollowsTheClosingPageAndNothingFollowsTheKeyRead) {
  MountRelease(Verdict::kPassed);
  HeadlessHost host(AfterFrame(1));
  ASSERT_EQ(Run(host), 0);
  const auto timeline = TimelineOf(host);
  const auto order = FindInOrder(timeline, {{"mode", 3}, {"pause", 5000}, {"key_take", {}}, {"exit", 0}});
  ASSERT_TRUE(order.has_value());
  // Between the text mode and the final pause there is only the closing page being written.
  for (size_t i = (*order)[0] + 1; i < (*order)[1]; ++i) EXPECT_EQ(timeline[i].event, "text") << i;
  EXPECT_EQ((*order)[2] + 1, (*order)[3]);
  EXPECT_EQ(CurrentVideoMode(), kModeText);
}

}  // namespace
