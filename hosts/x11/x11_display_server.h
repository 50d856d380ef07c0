// SPDX-License-Identifier: GPL-3.0-or-later
// The window on X11, beyond SDL: the MIT-SHM presenter, the wait on the display connection, and the
// watch on that connection. Xlib is linked directly (SDL runs on the same library).
#pragma once

#include <SDL.h>

#include <memory>

#include "hosts/sdl/display_server.h"

// The X11 display server when SDL's video driver is "x11", else nullptr.
std::unique_ptr<DisplayServer> MakeX11DisplayServer(const char* video_driver);

// The parts, for the display server and the tests: nullptr when the window is not on X11 or the
// server cannot do it (no MIT-SHM, a remote display, another pixel format).
std::unique_ptr<Presenter> CreateX11ShmPresenter(SDL_Window* window);
std::unique_ptr<EventWait> CreateX11EventWait(SDL_Window* window);
// From now on: a lost connection calls lost(cause), which must not return.
void WatchX11Connection(void (*lost)(const char* cause));

// The first window (x11_first_window.cpp): before SDL starts, a window of SDL's on a connection of its
// own (nullptr where the environment or the screen asks for SDL's own way).
std::unique_ptr<FirstWindow> OpenX11FirstWindow(const char* title);
// Once it went to SDL: the descriptor of the connection that made it (-1 before, or with none).
int FirstWindowConnection();
// What came on that connection (after one read of it, when read), taken without waiting: the window
// manager's close request becomes SDL_QUIT in SDL's queue. True when one came.
bool TakeFirstWindowMessages(bool read);
// The fullscreen toggle of the first window (false for any other window: SDL's own toggle serves it).
bool SetX11FirstWindowFullscreen(SDL_Window* window, bool fullscreen);
