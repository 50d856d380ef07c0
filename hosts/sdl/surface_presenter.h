// The window surface as SDL gives it: the monitor draws the whole picture into it at the window's size
// and SDL sends the changed rectangles to the display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "hosts/sdl/presenter.h"
#include "monitor/monitor_image.h"

class SurfacePresenter final : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  void Show(const MonitorState& state) override;
  void Invalidate() override { redraw_all_ = true; }
  const char* Name() const override { return "window surface"; }

 private:
  SDL_Window* window_;
  std::vector<uint32_t> argb_;
  std::vector<uint32_t> scaled_;
  MonitorScaler scaler_;
  uint32_t colours_[kPaletteEntries] = {};
  std::vector<PictureRect> changed_;
  std::vector<SDL_Rect> rects_;
  bool redraw_all_ = true;
  const SDL_Surface* last_surface_ = nullptr;
  int last_w_ = 0;
  int last_h_ = 0;
};
