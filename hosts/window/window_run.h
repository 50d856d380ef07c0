// SPDX-License-Identifier: GPL-3.0-or-later
// What every desktop window's run shares, whatever toolkit or display server shows it: the name the
// intro's own lines begin with, the window's opening size, and the ways the run ends at once.
#pragma once

#include <string_view>

// The intro's own lines on standard error begin with the name it was started as: started_as is its
// argv[0] or its path (the last part is taken); "intro" until set.
void SetErrorName(std::string_view started_as);
const char* ErrorName();

struct WindowSize {
  int w = 0;
  int h = 0;
  bool operator==(const WindowSize&) const = default;
};
// The window's opening size on a desktop whose usable area is usable_w x usable_h: 1280x960 when it
// fits with room for the window frame, else the largest 4:3 size (a multiple of 4x3) that does; on a
// screen with no room for 320x240 and a frame, the largest 4:3 size the screen holds.
WindowSize DefaultWindowSize(int usable_w, int usable_h);

// The window cannot be had: one line on standard error, begun with the intro's name, saying what
// (what: "no display available") and why (cause), and naming the way to run without a window.
void SayNoWindow(const char* what, const char* cause);

// The user closed the window, pressed Alt+F4, or sent SIGINT or SIGTERM: the process ends at once with
// exit code 255 and no text (the terminal copy's last line ended).
[[noreturn]] void QuitAtOnce();

// The display went away under the window: one line naming the cause, exit code 1, and nothing run on
// the way out (the intro may be mid-frame).
[[noreturn]] void DisplayLost(const char* cause);
