#include "hosts/sdl/intro_thread.h"

#include "hosts/sdl/desktop_os.h"
#include "hosts/sdl/window_host.h"
#include "platform/process.h"

int RunProgram(void (*program)()) {
  // Wake-ups from the retrace waits land within microseconds of their deadline.
  PrepareTimingThread();
  try {
    program();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return 0;
}

std::thread StartIntroThread(void (*program)(), std::atomic<int>& exit_code) {
  return std::thread([program, &exit_code] {
    exit_code = RunProgram(program);
    WakeMonitor();
  });
}
