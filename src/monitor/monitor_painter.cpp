// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/monitor_painter.h"

#include <algorithm>

namespace {

// Paints a state into the fitted rectangle of a canvas and blackens the bars around it. Graphics
// states go to the scaler as colour indices, text states are first rendered to pixels, and both
// leave their rectangles in picture_changed_. A whole repaint adds the bars and remembers the
// canvas for the next comparison.
constexpr uint32_t kBlack = 0xFF000000u;

void Fill(const Canvas& canvas, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  for (int row = y; row < y + h; ++row) {
    uint32_t* out = canvas.pixels + static_cast<size_t>(row) * canvas.pitch + x;
    std::fill(out, out + w, kBlack);
  }
}

}  // namespace

void MonitorPainter::Paint(const MonitorState& state, const Canvas& canvas,
                           std::vector<PictureRect>& changed) {
  const PictureRect fit = FitPicture(canvas.w, canvas.h);
  if (canvas.pixels == nullptr || fit.w <= 0 || fit.h <= 0) return;
  const bool whole = whole_ || !(canvas == last_);
  // Must come before scaling: the scaler would otherwise skip parts it believes are still on the
  // canvas.
  if (whole) scaler_.Invalidate();
  uint32_t* origin = canvas.pixels + static_cast<size_t>(fit.y) * canvas.pitch + fit.x;
  picture_changed_.clear();
  if (state.mode == kModeGraphics) {
    // Straight from the colour indices, only where the picture changed.
    PaletteToArgb(state.palette, colours_);
    scaler_.ScaleIndexed(state.pixels, colours_, origin, canvas.pitch, fit.w, fit.h, picture_changed_);
  } else {
    int src_w = 0, src_h = 0;
    RenderMonitorImage(state, argb_, src_w, src_h);
    scaler_.Scale(argb_.data(), src_w, src_h, origin, canvas.pitch, fit.w, fit.h);
    picture_changed_.push_back(PictureRect{0, 0, fit.w, fit.h});
  }
  if (whole) {
    // Top and bottom bars span the full width, side bars just the picture's height. A bar of zero
    // size is skipped by Fill.
    Fill(canvas, 0, 0, canvas.w, fit.y);
    Fill(canvas, 0, fit.y + fit.h, canvas.w, canvas.h - fit.y - fit.h);
    Fill(canvas, 0, fit.y, fit.x, fit.h);
    Fill(canvas, fit.x + fit.w, fit.y, canvas.w - fit.x - fit.w, fit.h);
    whole_ = false;
    last_ = canvas;
    changed.push_back(PictureRect{0, 0, canvas.w, canvas.h});
    return;
  }
  // The scaler reports relative to the picture's corner, so with fit.x 80 a rectangle at x 10
  // becomes 90.
  for (const PictureRect& r : picture_changed_)
    changed.push_back(PictureRect{fit.x + r.x, fit.y + r.y, r.w, r.h});
}
