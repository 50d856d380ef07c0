// SPDX-License-Identifier: GPL-3.0-or-later
// The intro on a POSIX desktop: runs in a window; the program file is the running executable itself.
#include <unistd.h>

#include <string>

#include "hosts/os/os_services.h"
#include "hosts/posix/late_sdl.h"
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

}  // namespace

int main(int /*argc*/, char** argv) {
  PrepareStandardStreams();
  if (argv[0] != nullptr) SetErrorName(argv[0]);
  SetProgramPath(OwnProgramFile(argv[0]));
  // /proc/self/exe names no folder of the program's own: where the release files lie beside it.
  const std::string own_path = OwnProgramPath(argv[0]);
  if (const size_t slash = own_path.find_last_of('/'); slash != std::string::npos)
    SetProgramFolder(own_path.substr(0, slash == 0 ? 1 : slash));
  InstallSystem(&ThePosixSystem());
  ResetIntroState();
  return RunInWindow([] { RunIntro(); }, MakeDisplayServer, DisplayServersLetSdlStart, OpenFirstWindow,
                     BringInSdl);
}
