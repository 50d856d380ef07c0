// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for calling platform services directly: a fresh adapter, console and heap on a headless
// host of its own, uninstalled at the end. Ways out of the program (EndProgram, FatalError) throw
// ProgramExit here; tests that need the exit code run through RunHeadless instead.
#pragma once

#include <gtest/gtest.h>

#include "hosts/headless/headless_host.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "support/memory_files.h"

class FreshPlatform : public ::testing::Test {
 protected:
  explicit FreshPlatform(KeyScript keys = KeyScript{KeyScript::Trigger::kNever}) : host(keys) {}
  void SetUp() override {
    InstallHost(&host);
    ResetMachine();
  }
  void TearDown() override {
    InstallHost(nullptr);
    CloseAllFiles();
    UnmountMemoryFiles();
  }

  HeadlessHost host;
};
