#include "hosts/sdl/present_choice.h"

#include <cstring>

#include "hosts/sdl/renderer_presenter.h"
#include "hosts/sdl/surface_presenter.h"

namespace {

// True when the renderer is OpenGL and that OpenGL runs on the CPU (llvmpipe, softpipe and the like).
bool IsSoftwareOpenGl(const SDL_RendererInfo& info) {
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, software) != nullptr) return true;
  }
  return false;
}

}  // namespace

PresentedWindow OpenPresentedWindow(int w, int h) {
  const auto open_window = [w, h] {
    return SDL_CreateWindow("quorvantis", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  };
  SDL_Window* window = open_window();
  SDL_Renderer* renderer = nullptr;
  bool use_surface = false;
  if (window != nullptr) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    // No GPU (the software renderer asked for or picked, or OpenGL done on the CPU): the monitor draws
    // into the window surface itself, which costs one pass over the picture and no more.
    SDL_RendererInfo info{};
    const bool software_renderer =
        renderer == nullptr ||
        (SDL_GetRendererInfo(renderer, &info) == 0 &&
         ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0));
    const bool software_gl = renderer != nullptr && !software_renderer && IsSoftwareOpenGl(info);
    if (software_renderer || software_gl) {
      if (renderer != nullptr) SDL_DestroyRenderer(renderer);
      renderer = nullptr;
      if (software_gl) {
        SDL_DestroyWindow(window);
        window = open_window();
      }
      use_surface = window != nullptr && SDL_GetWindowSurface(window) != nullptr;
    }
  }
  PresentedWindow presented;
  if (renderer == nullptr && !use_surface) {
    if (window != nullptr) SDL_DestroyWindow(window);
    return presented;
  }
  presented.window = window;
  if (renderer != nullptr) {
    presented.presenter = std::make_unique<RendererPresenter>(window, renderer);
  } else {
    presented.presenter = std::make_unique<SurfacePresenter>(window);
  }
  return presented;
}
