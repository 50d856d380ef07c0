// SPDX-License-Identifier: GPL-3.0-or-later
// Pauses on the real clock while other processes keep the same core busy: late wake-ups are made up by
// the pauses that follow, so a run of pauses ends where its deadlines say, not later by the sum of every
// wake-up's lateness. (The whole windowed run under contention is measured by bench/contention.)
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/timer.h"

namespace {

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The window's clock: monotonic time since the start, absolute-deadline sleeps.
class RealClockHost : public Host {
 public:
  int64_t NowNs() override { return MonotonicNs() - start_ns_; }
  void WaitUntilNs(int64_t t_ns) override {
    const int64_t deadline = start_ns_ + t_ns;
    const timespec ts{static_cast<time_t>(deadline / 1'000'000'000),
                      static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
  void WaitForKey() override { throw ProgramExit{1}; }

 private:
  const int64_t start_ns_ = MonotonicNs();
};

// Busy loops pinned to one core, ended by the destructor.
class BusyCore {
 public:
  BusyCore(int cpu, int loops) {
    for (int i = 0; i < loops; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
        volatile unsigned long spins = 0;
        while (true) spins = spins + 1;
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~BusyCore() {
    for (const pid_t pid : children_) kill(pid, SIGKILL);
    for (const pid_t pid : children_) waitpid(pid, nullptr, 0);
  }
  BusyCore(const BusyCore&) = delete;
  BusyCore& operator=(const BusyCore&) = delete;

 private:
  std::vector<pid_t> children_;
};

TEST(BusyCore, PausesKeepToTheirDeadlinesWithFourBusyLoopsOnTheirCore) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const int cpu = sched_getcpu();
  ASSERT_GE(cpu, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);

  int64_t elapsed_ns = 0;
  {
    BusyCore busy(cpu, 4);
    RealClockHost host;
    InstallHost(&host);
    ResetMachine();
    // As the integrity screen paces itself: typing in 1 ms steps, the bar in 5 ms steps.
    for (int i = 0; i < 500; ++i) PauseMs(1);
    for (int i = 0; i < 200; ++i) PauseMs(5);
    elapsed_ns = host.NowNs();
    InstallHost(nullptr);
  }
  sched_setaffinity(0, sizeof before, &before);
  // 1.5 s of pauses: late by at most the last wake-up's lateness, where 700 late wake-ups added up
  // would be seconds.
  EXPECT_GE(elapsed_ns, 1'500'000'000);
  EXPECT_LT(elapsed_ns, 1'550'000'000) << "the pauses took " << elapsed_ns / 1e6 << " ms";
}

}  // namespace
