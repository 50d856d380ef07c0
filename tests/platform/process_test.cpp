// SPDX-License-Identifier: GPL-3.0-or-later
// Fatal error reports, the heap limit and the end of a run.
#include <string>

#include "fresh_platform.h"
#include "support/program_file.h"

namespace {

// The upper 16 bits of the location go before the colon and the lower 16 after it, so 0x0001ABCD
// reads 0001:ABCD. Both groups and the number keep their leading zeros.
TEST(FatalErrorReport, NumberHasThreeDigitsAndTheLocationTwoGroupsOfFourHexDigits) {
  struct Case {
    int number;
    uint32_t location;
    const char* report;
  };
  const Case cases[] = {
      {2, 0x1A2F, "Runtime error 002 at 0000:1A2F."},
      {203, 0x0001ABCD, "Runtime error 203 at 0001:ABCD."},
      {100, 0, "Runtime error 100 at 0000:0000."},
      {5, 0xFFFFFFFF, "Runtime error 005 at FFFF:FFFF."},
      {162, 0x00c0ffee, "Runtime error 162 at 00C0:FFEE."},
  };
  for (const Case& c : cases) EXPECT_EQ(FatalErrorReport(c.number, c.location), c.report);
}

TEST(FatalError, PrintsTheReportOnStandardOutputAndExitsWithTheNumber) {
  testing::internal::CaptureStdout();
  const int code = RunHeadlessBody([] { FatalError(2, 0x1A2F); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Runtime error 002 at 0000:1A2F.\n");
  EXPECT_EQ(code, 2);
}

// Both functions fail with the same number, so their reports can differ only in the location.
// Without noinline the calls could be merged into their callers and no longer stand at two
// distinct sites of their own.
__attribute__((noinline)) void FailAtSiteA() { FatalErrorHere(3); }
__attribute__((noinline)) void FailAtSiteB() { FatalErrorHere(3); }

// The headless run absorbs the fatal exit, so the test goes on and can read what was printed; the
// exit code is dropped.
std::string ReportOf(void (*fail)()) {
  testing::internal::CaptureStdout();
  RunHeadlessBody(fail);
  return testing::internal::GetCapturedStdout();
}

TEST(FatalError, TheLocationNamesTheFailingCallSiteAndIsStable) {
  const std::string a = ReportOf(FailAtSiteA);
  EXPECT_EQ(a, ReportOf(FailAtSiteA));
  EXPECT_NE(a, ReportOf(FailAtSiteB));
  EXPECT_TRUE(a.starts_with("Runtime error 003 at ")) << a;
}

TEST(Heap, ARequestPastTheLimitIsFatal203) {
  struct Case {
    size_t limit;
    size_t first;
    size_t second;
    int code;
  };
  // The limit applies to the sum of the requests: 64,000 + 64,000 = 128,000 fits the first limit
  // and is one byte over the second.
  const Case cases[] = {
      {128'000, 64'000, 64'000, 0},  // exactly the limit
      {127'999, 64'000, 64'000, 203},
      {63'999, 64'000, 0, 203},  // the first request already fails
  };
  for (const Case& c : cases) {
    // Static, so that the lambda can read them without a capture; they are set anew for each case
    // before its run.
    static size_t limit, first, second;
    limit = c.limit;
    first = c.first;
    second = c.second;
    testing::internal::CaptureStdout();
    const int code = RunHeadlessBody([] {
      SetHeapLimit(limit);
      uint8_t* block = TakeHeap(first);
      // Touches the last byte, so a block shorter than requested may show up. The third case ends
      // in TakeHeap before this.
      block[first - 1] = 1;
      if (second > 0) TakeHeap(second);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code) << "limit " << c.limit;
    EXPECT_EQ(out.starts_with("Runtime error 203 at "), c.code == 203) << out;
  }
}

TEST(Heap, AnImpossibleRequestIsFatal203) {
  testing::internal::CaptureStdout();
  // No limit is set here, so it is the sheer size of 2^62 bytes that has to fail.
  const int code = RunHeadlessBody([] { TakeHeap(size_t{1} << 62); });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 203);
}

// The first run uses up its limit of 10. A limit carried over would make the 64,000 request fatal,
// and a carried count would give 64,010.
TEST(Heap, ARunStartsWithAnEmptyHeapAndNoLimit) {
  RunHeadlessBody([] {
    SetHeapLimit(10);
    TakeHeap(10);
  });
  size_t taken = 0;
  const int code = RunHeadlessBody([&] {
    TakeHeap(64'000);
    taken = HeapBytesTaken();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(taken, 64'000u);
}

TEST(EndProgram, TheExitCodeIsTheRunsResultAndInTheTimeline) {
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  const int code = RunHeadless(host, [] { EndProgram(7); });
  EXPECT_EQ(code, 7);
  ASSERT_FALSE(host.Timeline().empty());
  EXPECT_EQ(host.Timeline().back().event, "exit");
  EXPECT_EQ(host.Timeline().back().value, 7);
}

TEST(RunHeadless, GivesEveryRunAFreshPlatform) {
  HeadlessHost first(KeyScript{KeyScript::Trigger::kNever});
  RunHeadless(first, [] {
    SetVideoMode(kModeGraphics);
    ScreenMemory[10] = 9;
    SetDacWriteIndex(0);
    WriteDacEntry(1, 2, 3);
    PostKey('x', 0);
    BreakRequested = true;
    PauseMs(100);
  });
  HeadlessHost second(KeyScript{KeyScript::Trigger::kNever});
  // The state is copied out while the second run is still going and checked once it has ended.
  static bool key_waiting, break_requested;
  static uint8_t mode, pixel;
  static DacColor colour;
  RunHeadless(second, [] {
    key_waiting = KeyWaiting();
    break_requested = BreakRequested;
    mode = CurrentVideoMode();
    pixel = ScreenMemory[10];
    colour = CurrentPalette()[0];
  });
  EXPECT_FALSE(key_waiting);
  EXPECT_FALSE(break_requested);
  EXPECT_EQ(mode, kModeText);
  EXPECT_EQ(pixel, 0);
  EXPECT_EQ(colour, StandardGraphicsPalette()[0]);
  EXPECT_EQ(second.NowNs(), 0);
  // The death check runs the call in a child process, so the abort doesn't end the test program.
  EXPECT_DEATH(CurrentHost(), "no host installed");  // uninstalled after the run
}

}  // namespace
