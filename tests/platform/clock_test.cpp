// SPDX-License-Identifier: GPL-3.0-or-later
// PauseMs on the virtual clock and on a clock that oversleeps, and the scripted key of the headless
// host.
#include <vector>

#include "fresh_platform.h"
#include "platform/machine.h"

namespace {

using VirtualClockTest = FreshPlatform;

TEST_F(VirtualClockTest, PauseAdvancesExactlyItsLength) {
  int64_t expected_ns = 0;
  for (const uint16_t ms : {1, 5, 20, 1000, 0, 4000, 65535}) {
    PauseMs(ms);
    expected_ns += int64_t{ms} * 1'000'000;
    EXPECT_EQ(host.NowNs(), expected_ns) << "after PauseMs(" << ms << ")";
  }
}

TEST_F(VirtualClockTest, APauseAfterARetraceWaitRunsItsFullLength) {
  PauseMs(14);
  WaitRetraceStart();  // retrace 1 starts at 14.268 ms, 0.27 ms after the pause ended
  WaitRetraceEnd();
  const int64_t before = host.NowNs();
  PauseMs(1);
  EXPECT_EQ(host.NowNs() - before, 1'000'000);
}

TEST_F(VirtualClockTest, PausesAreRecordedWithTheirStart) {
  PauseMs(1000);
  PauseMs(0);
  PauseMs(5);
  const auto& timeline = host.Timeline();
  ASSERT_EQ(timeline.size(), 2u);  // a pause of 0 does nothing
  EXPECT_EQ(timeline[1].event, "pause");
  EXPECT_EQ(timeline[1].value, 5);
  EXPECT_EQ(timeline[1].t_ns, 1'000'000'000);
}

// A host clock whose sleeps always end late.
class OversleepingHost : public Host {
 public:
  explicit OversleepingHost(int64_t late_ns) : late_ns_(late_ns) {}
  int64_t NowNs() override { return now_ns_; }
  void WaitUntilNs(int64_t t_ns) override {
    if (t_ns > now_ns_) now_ns_ = t_ns + late_ns_;
  }
  void WaitForKey() override { throw ProgramExit{1}; }
  void Compute(int64_t ns) { now_ns_ += ns; }

 private:
  int64_t late_ns_;
  int64_t now_ns_ = 0;
};

TEST(PauseDrift, ConsecutivePausesKeepToTheirDeadlinesOnALateClock) {
  ResetMachine();
  OversleepingHost clock(300'000);  // every sleep ends 0.3 ms late
  InstallHost(&clock);
  for (int i = 0; i < 1000; ++i) {
    PauseMs(1);
    clock.Compute(20'000);  // a little work between the pauses, as TypeText does
  }
  InstallHost(nullptr);
  // 1000 ms plus one lateness and one bit of work, not 1000 x 1.32 ms.
  EXPECT_EQ(clock.NowNs(), 1'000'000'000 + 300'000 + 20'000);
}

// Two pauses of 10 ms with a gap of other time between them: a program only running late makes the time
// up in the second pause; after a stall the second pause runs its full length from where it starts.
TEST(PauseDrift, APauseMakesUpLatenessButNotAStall) {
  struct Case {
    const char* name;
    int64_t gap_ns;
    int64_t end_ns;  // of the second pause
  };
  const Case cases[] = {
      {"no gap", 0, 20'000'000},
      {"a late wake-up of 3 ms", 3'000'000, 20'000'000},
      {"50 ms behind on a busy machine", 50'000'000,
       60'000'000},  // the pause was used up: it returns at once
      {"just under a quarter of a second", 249'000'000, 259'000'000},
      {"a stall of 300 ms", 300'000'000, 320'000'000},
      {"a stopped process, 5 s", 5'000'000'000, 5'020'000'000},
  };
  for (const Case& c : cases) {
    ResetMachine();
    OversleepingHost clock(0);
    InstallHost(&clock);
    PauseMs(10);
    clock.Compute(c.gap_ns);
    PauseMs(10);
    InstallHost(nullptr);
    EXPECT_EQ(clock.NowNs(), c.end_ns) << c.name;
  }
}

class ScriptedKeyTest : public FreshPlatform {
 protected:
  static KeyScript AtMs(int64_t ms) {
    KeyScript keys;
    keys.trigger = KeyScript::Trigger::kAtMs;
    keys.at_ns = ms * 1'000'000;
    keys.ch = 'k';
    return keys;
  }
};

class KeyAt1500Ms : public ScriptedKeyTest {
 protected:
  KeyAt1500Ms() { host = HeadlessHost(AtMs(1500)); }
};

TEST_F(KeyAt1500Ms, TheKeyIsPendingFromItsTimeEvenInsideAPause) {
  PauseMs(1000);
  EXPECT_FALSE(KeyWaiting());
  PauseMs(1000);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(host.NowNs(), 2'000'000'000);
  const auto& timeline = host.Timeline();
  ASSERT_EQ(timeline.size(), 3u);
  EXPECT_EQ(timeline[2].event, "key_pending");
  EXPECT_EQ(timeline[2].t_ns, 1'500'000'000);
}

TEST_F(KeyAt1500Ms, TakeKeyWaitsOnTheVirtualClockUntilTheKeyComes) {
  EXPECT_EQ(TakeKey(), 'k');
  EXPECT_EQ(host.NowNs(), 1'500'000'000);
}

class KeyAfterFrame3 : public ScriptedKeyTest {
 protected:
  KeyAfterFrame3() {
    KeyScript keys;
    keys.after_frame = 3;
    host = HeadlessHost(keys);
  }
};

TEST_F(KeyAfterFrame3, TheKeyIsPendingRightAfterThatFrame) {
  std::vector<uint8_t> frame(kScreenBytes, 1);
  BackBuffer = frame.data();
  std::vector<bool> waiting;
  for (int i = 0; i < 4; ++i) {
    waiting.push_back(KeyWaiting());
    PresentFrame();
  }
  BackBuffer = nullptr;
  EXPECT_EQ(waiting, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(TakeKey(), ' ');
}

TEST_F(VirtualClockTest, TakeKeyWithNoKeyEverComingEndsTheRun) {
  testing::internal::CaptureStderr();
  EXPECT_THROW(TakeKey(), ProgramExit);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("never sends"), std::string::npos);
}

}  // namespace
