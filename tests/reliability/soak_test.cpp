// SPDX-License-Identifier: GPL-3.0-or-later
// A million animated frames, the frame loop's iterations run on a host that keeps no timeline:
// no heap block is taken after start-up, the process's resident memory stays flat, and the pan and
// orbit phases come back every 256 frames and the pager every 4,352 (34 lines of 128 frames).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <tuple>

#include "effects/logo_pan.h"
#include "effects/orbit_letters.h"
#include "effects/pager.h"
#include "effects/starfield.h"
#include "effects/wave_tables.h"
#include "font/font.h"
#include "intro/run_intro.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "resources/picture.h"
#include "support/headless_run.h"
#include "support/memory_files.h"
#include "support/program_file.h"

namespace {

constexpr uint32_t kSoakFrames = 1'000'000;
constexpr uint32_t kPanCycle = 256;
constexpr uint32_t kPagerCycle = 4352;

// A virtual clock and nothing else: a million frames leave no trace in memory.
class QuietHost : public Host {
 public:
  int64_t NowNs() override { return now_ns_; }
  void WaitUntilNs(int64_t t_ns) override {
    if (t_ns > now_ns_) now_ns_ = t_ns;
  }
  void WaitForKey() override { ADD_FAILURE() << "nothing reads a key during the animation"; }

 private:
  int64_t now_ns_ = 0;
};

long ResidentPages() {
  long total = 0;
  long resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  if (std::fscanf(statm, "%ld %ld", &total, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident;
}

auto PanAndOrbit() { return std::make_tuple(PanX, PanY, PanPhaseX, PanPhaseY, OrbitPhaseX, OrbitPhaseY); }
auto Pager() { return std::make_tuple(PagerIndex, PagerFrameCount); }

// The frame loop's iteration, less its key test.
void RunOneFrame() {
  ComposeAnimationFrame();
  WaitRetraceStart();
  WaitRetraceEnd();
  PresentFrame();
}

TEST(Soak, AMillionFramesKeepMemoryFlatAndTheEffectsOnTheirCycles) {
  ResetMachine();
  ResetIntroState();
  MountProgramFile(SyntheticProgramFile());
  QuietHost host;
  InstallHost(&host);
  struct Uninstall {
    ~Uninstall() {
      InstallHost(nullptr);
      UnmountMemoryFiles();
      ResetIntroState();
    }
  } uninstall;

  try {
    InitConsole();
    SetVideoMode(kModeGraphics);
    BuildWaveTables();
    InitStars();
    BackBuffer = TakeHeap(kScreenBytes);
    LoadLogo();
  } catch (const ProgramExit& exit) {
    FAIL() << "start-up ended with " << exit.code;
  }
  const size_t heap_after_start = HeapBytesTaken();
  ASSERT_EQ(heap_after_start, static_cast<size_t>(kScreenBytes) + kLogoHeight * kLogoWidth);

  // Settle one pager cycle, then take the states and memory to hold against.
  for (uint32_t frame = 1; frame <= kPagerCycle; ++frame) RunOneFrame();
  const auto pan_and_orbit = PanAndOrbit();
  const auto pager = Pager();
  const long resident_after_start = ResidentPages();
  ASSERT_GT(resident_after_start, 0);
  long resident_max = resident_after_start;

  bool pan_moved = false;
  bool pager_moved = false;
  for (uint32_t frame = 1; frame <= kSoakFrames; ++frame) {
    RunOneFrame();
    if (frame % kPanCycle == 0) {
      ASSERT_EQ(PanAndOrbit(), pan_and_orbit) << "after " << frame << " more frames";
    } else if (frame == kPanCycle / 2) {
      pan_moved = PanAndOrbit() != pan_and_orbit;
    }
    if (frame % kPagerCycle == 0) {
      ASSERT_EQ(Pager(), pager) << "after " << frame << " more frames";
    } else if (frame == kPagerCycle / 2) {
      pager_moved = Pager() != pager;
    }
    if (frame % 65'536 == 0) {
      ASSERT_EQ(HeapBytesTaken(), heap_after_start);
      ASSERT_EQ(OpenFileCount(), 0);
      resident_max = std::max(resident_max, ResidentPages());
    }
  }
  EXPECT_TRUE(pan_moved);
  EXPECT_TRUE(pager_moved);
  EXPECT_EQ(HeapBytesTaken(), heap_after_start);
  // A few pages of slack for the allocator's and the test framework's own bookkeeping.
  const long page_kib = ::sysconf(_SC_PAGESIZE) / 1024;
  EXPECT_LE((resident_max - resident_after_start) * page_kib, 256)
      << "resident memory grew from " << resident_after_start * page_kib << " KiB to "
      << resident_max * page_kib << " KiB";
}

}  // namespace
