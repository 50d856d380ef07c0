// The intro on Windows: runs in a window; the program file is the running executable itself. A program
// of the GUI subsystem, so that started from Explorer it opens no console; started from a console or
// with its output redirected, the closing page reaches that console or file as on Linux.
#include <windows.h>

#include "hosts/sdl/sdl_window.h"
#include "hosts/windows/windows_os.h"
#include "hosts/windows/windows_system.h"
#include "intro/run_intro.h"
#include "platform/process.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/, int /*show*/) {
  AttachStandardStreams();
  SetProgramPath(OwnProgramPath());
  InstallSystem(&TheWindowsSystem());
  ResetIntroState();
  return RunInWindow([] { RunIntro(); });
}
