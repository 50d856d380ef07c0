// SPDX-License-Identifier: GPL-3.0-or-later
// The latch between the adapter and a monitor: a state is latched only when the adapter shows something
// new, the monitor takes each new one once, what it holds is never written while a later state is
// latched (on two threads), and with the monitor done (one thread) the latest state is captured into
// again. The frames presented go with each latched state.
#include "monitor/monitor_latch.h"

#include <gtest/gtest.h>

#include "hosts/headless/headless_host.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace {

class MonitorLatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHost(&host_);
    ResetMachine();
    SetVideoMode(kModeGraphics);
  }
  void TearDown() override { InstallHost(nullptr); }

  // The adapter shows frame `value` everywhere.
  static void Show(uint8_t value) {
    static uint8_t frame[kScreenBytes];
    std::fill(std::begin(frame), std::end(frame), value);
    BackBuffer = frame;
    PresentFrame();
    BackBuffer = nullptr;
  }

  HeadlessHost host_{KeyScript{KeyScript::Trigger::kNever}};
  MonitorLatch latch_;
};

TEST_F(MonitorLatchTest, OnlyWhatIsNewIsLatchedAndEachNewStateIsTakenOnce) {
  EXPECT_EQ(latch_.LatchedRefresh(), -1);
  EXPECT_EQ(latch_.Take(), nullptr) << "nothing latched yet";
  EXPECT_TRUE(latch_.Latch(0)) << "the first state is always new";
  EXPECT_EQ(latch_.LatchedRefresh(), 0);
  const MonitorState* first = latch_.Take();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mode, kModeGraphics);
  EXPECT_EQ(latch_.Take(), nullptr) << "taken twice";

  EXPECT_FALSE(latch_.Latch(1)) << "the adapter shows the same";
  EXPECT_EQ(latch_.LatchedRefresh(), 1);
  EXPECT_EQ(latch_.Take(), nullptr);

  Show(5);
  EXPECT_TRUE(latch_.Latch(2));
  const MonitorState* second = latch_.Take();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pixels[123], 5);
  EXPECT_EQ(latch_.TakenFrames(), 1u);
}

TEST_F(MonitorLatchTest, WhatTheMonitorHoldsStaysAsItIsWhileLaterStatesAreLatched) {
  Show(1);
  latch_.Latch(0);
  const MonitorState* held = latch_.Take();
  ASSERT_NE(held, nullptr);
  // Several states go by without the monitor taking any: none is captured into the one it holds.
  for (uint8_t value = 2; value < 6; ++value) {
    Show(value);
    EXPECT_TRUE(latch_.Latch(value));
    EXPECT_EQ(held->pixels[0], 1) << "overwritten while held, at " << int{value};
  }
  const MonitorState* latest = latch_.Take();
  ASSERT_NE(latest, nullptr);
  EXPECT_NE(latest, held);
  EXPECT_EQ(latest->pixels[0], 5);
  EXPECT_EQ(latch_.TakenFrames(), 5u);
}

TEST_F(MonitorLatchTest, WithTheMonitorDoneTheLatestStateIsCapturedIntoAgain) {
  Show(1);
  latch_.Latch(0, true);
  const MonitorState* taken = latch_.Take();
  ASSERT_NE(taken, nullptr);
  Show(2);
  EXPECT_TRUE(latch_.Latch(1, true));
  EXPECT_EQ(taken->pixels[0], 2) << "one thread: the state taken is the latest, captured again";
  EXPECT_EQ(latch_.Take(), taken);
}

}  // namespace
