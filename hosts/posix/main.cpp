// SPDX-License-Identifier: GPL-3.0-or-later
// The intro on a POSIX desktop: runs in a window, the intro's own on X11 and SDL's elsewhere (Wayland,
// SDL's drivers that show nothing); the program file is the running executable itself.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/display_libraries/display_libraries.h"
#include "hosts/os/os_services.h"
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

// The display libraries of X11 and of Wayland, loaded before anything else: the intro runs on a
// display whose libraries are there, and where neither display's are it says which are missing in one
// line and ends with exit code 1.
bool DisplayLibrariesThere(const char* argv0) {
  std::string x11_missing, wayland_missing;
  const bool x11 = LoadDisplayLibraries(DisplaySystem::kX11, x11_missing);
  const bool wayland = LoadDisplayLibraries(DisplaySystem::kWayland, wayland_missing);
  if (x11 || wayland) return true;
  std::string_view name = argv0 != nullptr ? argv0 : "intro";
  if (const size_t slash = name.find_last_of('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  std::fprintf(stderr, "%.*s: cannot load %s (for X11) nor %s (for Wayland); install them to open a window\n",
               static_cast<int>(name.size()), name.data(), x11_missing.c_str(), wayland_missing.c_str());
  return false;
}

}  // namespace

int main(int /*argc*/, char** argv) {
  PrepareStandardStreams();
  if (argv[0] != nullptr) SetErrorName(argv[0]);
  if (!DisplayLibrariesThere(argv[0])) return 1;
  SetProgramPath(OwnProgramFile(argv[0]));
  // /proc/self/exe names no folder of the program's own: where the release files lie beside it.
  const std::string own_path = OwnProgramPath(argv[0]);
  if (const size_t slash = own_path.find_last_of('/'); slash != std::string::npos)
    SetProgramFolder(own_path.substr(0, slash == 0 ? 1 : slash));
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
  return RunInWindow(program, MakeDisplayServer, DisplayServersLetSdlStart);
}
