// SPDX-License-Identifier: GPL-3.0-or-later
// The window on Wayland, beyond SDL: the picture presented through shared-memory buffers attached to
// the window's own surface, and a look at the compositor before SDL starts on it.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "hosts/sdl/display_server.h"

// The Wayland display server when SDL's video driver is "wayland", else nullptr.
std::unique_ptr<DisplayServer> MakeWaylandDisplayServer(const char* video_driver);

// The presenter, for the display server and the tests: nullptr when the window is not on Wayland or
// the compositor has no shared memory of the pixel format the painter writes.
std::unique_ptr<Presenter> CreateWaylandShmPresenter(SDL_Window* window);
// The wait on the connection, nullptr when the window is not on Wayland.
std::unique_ptr<EventWait> CreateWaylandEventWait(SDL_Window* window);

// Before SDL starts: when SDL would run on Wayland, one round trip to the compositor's registry, and a
// compositor without a seat (no keyboard: SDL 2.26 crashes in its start there) gives false and the
// reason in `why`. True in every other case (SDL then says what is wrong, if anything).
bool WaylandLetsSdlStart(std::string& why);
