// SPDX-License-Identifier: GPL-3.0-or-later
// A GUI program like the intro, started by the Windows tests with its output on a pipe.
//   write: writes through printf, fwrite and WriteTerminal, exit code 0
//   quit:  installs the quit handlers, sends itself Ctrl+C in a console of its own and waits; the
//          handler should end it with 255 (3 when no console can be had, 5 when
//          the event cannot be sent)
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "hosts/os/os_services.h"
#include "hosts/windows/windows_services.h"

namespace {

void BeforeExit() { WriteTerminal("before exit\n"); }

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR command_line, int /*show*/) {
  AttachStandardStreams();
  if (wcscmp(command_line, L"write") == 0) {
    std::printf("printf line\n");
    std::fwrite("fwrite line\r\n", 1, 13, stdout);
    std::fflush(stdout);
    WriteTerminal("write terminal\n");
    return 0;
  }
  if (wcscmp(command_line, L"quit") == 0) {
    // Started with a console of its own (CREATE_NEW_CONSOLE), else it makes one.
    if (GetConsoleWindow() == nullptr && !AllocConsole()) return 3;
    InstallQuitHandlers(BeforeExit);
    WriteTerminal("waiting\n");
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 5;
    Sleep(10000);
    return 4;
  }
  return 2;
}
