// The window backend: the adapter shown in an SDL window, keys from the keyboard, a real clock.
#pragma once

// Opens the window, runs program on its own thread and returns its exit code.
// Returns 1 with a one-line message on standard error when no display can be opened.
int RunInWindow(void (*program)());
