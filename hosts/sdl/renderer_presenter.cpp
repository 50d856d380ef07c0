// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/renderer_presenter.h"

#include <cstring>

// Puts each picture on the window through an SDL renderer: the state becomes ARGB pixels, these
// are scaled into a streaming texture, and the texture is copied into the fitted rectangle and
// presented. The constructor settles once whether the renderer is software, and Show picks its
// scaling and clearing by that. One texture is kept between pictures and remade when its size
// changes.
RendererPresenter::RendererPresenter(SDL_Window* window, SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_RendererInfo info{};
  if (renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) {
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0;
    // A reported limit of 0 gives no bound; taken as it is, it would make Show cut the factors
    // down to 1.
    max_texture_w_ = info.max_texture_width > 0 ? info.max_texture_width : 16384;
    max_texture_h_ = info.max_texture_height > 0 ? info.max_texture_height : 16384;
  }
  // Software: the texture is copied 1:1 onto the window surface, so give it the surface's format.
  const Uint32 window_format = SDL_GetWindowPixelFormat(window);
  if (software_ && (window_format == SDL_PIXELFORMAT_RGB888 || window_format == SDL_PIXELFORMAT_ARGB8888)) {
    texture_format_ = window_format;
  }
}

RendererPresenter::~RendererPresenter() {
  // The texture goes first, since destroying the renderer frees its textures too.
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
}

void RendererPresenter::Show(const MonitorState& state) {
  int src_w = 0, src_h = 0;
  RenderMonitorImage(state, argb_, src_w, src_h);
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) return;
  const PictureRect fit = FitPicture(out_w, out_h);
  if (fit.w <= 0 || fit.h <= 0) return;

  int tex_w = fit.w, tex_h = fit.h;
  Prescale factors;
  // A source 320 wide at factor 4 needs 1280 texels; under a limit of 1024 the factor drops to 3,
  // giving 960.
  if (!software_) {
    factors = ChoosePrescale(src_w, src_h, fit.w, fit.h);
    while (factors.x_factor > 1 && src_w * factors.x_factor > max_texture_w_) --factors.x_factor;
    while (factors.y_factor > 1 && src_h * factors.y_factor > max_texture_h_) --factors.y_factor;
    tex_w = src_w * factors.x_factor;
    tex_h = src_h * factors.y_factor;
  }
  if (!EnsureTexture(tex_w, tex_h)) return;
  void* pixels = nullptr;
  int pitch_bytes = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch_bytes) != 0) return;
  auto* out = static_cast<uint32_t*>(pixels);
  if (software_) {
    // The pitch comes in bytes and the scaler takes pixels, four bytes each.
    scaler_.Scale(argb_.data(), src_w, src_h, out, pitch_bytes / 4, fit.w, fit.h);
  } else {
    PrescaleImage(argb_.data(), src_w, src_h, factors, out, pitch_bytes / 4);
  }
  SDL_UnlockTexture(texture_);

  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (software_) {
    // Only the letter-box bars: the picture covers the rest.
    SDL_Rect bars[4];
    int count = 0;
    // With an 800x600 picture at x 100 in a 1000x600 output, only the two side bars are filled,
    // each 100 wide.
    if (fit.y > 0) bars[count++] = SDL_Rect{0, 0, out_w, fit.y};
    if (fit.y + fit.h < out_h) bars[count++] = SDL_Rect{0, fit.y + fit.h, out_w, out_h - fit.y - fit.h};
    if (fit.x > 0) bars[count++] = SDL_Rect{0, fit.y, fit.x, fit.h};
    if (fit.x + fit.w < out_w) bars[count++] = SDL_Rect{fit.x + fit.w, fit.y, out_w - fit.x - fit.w, fit.h};
    if (count > 0) SDL_RenderFillRects(renderer_, bars, count);
  } else {
    SDL_RenderClear(renderer_);
  }
  const SDL_Rect target{fit.x, fit.y, fit.w, fit.h};
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  ++shown_;
}

bool RendererPresenter::EnsureTexture(int w, int h) {
  if (texture_ != nullptr && w == texture_w_ && h == texture_h_) return true;
  // A failed creation leaves texture_ null, so the next call tries again whatever the stored size.
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (texture_ == nullptr) return false;
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
  texture_w_ = w;
  texture_h_ = h;
  return true;
}
