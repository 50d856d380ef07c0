#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/display.h"
#include "platform/keyboard.h"

namespace {

// The page side (web_host.js and its pieces), as Module.introHost.
EM_JS(double, web_now_ms, (), { return Module.introHost.now(); });
EM_ASYNC_JS(void, web_wait_until_ms, (double deadline_ms),
            { await Module.introHost.waitUntil(deadline_ms); });
EM_ASYNC_JS(void, web_wait_for_key, (), { await Module.introHost.waitForKey(); });
EM_JS(int, web_next_input, (), { return Module.introHost.nextInput(); });
EM_JS(void, web_put_picture,
      (const uint32_t* rgba, int width, int height, int x, int y, int w, int h, uint32_t frames),
      { Module.introHost.putPicture(rgba, width, height, x, y, w, h, frames); });
EM_JS(void, web_video_mode, (int mode), { Module.introHost.videoMode(mode); });
EM_JS(void, web_text, (const char* text, size_t length, int line_break),
      { Module.introHost.addText(UTF8ToString(text, length), line_break); });

constexpr int kInputNone = -1;
constexpr int kInputBreak = -2;

}  // namespace

int64_t WebHost::NowNs() { return static_cast<int64_t>(web_now_ms() * 1e6); }

void WebHost::WaitUntilNs(int64_t t_ns) {
  const int64_t refresh = RetraceIndexAt(std::max<int64_t>(t_ns, 0));
  if (refresh != latched_refresh_) Latch(refresh);
  if (NowNs() >= t_ns) return;
  web_wait_until_ms(static_cast<double>(t_ns) / 1e6);
}

void WebHost::PumpInput() {
  for (int input = web_next_input(); input != kInputNone; input = web_next_input()) {
    if (input == kInputBreak) {
      PostBreak();
    } else {
      PostKey(static_cast<uint8_t>(input & 0xFF), static_cast<uint8_t>(input >> 8));
    }
  }
}

void WebHost::WaitForKey() {
  LatchNow();
  web_wait_for_key();
}

void WebHost::OnVideoMode(uint8_t mode) {
  LatchNow();
  web_video_mode(mode);
}

void WebHost::OnText(int, std::string_view text, bool line_break) {
  web_text(text.data(), text.size(), line_break ? 1 : 0);
}

void WebHost::LatchNow() { Latch(RetraceIndexAt(std::max<int64_t>(NowNs(), 0))); }

void WebHost::Latch(int64_t refresh) {
  latched_refresh_ = refresh;
  if (latched_generation_ > 0 && AdapterShows(latched_)) return;
  CaptureMonitorState(latched_);
  latched_frames_ = PresentedFrames();
  ++latched_generation_;
}

namespace {

// The canvas takes red, green, blue, alpha bytes: on this little-endian machine, 0xAABBGGRR words. The
// scaler mixes each byte on its own, so it works the same on either order.
uint32_t CanvasWord(uint32_t argb) {
  return 0xFF000000u | (argb & 0x0000FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

void FillBlack(uint32_t* store, int pitch, int x, int y, int w, int h) {
  for (int row = y; row < y + h; ++row) {
    std::fill_n(store + static_cast<size_t>(row) * pitch + x, std::max(w, 0), 0xFF000000u);
  }
}

}  // namespace

void WebHost::Draw(int width, int height, bool whole) {
  if (latched_generation_ == 0 || width <= 0 || height <= 0) return;
  const bool cursor_lit = CursorLitAt(RetraceIndexAt(std::max<int64_t>(NowNs(), 0)));
  const bool blinked = latched_.mode == kModeText && cursor_lit != drawn_cursor_lit_;
  if (width != store_w_ || height != store_h_) {
    store_w_ = width;
    store_h_ = height;
    store_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    whole = true;
  }
  if (latched_generation_ == drawn_generation_ && !blinked && !whole) return;
  if (whole) scaler_.Invalidate();
  drawn_ = latched_;
  drawn_.cursor_lit = cursor_lit;
  drawn_generation_ = latched_generation_;
  drawn_cursor_lit_ = cursor_lit;

  const PictureRect fit = FitPicture(width, height);
  uint32_t* origin = store_.data() + static_cast<size_t>(fit.y) * width + fit.x;
  changed_.clear();
  if (drawn_.mode == kModeGraphics) {
    uint32_t colours[kPaletteEntries];
    PaletteToArgb(drawn_.palette, colours);
    for (uint32_t& colour : colours) colour = CanvasWord(colour);
    scaler_.ScaleIndexed(drawn_.pixels, colours, origin, width, fit.w, fit.h, changed_);
  } else {
    int src_w = 0;
    int src_h = 0;
    RenderMonitorImage(drawn_, text_, src_w, src_h);
    for (uint32_t& pixel : text_) pixel = CanvasWord(pixel);
    scaler_.Scale(text_.data(), src_w, src_h, origin, width, fit.w, fit.h);
    changed_.push_back(PictureRect{0, 0, fit.w, fit.h});
  }
  // One rectangle for the page to copy: around everything that changed.
  PictureRect put{};
  if (whole) {
    FillBlack(store_.data(), width, 0, 0, width, fit.y);
    FillBlack(store_.data(), width, 0, fit.y + fit.h, width, height - fit.y - fit.h);
    FillBlack(store_.data(), width, 0, fit.y, fit.x, fit.h);
    FillBlack(store_.data(), width, fit.x + fit.w, fit.y, width - fit.x - fit.w, fit.h);
    put = PictureRect{0, 0, width, height};
  } else if (!changed_.empty()) {
    int x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (const PictureRect& r : changed_) {
      x0 = std::min(x0, fit.x + r.x);
      y0 = std::min(y0, fit.y + r.y);
      x1 = std::max(x1, fit.x + r.x + r.w);
      y1 = std::max(y1, fit.y + r.y + r.h);
    }
    put = PictureRect{x0, y0, x1 - x0, y1 - y0};
  }
  web_put_picture(store_.data(), width, height, put.x, put.y, put.w, put.h, latched_frames_);
}

WebHost& TheWebHost() {
  static WebHost host;
  return host;
}

// The page's animation frames: the canvas's backing store size in device pixels.
extern "C" EMSCRIPTEN_KEEPALIVE void web_draw(int width, int height, int whole) {
  TheWebHost().Draw(width, height, whole != 0);
}
