// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bios_keys.h"
#include "platform/display.h"
#include "platform/files.h"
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
// The end of the run: the page gets the exit code and the intro stays suspended for good.
EM_ASYNC_JS(void, web_end, (int code), { await Module.introHost.end(code); });

constexpr int kInputNone = -1;
constexpr int kInputBreak = -2;

// 0xAARRGGBB pixels as the canvas takes them: red, green, blue, alpha bytes (the one conversion), kept
// as 32-bit words. The scaler mixes each byte on its own, so it works the same on either order.
void ToCanvasWords(const uint32_t* argb, size_t count, uint32_t* out) {
  static std::vector<uint8_t> bytes;
  bytes.resize(count * 4);
  ArgbToBytes(argb, count, PixelBytes::kRgba, bytes.data());
  std::memcpy(out, bytes.data(), bytes.size());
}

void FillBlack(uint32_t* store, int pitch, int x, int y, int w, int h) {
  for (int row = y; row < y + h; ++row) {
    std::fill_n(store + static_cast<size_t>(row) * pitch + x, std::max(w, 0), 0xFF000000u);
  }
}

}  // namespace

// Rounded, not cut: after a wait the clock is that wait's deadline, handed over in milliseconds, and
// must read back as the very nanosecond the intro waited for (else it would wait for it again).
int64_t WebHost::NowNs() { return std::llround(web_now_ms() * 1e6); }

void WebHost::WaitUntilNs(int64_t t_ns) {
  const int64_t refresh = RetraceIndexAt(std::max<int64_t>(t_ns, 0));
  if (refresh != latch_.LatchedRefresh()) Latch(refresh);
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

// The run ends here rather than by unwinding to the entry point: the page's module is built without
// C++ exception catching (smaller), and each run has a module of its own, so nothing is left to unwind.
void WebHost::OnExit(int code) {
  CloseAllFiles();
  LatchNow();
  web_end(code);
}

void WebHost::LatchNow() { Latch(RetraceIndexAt(std::max<int64_t>(NowNs(), 0))); }

// The page's one thread both latches and draws: the drawing is done with what it took.
void WebHost::Latch(int64_t refresh) { latch_.Latch(refresh, true); }

void WebHost::Draw(int width, int height, bool whole) {
  const MonitorState* taken = latch_.Take();
  if (taken != nullptr) {
    drawn_ = *taken;
    drawn_frames_ = latch_.TakenFrames();
    anything_drawn_ = true;
  }
  if (!anything_drawn_ || width <= 0 || height <= 0) return;
  const bool cursor_lit = CursorLitAt(RetraceIndexAt(std::max<int64_t>(NowNs(), 0)));
  const bool blinked = drawn_.mode == kModeText && cursor_lit != drawn_cursor_lit_;
  if (width != store_w_ || height != store_h_) {
    store_w_ = width;
    store_h_ = height;
    store_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    whole = true;
  }
  if (taken == nullptr && !blinked && !whole) return;
  if (whole) scaler_.Invalidate();
  drawn_.cursor_lit = cursor_lit;
  drawn_cursor_lit_ = cursor_lit;

  const PictureRect fit = FitPicture(width, height);
  uint32_t* origin = store_.data() + static_cast<size_t>(fit.y) * width + fit.x;
  changed_.clear();
  if (drawn_.mode == kModeGraphics) {
    uint32_t argb[kPaletteEntries];
    uint32_t colours[kPaletteEntries];
    PaletteToArgb(drawn_.palette, argb);
    ToCanvasWords(argb, kPaletteEntries, colours);
    scaler_.ScaleIndexed(drawn_.pixels, colours, origin, width, fit.w, fit.h, changed_);
  } else {
    int src_w = 0;
    int src_h = 0;
    RenderMonitorImage(drawn_, text_, src_w, src_h);
    ToCanvasWords(text_.data(), text_.size(), text_.data());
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
  web_put_picture(store_.data(), width, height, put.x, put.y, put.w, put.h, drawn_frames_);
}

WebHost& TheWebHost() {
  static WebHost host;
  return host;
}

// The page's animation frames: the canvas's backing store size in device pixels.
extern "C" EMSCRIPTEN_KEEPALIVE void web_draw(int width, int height, int whole) {
  TheWebHost().Draw(width, height, whole != 0);
}

// What a key going down on the page means, by its HID usage (KeyboardEvent.code's key) and the modifier
// bits of platform/bios_keys.h: the KeyAction's number | character code << 8 | scan code << 16. The page
// queues keys and the break itself (a queue as bounded as the BIOS's) and acts on the hotkeys.
extern "C" EMSCRIPTEN_KEEPALIVE int web_key_press(int usage, int modifiers, int repeat) {
  const KeyPress press =
      TranslateKeyPress(static_cast<uint16_t>(usage), static_cast<uint8_t>(modifiers), repeat != 0);
  return static_cast<int>(press.action) | press.ch << 8 | press.scan << 16;
}
