// SPDX-License-Identifier: GPL-3.0-or-later
// The window surface as SDL gives it: the monitor draws the picture into it at the window's size and
// SDL sends the changed rectangles to the display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "hosts/sdl/presenter.h"
#include "monitor/monitor_image.h"
#include "monitor/monitor_painter.h"

class SurfacePresenter final : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  void Show(const MonitorState& state) override;
  void Invalidate() override { painter_.Invalidate(); }
  const char* Name() const override { return "window surface"; }

 private:
  // An unusual surface format: the picture scaled into a buffer of our own and converted by SDL.
  void ShowConverted(const MonitorState& state, SDL_Surface* surface);

  SDL_Window* window_;
  MonitorPainter painter_;
  std::vector<PictureRect> changed_;
  std::vector<SDL_Rect> rects_;
  std::vector<uint32_t> argb_;
  std::vector<uint32_t> scaled_;
  MonitorScaler scaler_;
};
