// The whole intro in this process on the headless host: repeatable runs, and the key that ends the
// animation staying pending until the one key read at the end.
#include <gtest/gtest.h>

#include "hosts/headless/headless_host.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "support/headless_run.h"
#include "support/memory_files.h"
#include "support/program_file.h"

namespace {

class IntroRunTest : public ::testing::Test {
 protected:
  void SetUp() override { MountProgramFile(SyntheticProgramFile()); }
  void TearDown() override { UnmountMemoryFiles(); }

  static KeyScript AfterFrame(uint32_t frame) {
    KeyScript keys;
    keys.after_frame = frame;
    return keys;
  }
};

TEST_F(IntroRunTest, RunsInOneProcessRepeatExactly) {
  HeadlessHost first(AfterFrame(3));
  HeadlessHost second(AfterFrame(3));
  ASSERT_EQ(RunIntroHeadless(first), 0);
  ASSERT_EQ(RunIntroHeadless(second), 0);
  EXPECT_EQ(first.TimelineJsonLines(), second.TimelineJsonLines());
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(IntroRunTest, TheEndingKeyIsTheOneTakenAndLaterKeysStayPending) {
  KeyScript keys = AfterFrame(2);
  keys.ch = 'x';
  HeadlessHost host(keys);
  // A second key arrives during the farewell screen; only the first is consumed.
  host.on_long_pause = [](uint16_t) {
    if (PresentedFrames() > 0) PostKey('y', 0);
  };
  ASSERT_EQ(RunIntroHeadless(host), 0);
  const auto taken = EventsNamed(TimelineOf(host), "key_take");
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].value, 'x');
}

TEST_F(IntroRunTest, TheFinalPauseFollowsTheClosingPageAndNothingFollowsTheKeyRead) {
  HeadlessHost host(AfterFrame(1));
  ASSERT_EQ(RunIntroHeadless(host), 0);
  const auto timeline = TimelineOf(host);
  const auto order = FindInOrder(timeline, {{"mode", 3}, {"pause", 5000}, {"key_take", {}}, {"exit", 0}});
  ASSERT_TRUE(order.has_value());
  // Between the text mode and the final pause there is only the closing page being written.
  for (size_t i = (*order)[0] + 1; i < (*order)[1]; ++i) EXPECT_EQ(timeline[i].event, "text") << i;
  EXPECT_EQ((*order)[2] + 1, (*order)[3]);
  EXPECT_EQ(CurrentVideoMode(), kModeText);
}

}  // namespace
