// SPDX-License-Identifier: GPL-3.0-or-later
// An SDL renderer: with a GPU the monitor does the integer prescale and the GPU the linear fit; with
// the software renderer the whole chain is done here at the output size and the renderer only copies.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "hosts/sdl/presenter.h"
#include "monitor/monitor_image.h"

class RendererPresenter final : public Presenter {
 public:
  // Takes the renderer over (it is destroyed with the presenter).
  RendererPresenter(SDL_Window* window, SDL_Renderer* renderer);
  ~RendererPresenter() override;
  RendererPresenter(const RendererPresenter&) = delete;
  RendererPresenter& operator=(const RendererPresenter&) = delete;

  void Show(const MonitorState& state) override;
  void Invalidate() override {}  // every picture is drawn whole
  const char* Name() const override { return "renderer"; }

 private:
  bool EnsureTexture(int w, int h);

  SDL_Renderer* renderer_;
  bool software_ = true;
  int max_texture_w_ = 16384;
  int max_texture_h_ = 16384;
  Uint32 texture_format_ = SDL_PIXELFORMAT_ARGB8888;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0;
  int texture_h_ = 0;
  std::vector<uint32_t> argb_;
  MonitorScaler scaler_;
};
