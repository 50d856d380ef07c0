// SPDX-License-Identifier: GPL-3.0-or-later
// One whole run on a fresh machine: the machine at power-on whatever the run before it left, the
// host's own start after the reset, the exit code however the program ends, and the end of the process
// (files closed, the host uninstalled) also when the program leaves by an exception of its own.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "hosts/headless/headless_host.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/process.h"
#include "support/memory_files.h"

namespace {

constexpr const char* kFile = "/memory/machine-test.bin";

// What the programs saw, since they are plain functions.
Host* host_in_program = nullptr;

void LeaveAFileOpen() {
  host_in_program = &CurrentHost();
  FileHandle file = OpenFile(kFile);
  (void)file;
}

class FreshMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { MountMemoryFile(kFile, {1, 2, 3}); }
  void TearDown() override {
    UnmountMemoryFiles();
    InstallHost(nullptr);
  }
  HeadlessHost host_{KeyScript{KeyScript::Trigger::kNever}};
};

TEST_F(FreshMachineTest, TheExitCodeIsTheProgramsHoweverItEnds) {
  struct Case {
    const char* name;
    void (*program)();
    int code;
  };
  const Case cases[] = {
      {"returns", [] {}, 0},
      {"ends with EndProgram(7)", [] { EndProgram(7); }, 7},
      {"ends with EndProgram(0)", [] { EndProgram(0); }, 0},
      {"leaves a file open and returns", LeaveAFileOpen, 0},
      {"ends through a fatal error", [] { FatalError(5, 0); }, 5},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    EXPECT_EQ(RunOnFreshMachine(host_, c.program), c.code) << c.name;
    EXPECT_EQ(OpenFileCount(), 0) << c.name;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(host_in_program, &host_);
}

TEST_F(FreshMachineTest, TheHostStartsOnAMachineAtPowerOnAndIsUninstalledAfter) {
  // The run before leaves the machine in graphics mode with frames presented.
  RunOnFreshMachine(host_, [] {
    static uint8_t frame[kScreenBytes];
    SetVideoMode(kModeGraphics);
    BackBuffer = frame;
    PresentFrame();
    BackBuffer = nullptr;
  });
  static uint8_t mode_at_start = 0xFF;
  static uint32_t frames_at_start = 99;
  static Host* host_at_start = nullptr;
  const int code = RunOnFreshMachine(
      host_, [] {},
      [] {
        mode_at_start = CurrentVideoMode();
        frames_at_start = PresentedFrames();
        host_at_start = &CurrentHost();
      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(mode_at_start, kModeText);
  EXPECT_EQ(frames_at_start, 0u);
  EXPECT_EQ(host_at_start, &host_);
  EXPECT_DEATH(CurrentHost(), "") << "the host stayed installed after the run";
}

TEST_F(FreshMachineTest, AnExceptionOfTheProgramsOwnPassesThroughAndTheRunStillEnds) {
  EXPECT_THROW(RunOnFreshMachine(host_,
                                 [] {
                                   LeaveAFileOpen();
                                   throw std::runtime_error("not a way the intro ends");
                                 }),
               std::runtime_error);
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_DEATH(CurrentHost(), "");
}

}  // namespace
