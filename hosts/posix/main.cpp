// SPDX-License-Identifier: GPL-3.0-or-later
// The intro on a POSIX desktop: runs in a window, the intro's own on X11 and SDL's elsewhere (Wayland,
// SDL's drivers that show nothing); the program file is the running executable itself.
#include <unistd.h>

#include <optional>
#include <string>

#include "hosts/os/os_services.h"
#include "hosts/posix/late_sdl.h"
#include "hosts/posix/posix_system.h"
#include "hosts/sdl/display_server.h"
#include "hosts/sdl/sdl_window.h"
#include "intro/run_intro.h"
#if defined(INTRO_OWN_X11_WINDOW)
#include "hosts/x11/x11_window.h"
#endif
#include "platform/process.h"

namespace {

// The program file is opened anew at each use, through the running executable itself, so that a path
// replaced while the intro runs (a package upgraded, the file deleted) does not mix two program files:
// where /proc is not there, the path the executable was started from.
std::string OwnProgramFile(const char* argv0) {
  constexpr const char* kRunningExecutable = "/proc/self/exe";
  if (access(kRunningExecutable, R_OK) == 0) return kRunningExecutable;
  return OwnProgramPath(argv0);
}

}  // namespace

int main(int /*argc*/, char** argv) {
  PrepareStandardStreams();
  if (argv[0] != nullptr) SetErrorName(argv[0]);
  SetProgramPath(OwnProgramFile(argv[0]));
  InstallSystem(&ThePosixSystem());
  ResetIntroState();
  const auto program = [] { RunIntro(); };
#if defined(INTRO_OWN_X11_WINDOW)
  // X11 where SDL_VIDEODRIVER names it first, or names nothing and DISPLAY is set (SDL 2's own order);
  // where its display cannot be opened and the user named no X11 alone, the next display server SDL has.
  if (const X11Choice choice = ChooseX11Window(); choice != X11Choice::kNotChosen) {
    if (const std::optional<int> code =
            RunInX11Window(program, "quorvantis", choice == X11Choice::kChosenIfThereIsOne))
      return *code;
  }
#endif
  return RunInWindow(program, MakeDisplayServer, DisplayServersLetSdlStart, BringInSdl);
}
