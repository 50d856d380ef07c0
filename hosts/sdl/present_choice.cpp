// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/present_choice.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hosts/sdl/renderer_presenter.h"
#include "hosts/sdl/surface_presenter.h"

namespace {

enum class Way { kSystem, kSurface, kRenderer };

// An SDL renderer (SDL's software renderer, the one this SDL has) only where asked for: by
// INTRO_PRESENT=renderer, or by naming a driver in SDL_RENDER_DRIVER (other than "software").
Way ChosenWay() {
  const char* present = std::getenv("INTRO_PRESENT");
  if (present != nullptr) {
    const std::string_view way = present;
    if (way == "renderer") return Way::kRenderer;
    if (way == "surface") return Way::kSurface;
    if (way == "system") return Way::kSystem;
  }
  const char* driver = std::getenv("SDL_RENDER_DRIVER");
  if (driver != nullptr && *driver != '\0' && std::strcmp(driver, "software") != 0) return Way::kRenderer;
  return Way::kSystem;
}

std::unique_ptr<Presenter> MakeRenderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) return nullptr;
  return std::make_unique<RendererPresenter>(window, renderer);
}

std::unique_ptr<Presenter> MakeSurface(SDL_Window* window) {
  if (SDL_GetWindowSurface(window) == nullptr) return nullptr;
  return std::make_unique<SurfacePresenter>(window);
}

}  // namespace

PresentedWindow OpenPresentedWindow(int w, int h, DisplayServer& display_server) {
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  SDL_Window* window =
      SDL_CreateWindow("quorvantis", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (window == nullptr) return PresentedWindow{};
  PresentedWindow presented = PresentIn(window, display_server);
  if (presented.window == nullptr) SDL_DestroyWindow(window);
  return presented;
}

PresentedWindow PresentIn(SDL_Window* window, DisplayServer& display_server) {
  const Way way = ChosenWay();
  PresentedWindow presented;
  // The chosen way, then the others in the order the display server's own, window surface, renderer:
  // a window surface that SDL cannot make (an X screen of 10-bit channels) falls back to the display
  // server's own before a renderer.
  if (way == Way::kRenderer) presented.presenter = MakeRenderer(window);
  if (presented.presenter == nullptr && way == Way::kSystem)
    presented.presenter = display_server.CreatePresenter(window);
  if (presented.presenter == nullptr) presented.presenter = MakeSurface(window);
  if (presented.presenter == nullptr && way == Way::kSurface)
    presented.presenter = display_server.CreatePresenter(window);
  if (presented.presenter == nullptr && way != Way::kRenderer) presented.presenter = MakeRenderer(window);
  if (presented.presenter == nullptr) return presented;
  presented.window = window;
  return presented;
}
