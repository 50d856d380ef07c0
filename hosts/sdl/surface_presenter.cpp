// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/surface_presenter.h"

// One pass from the adapter's state into the surface that the window shows as it is. A graphics
// picture on a 32-bit surface is scaled from its colour indices, and only the parts that changed since
// the last picture are redrawn and sent to the display.
void SurfacePresenter::Show(const MonitorState& state) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
    ShowConverted(state, surface);
    return;
  }
  changed_.clear();
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  painter_.Paint(state,
                 Canvas{static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, surface->w, surface->h},
                 changed_);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (changed_.empty()) return;  // the same picture: nothing to send
  if (changed_.size() == 1 && changed_[0] == PictureRect{0, 0, surface->w, surface->h}) {
    SDL_UpdateWindowSurface(window_);
  } else {
    rects_.clear();
    for (const PictureRect& r : changed_) rects_.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
  ++shown_;
}

void SurfacePresenter::ShowConverted(const MonitorState& state, SDL_Surface* surface) {
  const PictureRect fit = FitPicture(surface->w, surface->h);
  if (fit.w <= 0 || fit.h <= 0) return;
  int src_w = 0, src_h = 0;
  RenderMonitorImage(state, argb_, src_w, src_h);
  scaled_.resize(static_cast<size_t>(fit.w) * fit.h);
  scaler_.Scale(argb_.data(), src_w, src_h, scaled_.data(), fit.w, fit.w, fit.h);
  SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(scaled_.data(), fit.w, fit.h, 32, fit.w * 4,
                                                          SDL_PIXELFORMAT_ARGB8888);
  if (image == nullptr) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_Rect target{fit.x, fit.y, fit.w, fit.h};
  SDL_BlitSurface(image, nullptr, surface, &target);
  SDL_FreeSurface(image);
  SDL_UpdateWindowSurface(window_);
  ++shown_;
}
