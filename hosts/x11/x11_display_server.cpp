// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/x11/x11_display_server.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/x11/xlib_api.h"

namespace {

class X11DisplayServer final : public DisplayServer {
 public:
  explicit X11DisplayServer(int depth) {
    if (depth > 0 && depth < 15) {
      std::snprintf(unsupported_, sizeof unsupported_,
                    "the X screen's depth of %d bits is not supported: 15 bits and more are", depth);
    }
  }
  const char* Unsupported() const override { return unsupported_[0] != '\0' ? unsupported_ : nullptr; }
  void WatchConnection(void (*lost)(const char* cause)) override { WatchX11Connection(lost); }
  std::unique_ptr<Presenter> CreatePresenter(SDL_Window* window) override {
    return CreateX11ShmPresenter(window);
  }
  std::unique_ptr<EventWait> CreateEventWait(SDL_Window* window) override {
    return CreateX11EventWait(window);
  }
  bool SetFullscreen(SDL_Window* window, bool fullscreen) override {
    return SetX11FirstWindowFullscreen(window, fullscreen);
  }

 private:
  char unsupported_[96] = {};
};

// The screen's depth where SDL does not know its format (a screen of 30 or 8 bits), else 0. On a screen
// of 10-bit channels the window is made with a 32-bit visual of 8-bit channels where the server has
// one: the painter's pixels are then the window's own, and SDL's window surface works too, as on a
// 24-bit screen (the server widens them as it shows the window). Unless the user chose a visual.
int LookAtAnUnknownScreen() {
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  if (mode.format != SDL_PIXELFORMAT_UNKNOWN && SDL_PIXELLAYOUT(mode.format) != SDL_PACKEDLAYOUT_2101010)
    return 0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  const int depth = DefaultDepth(display, DefaultScreen(display));
  XVisualInfo info{};
  if (depth == 30 && SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID) == nullptr &&
      XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info) != 0 &&
      info.red_mask == 0xFF0000 && info.green_mask == 0xFF00 && info.blue_mask == 0xFF) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(info.visualid));
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
  }
  XCloseDisplay(display);
  return depth;
}

}  // namespace

std::unique_ptr<DisplayServer> MakeX11DisplayServer(const char* video_driver) {
  if (video_driver == nullptr || std::strcmp(video_driver, "x11") != 0) return nullptr;
  if (std::string missing; !LoadDisplayLibraries(DisplaySystem::kX11, missing)) return nullptr;
  return std::make_unique<X11DisplayServer>(LookAtAnUnknownScreen());
}
