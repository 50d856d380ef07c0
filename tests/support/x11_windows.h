// SPDX-License-Identifier: GPL-3.0-or-later
// Top-level windows found by their title and closed as a window manager's close button does: for the
// tests' own X server and for the bench that times how fast a closed window's process ends.
#pragma once

#include <X11/Xlib.h>

// The first child of the root window whose WM_NAME is name; 0 when there is none.
Window FindTopLevel(Display* display, const char* name);
// The same, looked for every 50 ms for up to 10 s while the program under test opens it.
Window AwaitTopLevel(Display* display, const char* name);
// WM_DELETE_WINDOW sent to the window, as a window manager's close button does, and the request
// flushed.
void SendCloseRequest(Display* display, Window window);
