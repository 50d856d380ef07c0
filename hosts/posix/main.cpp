// SPDX-License-Identifier: GPL-3.0-or-later
// The intro on a POSIX desktop: runs in a window; the program file is the running executable itself.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "hosts/display_libraries/display_libraries.h"
#include "hosts/os/os_services.h"
#include "hosts/posix/posix_system.h"
#include "hosts/sdl/display_server.h"
#include "hosts/sdl/sdl_window.h"
#include "intro/run_intro.h"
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
  InstallSystem(&ThePosixSystem());
  ResetIntroState();
  return RunInWindow([] { RunIntro(); }, MakeDisplayServer, DisplayServersLetSdlStart, OpenFirstWindow);
}
