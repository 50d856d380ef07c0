// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/machine.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/timer.h"

// Resets the machine's parts and runs a program on them, with cleanup placed in destructors so
// that it happens on a normal return and on ProgramExit alike.
void ResetMachine() {
  ResetDisplay();
  ResetKeyboard();
  ResetTimer();
  ResetConsole();
  ResetHeap();
  CloseAllFiles();
}

int RunProgram(void (*program)()) {
  struct EndOfProcess {
    ~EndOfProcess() {
      std::fflush(stdout);
      CloseAllFiles();
    }
  } end_of_process;
  try {
    program();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return 0;
}

int RunOnFreshMachine(Host& host, void (*program)(), const std::function<void()>& at_power_on) {
  InstallHost(&host);
  // Destroyed after RunProgram has returned, so the host is still installed while the end of the
  // process flushes output and closes files.
  struct Uninstall {
    ~Uninstall() { InstallHost(nullptr); }
  } uninstall;
  ResetMachine();
  if (at_power_on) at_power_on();
  return RunProgram(program);
}
