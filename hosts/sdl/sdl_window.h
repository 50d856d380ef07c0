// SPDX-License-Identifier: GPL-3.0-or-later
// The window host: the adapter shown in an SDL window, keys from the keyboard, a real clock.
#pragma once

#include <string>

#include "hosts/sdl/display_server.h"
#include "hosts/window/window_run.h"

// Opens the window, runs program (on the window's thread when the display server has an event wait,
// else on its own) and returns its exit code; make_display_server gives what the window uses of the
// display server beneath SDL (MakeDisplayServer, or MakeNullDisplayServer for SDL alone). Closing the window,
// Alt+F4, SIGINT and SIGTERM end the process at once with exit code 255 and no text.
// Console text is mirrored to standard output; if its last line had no line break, one is added there
// when the process ends (the emulated screen is left as it is).
// Returns 1 with a one-line message on standard error when no display can be opened.
// With INTRO_WINDOW_STATS set in the environment, a line of timing figures goes to standard error
// at the end (presented frames, their rate, the first picture's time).
// let_sdl_start (DisplayServersLetSdlStart, or nullptr for none) runs before SDL starts: false returns 1
// with its reason in one line on standard error.
int RunInWindow(void (*program)(), DisplayServerFactory make_display_server,
                DisplayServerCheck let_sdl_start = nullptr);
