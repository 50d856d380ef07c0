// The intro on a POSIX desktop: runs in a window; the program file is the running executable itself.
#include "hosts/os/os_services.h"
#include "hosts/posix/posix_system.h"
#include "hosts/sdl/display_server.h"
#include "hosts/sdl/sdl_window.h"
#include "intro/run_intro.h"
#include "platform/process.h"

int main(int /*argc*/, char** argv) {
  PrepareStandardStreams();
  SetProgramPath(OwnProgramPath(argv[0]));
  InstallSystem(&ThePosixSystem());
  ResetIntroState();
  return RunInWindow([] { RunIntro(); }, MakeDisplayServer);
}
