// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/window/intro_thread.h"

#include "hosts/os/os_services.h"
#include "hosts/window/window_host.h"
#include "platform/machine.h"

int RunTimedProgram(void (*program)()) {
  // Wake-ups from the retrace waits land within microseconds of their deadline.
  PrepareTimingThread();
  return RunProgram(program);
}

std::thread StartIntroThread(void (*program)(), std::atomic<int>& exit_code) {
  return std::thread([program, &exit_code] {
    exit_code = RunTimedProgram(program);
    WakeMonitor();
  });
}
