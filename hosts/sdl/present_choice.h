// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the window and choosing how to present in it.
#pragma once

#include <SDL.h>

#include <memory>

#include "hosts/sdl/display_server.h"
#include "hosts/sdl/presenter.h"

struct PresentedWindow {
  SDL_Window* window = nullptr;
  std::unique_ptr<Presenter> presenter;
};

// Opens the window at w x h with the presenter chosen for it (the display server's own among the
// choices); window == nullptr (and SDL's error set) when neither could be had.
PresentedWindow OpenPresentedWindow(int w, int h, DisplayServer& display_server);

// The same for a window that is there already:
// window == nullptr when no presenter could be had (the window is left as it is).
PresentedWindow PresentIn(SDL_Window* window, DisplayServer& display_server);
