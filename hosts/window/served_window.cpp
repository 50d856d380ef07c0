// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/window/served_window.h"

#include <algorithm>

#include "platform/display.h"
#include "platform/keyboard.h"

bool ServedWindow::Visible() {
  if (hidden_ || minimised_ || Covered()) {
    was_visible_ = false;
    return false;
  }
  if (!was_visible_) {
    // Shown again: the latest state, drawn whole.
    was_visible_ = true;
    Redraw();
  }
  return true;
}

void ServedWindow::PutOnShow(const MonitorState* taken) {
  state_ = taken;
  if (state_->mode != kModeGraphics) {
    const bool lit = text_state_.cursor_lit;
    text_state_ = *state_;
    text_state_.cursor_lit = lit;
  }
  dirty_ = true;
}

int64_t ServedWindow::NextBlinkNs(int64_t now_ns) const {
  if (state_ == nullptr || state_->mode == kModeGraphics || hidden_ || minimised_ || Covered()) return -1;
  const int64_t refresh = RetraceIndexAt(std::max<int64_t>(now_ns, 0));
  return RetraceStartNs((refresh / kCursorBlinkRefreshes + 1) * kCursorBlinkRefreshes);
}

void ServedWindow::ShowIfChanged() {
  if (state_ == nullptr) return;
  if (state_->mode != kModeGraphics) {
    const bool lit = CursorLitAt(RetraceIndexAt(std::max<int64_t>(host_.NowNs(), 0)));
    if (lit != text_state_.cursor_lit) dirty_ = true;
    text_state_.cursor_lit = lit;
  }
  if (!dirty_) return;
  dirty_ = false;
  Present(state_->mode == kModeGraphics ? *state_ : text_state_);
  stats_.PictureShown();
  if (!first_shown_) {
    first_shown_ = true;
    FirstPictureShown();
  }
}

void ServedWindow::ServeUntil(int64_t until_ns, bool until_key) {
  // What the intro latched as its wait began is what the adapter shows from now on: shown at once, so
  // that the frame loop's one wake-up per refresh ends its wait and nothing else.
  if (const MonitorState* taken = host_.TakeLatched()) PutOnShow(taken);
  for (;;) {
    if (Visible()) ShowIfChanged();
    const int64_t now = host_.NowNs();
    if (now >= until_ns || (until_key && KeyWaiting())) return;
    int64_t wake = until_ns;
    if (const int64_t blink = NextBlinkNs(now); blink >= 0) wake = std::min(wake, blink);
    HandleEvents(wake - now);
  }
}

void ServedWindow::ServeNow() {
  HandleWaiting();
  if (Visible()) ShowIfChanged();
}
