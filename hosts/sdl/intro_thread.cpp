#include "hosts/sdl/intro_thread.h"

#include "hosts/sdl/desktop_os.h"
#include "hosts/sdl/window_host.h"
#include "platform/process.h"

std::thread StartIntroThread(void (*program)(), std::atomic<int>& exit_code) {
  return std::thread([program, &exit_code] {
    // Wake-ups from the retrace waits land within microseconds of their deadline.
    PrepareTimingThread();
    int code = 0;
    try {
      program();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    exit_code = code;
    WakeMonitor();
  });
}
