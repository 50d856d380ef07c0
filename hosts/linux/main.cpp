// The intro on Linux: runs in a window; the program file is the running executable itself.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "hosts/linux/posix_system.h"
#include "hosts/sdl/sdl_window.h"
#include "intro/run_intro.h"
#include "platform/process.h"

namespace {

// Standard input, output and error that were closed at the start are opened on /dev/null, before
// anything else opens a file or a display connection that would otherwise take their numbers (and get
// the console's text written into it).
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

std::string ExecutablePath(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) return std::string(path, static_cast<size_t>(length));
  return argv0 != nullptr ? argv0 : "";
}

}  // namespace

int main(int /*argc*/, char** argv) {
  OpenClosedStandardDescriptors();
  SetProgramPath(ExecutablePath(argv[0]));
  InstallSystem(&ThePosixSystem());
  ResetIntroState();
  return RunInWindow([] { RunIntro(); });
}
