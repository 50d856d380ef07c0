#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/bios_keys.h"
#include "platform/display.h"
#include "platform/keyboard.h"

namespace {

// The page side (intro_host.js), as Module.introHost.
EM_JS(double, web_now_ms, (), { return Module.introHost.now(); });
EM_ASYNC_JS(void, web_wait_until_ms, (double deadline_ms),
            { await Module.introHost.waitUntil(deadline_ms); });
EM_ASYNC_JS(void, web_wait_for_key, (), { await Module.introHost.waitForKey(); });
EM_JS(int, web_next_input, (), { return Module.introHost.nextInput(); });
EM_JS(void, web_put_picture, (const uint32_t* rgba, int width, int height, uint32_t frames),
      { Module.introHost.putPicture(rgba, width, height, frames); });
EM_JS(void, web_text, (const char* text, size_t length, int line_break),
      { Module.introHost.addText(UTF8ToString(text, length), line_break); });

constexpr int kInputNone = -1;
constexpr int kInputBreak = -2;

}  // namespace

int64_t WebHost::NowNs() { return static_cast<int64_t>(web_now_ms() * 1e6); }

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

void WebHost::OnVideoMode(uint8_t) { LatchNow(); }

void WebHost::OnText(int, std::string_view text, bool line_break) {
  web_text(text.data(), text.size(), line_break ? 1 : 0);
}

void WebHost::LatchNow() { Latch(RetraceIndexAt(std::max<int64_t>(NowNs(), 0))); }

// The page's one thread both latches and draws: the drawing is done with what it took.
void WebHost::Latch(int64_t refresh) { latch_.Latch(refresh, true); }

void WebHost::Draw() {
  const MonitorState* taken = latch_.Take();
  if (taken != nullptr) {
    drawn_ = *taken;
    drawn_frames_ = latch_.TakenFrames();
    anything_drawn_ = true;
  }
  if (!anything_drawn_) return;
  const bool cursor_lit = CursorLitAt(RetraceIndexAt(std::max<int64_t>(NowNs(), 0)));
  const bool blinked = drawn_.mode == kModeText && cursor_lit != drawn_cursor_lit_;
  if (taken == nullptr && !blinked) return;
  drawn_.cursor_lit = cursor_lit;
  drawn_cursor_lit_ = cursor_lit;
  // The canvas takes red, green, blue, alpha bytes: on this little-endian machine, 0xAABBGGRR words.
  const auto canvas_word = [](uint32_t argb) {
    return 0xFF000000u | (argb & 0x0000FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
  };
  if (drawn_.mode == kModeGraphics) {
    // Straight from the colour indices (as RenderMonitorImage would give them), the bulk of the drawing.
    uint32_t colours[kPaletteEntries];
    PaletteToArgb(drawn_.palette, colours);
    for (uint32_t& colour : colours) colour = canvas_word(colour);
    rgba_.resize(kScreenBytes);
    for (int i = 0; i < kScreenBytes; ++i) rgba_[i] = colours[drawn_.pixels[i]];
    web_put_picture(rgba_.data(), kScreenWidth, kScreenHeight, drawn_frames_);
    return;
  }
  int width = 0;
  int height = 0;
  RenderMonitorImage(drawn_, argb_, width, height);
  rgba_.resize(argb_.size());
  for (size_t i = 0; i < argb_.size(); ++i) rgba_[i] = canvas_word(argb_[i]);
  web_put_picture(rgba_.data(), width, height, drawn_frames_);
}

WebHost& TheWebHost() {
  static WebHost host;
  return host;
}

// The page's animation frames.
extern "C" EMSCRIPTEN_KEEPALIVE void web_draw() { TheWebHost().Draw(); }

// A key going down on the page, by its HID usage (KeyboardEvent.code's key) and the modifier bits of
// platform/bios_keys.h: a key or the break goes into the queue; the return value is what it meant (the
// KeyAction's number), so that the page can act on the hotkeys itself (Alt+Enter: fullscreen).
extern "C" EMSCRIPTEN_KEEPALIVE int web_key_down(int usage, int modifiers, int repeat) {
  const KeyPress press =
      TranslateKeyPress(static_cast<uint16_t>(usage), static_cast<uint8_t>(modifiers), repeat != 0);
  if (press.action == KeyAction::kKey) PostKey(press.ch, press.scan);
  if (press.action == KeyAction::kBreak) PostBreak();
  return static_cast<int>(press.action);
}
