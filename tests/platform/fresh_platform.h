// A fixture for calling platform services directly: a fresh adapter, console and heap on a headless
// backend of its own, uninstalled at the end. Ways out of the program (EndProgram, FatalError) throw
// ProgramExit here; tests that need the exit code run through RunHeadless instead.
#pragma once

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/process.h"

class FreshPlatform : public ::testing::Test {
 protected:
  explicit FreshPlatform(KeyScript keys = KeyScript{KeyScript::Trigger::kNever}) : backend(keys) {}
  void SetUp() override {
    ResetDisplay();
    ResetConsole();
    ResetHeap();
    CloseAllFiles();
    InstallBackend(&backend);
  }
  void TearDown() override {
    InstallBackend(nullptr);
    CloseAllFiles();
    UnmountMemoryFiles();
  }

  HeadlessBackend backend;
};
