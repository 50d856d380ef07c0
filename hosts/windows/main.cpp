// SPDX-License-Identifier: GPL-3.0-or-later
// The intro on Windows: runs in a window; the program file is the running executable itself. A program
// of the GUI subsystem, so that started from Explorer it opens no console; started from a console or
// with its output redirected, the closing page reaches that console or file as on Linux.
#define SDL_MAIN_HANDLED  // the entry point is wWinMain below, not SDL's
#include <SDL.h>
#include <windows.h>

#include <string>

#include "hosts/os/os_services.h"
#include "hosts/sdl/display_server.h"
#include "hosts/sdl/sdl_window.h"
#include "hosts/windows/windows_system.h"
#include "intro/run_intro.h"
#include "platform/process.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/, int /*show*/) {
  PrepareStandardStreams();
  SDL_SetMainReady();
  // Window sizes in the display's own pixels, so that Windows does not stretch the picture (blurred) on
  // a display scaled above 100 %.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  const std::string path = OwnProgramPath(nullptr);
  // The name it was started as: its file's name without the extension.
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  SetErrorName(name);
  SetProgramPath(path);
  InstallSystem(&TheWindowsSystem());
  ResetIntroState();
  return RunInWindow([] { RunIntro(); }, MakeDisplayServer, DisplayServersLetSdlStart);
}
