#include "hosts/sdl/surface_presenter.h"

// One pass from the adapter's state into the surface that the window shows as it is. A graphics
// picture on a 32-bit surface is scaled from its colour indices, and only the parts that changed since
// the last picture are redrawn and sent to the display.
void SurfacePresenter::Show(const MonitorState& state) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const PictureRect fit = FitPicture(surface->w, surface->h);
  if (fit.w <= 0 || fit.h <= 0) return;
  const Uint32 format = surface->format->format;
  const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  const bool whole =
      redraw_all_ || surface != last_surface_ || surface->w != last_w_ || surface->h != last_h_;
  if (whole) scaler_.Invalidate();
  changed_.clear();
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                             static_cast<size_t>(fit.y) * surface->pitch +
                                             static_cast<size_t>(fit.x) * 4);
  if (direct && state.mode == kModeGraphics) {
    PaletteToArgb(state.palette, colours_);
    scaler_.ScaleIndexed(state.pixels, colours_, origin, surface->pitch / 4, fit.w, fit.h, changed_);
  } else if (direct) {
    int src_w = 0, src_h = 0;
    RenderMonitorImage(state, argb_, src_w, src_h);
    scaler_.Scale(argb_.data(), src_w, src_h, origin, surface->pitch / 4, fit.w, fit.h);
    changed_.push_back(PictureRect{0, 0, fit.w, fit.h});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!direct) {
    // An unusual surface format: scale into a buffer of our own and let SDL convert it.
    int src_w = 0, src_h = 0;
    RenderMonitorImage(state, argb_, src_w, src_h);
    scaled_.resize(static_cast<size_t>(fit.w) * fit.h);
    scaler_.Scale(argb_.data(), src_w, src_h, scaled_.data(), fit.w, fit.w, fit.h);
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(scaled_.data(), fit.w, fit.h, 32, fit.w * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
    if (image == nullptr) return;
    SDL_Rect target{fit.x, fit.y, fit.w, fit.h};
    SDL_BlitSurface(image, nullptr, surface, &target);
    SDL_FreeSurface(image);
    changed_.push_back(PictureRect{0, 0, fit.w, fit.h});
  }
  if (whole) {
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bars[4] = {{0, 0, surface->w, fit.y},
                              {0, fit.y + fit.h, surface->w, surface->h - fit.y - fit.h},
                              {0, fit.y, fit.x, fit.h},
                              {fit.x + fit.w, fit.y, surface->w - fit.x - fit.w, fit.h}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
    }
    SDL_UpdateWindowSurface(window_);
    redraw_all_ = false;
    last_surface_ = surface;
    last_w_ = surface->w;
    last_h_ = surface->h;
  } else if (!changed_.empty()) {
    rects_.clear();
    for (const PictureRect& r : changed_) rects_.push_back(SDL_Rect{fit.x + r.x, fit.y + r.y, r.w, r.h});
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  } else {
    return;  // the same picture: nothing to send
  }
  ++shown_;
}
