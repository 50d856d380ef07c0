// What the window takes from the system's own display code, beyond SDL (implemented per system:
// hosts/linux/x11_window.cpp; a system without any of it returns nullptr and watches nothing).
#pragma once

#include <SDL.h>

#include <memory>

#include "hosts/sdl/presenter.h"

// The system's own way to present in this window where it beats SDL's window surface (X11: a
// shared-memory image, the changed rectangles sent without waiting for the server between pictures,
// and the window's visibility followed); nullptr when there is none for this window.
std::unique_ptr<Presenter> CreateSystemPresenter(SDL_Window* window);

// From now on (SDL's video started): when the connection to the display is lost, lost(cause) is called
// at once on the thread that noticed, and must end the process without returning.
void WatchDisplayConnection(void (*lost)(const char* cause));
