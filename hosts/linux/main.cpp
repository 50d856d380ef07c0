// The intro on Linux: runs in a window; the program file is the running executable itself.
#include <unistd.h>

#include <climits>
#include <string>

#include "hosts/linux/posix_system.h"
#include "hosts/sdl/sdl_window.h"
#include "intro/run_intro.h"
#include "platform/process.h"

namespace {

std::string ExecutablePath(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) return std::string(path, static_cast<size_t>(length));
  return argv0 != nullptr ? argv0 : "";
}

}  // namespace

int main(int /*argc*/, char** argv) {
  SetProgramPath(ExecutablePath(argv[0]));
  InstallSystem(&ThePosixSystem());
  ResetIntroState();
  return RunInWindow([] { RunIntro(); });
}
