// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's own window on X11, from start to end: opened with Xlib on one connection, served in the
// intro's waits (hosts/window/served_window.h), its picture through shared memory (x11_picture.h), its
// keys read by position (x11_keys.h). SDL is not started.
#pragma once

#include <optional>

// Whether the intro's own X11 window is the one to run: SDL_VIDEODRIVER (the user's switch) names x11
// first, or names nothing and DISPLAY is set; and INTRO_PRESENT asks for none of SDL's presenters.
enum class X11Choice {
  kNotChosen,
  kChosen,              // named: without an X display the run ends with one line
  kChosenIfThereIsOne,  // SDL's own order: without an X display the next display server is tried
};
X11Choice ChooseX11Window();

// Opens the window and runs program in it: its exit code. Closing the window, Alt+F4, SIGINT and SIGTERM
// end the process at once with exit code 255 and no text; the display going away, or the window
// destroyed by another client, with one line and exit code 1. Console text is mirrored to standard
// output. Without an X display: nullopt when fall_back, else one line and 1; a screen the window cannot
// show (8 bits a pixel) is one line and 1. With INTRO_WINDOW_STATS set, the stats line at the end.
std::optional<int> RunInX11Window(void (*program)(), const char* title, bool fall_back);
