// SPDX-License-Identifier: GPL-3.0-or-later
// The window on X11, beyond SDL: the picture presented through a shared-memory image, and the lost
// connection to the display. SDL's own window surface waits for a round trip to the server after every
// picture (XSync); here the changed rectangles are sent and flushed, and the image is written again only
// once the server has read it, which it tells by the completion event that ends each put.
#include <SDL_syswm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "hosts/x11/x11_display_server.h"
#include "hosts/x11/x11_shm_image.h"
#include "hosts/x11/xlib_api.h"
#include "monitor/monitor_painter.h"

namespace {

class X11ShmPresenter final : public Presenter {
 public:
  X11ShmPresenter(SDL_Window* sdl_window, Display* display, Window window, Visual* visual, int depth)
      : sdl_window_(sdl_window), display_(display), window_(window), visual_(visual), depth_(depth) {
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    completion_type_ = XShmGetEventBase(display_) + ShmCompletion;
  }
  ~X11ShmPresenter() override {
    ReleaseImage();
    XFreeGC(display_, gc_);
  }
  X11ShmPresenter(const X11ShmPresenter&) = delete;
  X11ShmPresenter& operator=(const X11ShmPresenter&) = delete;

  // Whether an image can be had at all (checked once, at the window's size).
  bool Ready() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(sdl_window_, &w, &h);
    return EnsureImage(w, h);
  }

  void Show(const MonitorState& state) override {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(sdl_window_, &w, &h);
    if (!EnsureImage(w, h)) return;
    WaitUntilRead();
    changed_.clear();
    if (ten_bit_) {
      // Painted as 8-bit channels, then each changed rectangle widened into the image's 10-bit ones.
      painter_.Paint(state, Canvas{painted_.data(), w, w, h}, changed_);
      for (const PictureRect& r : changed_) WidenToTenBits(r);
    } else {
      painter_.Paint(state,
                     Canvas{reinterpret_cast<uint32_t*>(image_->data), image_->bytes_per_line / 4, w, h},
                     changed_);
    }
    if (changed_.empty()) return;
    for (size_t i = 0; i < changed_.size(); ++i) {
      const PictureRect& r = changed_[i];
      // Only the last put asks for a completion event: the server does the puts in order.
      const bool last = i + 1 == changed_.size();
      if (last) last_put_ = NextRequest(display_);
      XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                   static_cast<unsigned>(r.h), last ? True : False);
    }
    XFlush(display_);
    ++shown_;
  }

  void Invalidate() override { painter_.Invalidate(); }
  const char* Name() const override {
    return ten_bit_ ? "X11 shared memory (10-bit channels)" : "X11 shared memory";
  }

  bool WantsSystemEvents() const override { return true; }
  void SystemEvent(const SDL_SysWMmsg& message) override {
    if (message.subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message.msg.x11.event;
    if (event.type == VisibilityNotify && event.xvisibility.window == window_) {
      covered_ = event.xvisibility.state == VisibilityFullyObscured;
    }
  }
  bool Covered() const override { return covered_; }
  bool AwaitingDisplay() const override {
    return last_put_ != 0 && LastKnownRequestProcessed(display_) < last_put_;
  }
  void ReadAcknowledgements() override {
    if (AwaitingDisplay()) XEventsQueued(display_, QueuedAfterReading);
    DropCompletions();
  }

 private:
  // The server reads the image after the put requests reach it: before drawing into it again, the last
  // put must have been processed (known from the completion event, read by SDL's event pumping).
  void WaitUntilRead() {
    // Its completion event is usually on the connection by now: read what is there, without waiting.
    if (AwaitingDisplay()) XEventsQueued(display_, QueuedAfterReading);
    if (AwaitingDisplay()) XSync(display_, False);
    last_put_ = 0;
    DropCompletions();
  }

  // The completion events are for us alone: taken out of the queue (from its head, where they are unless
  // input came first, and without reading the connection again), they cost SDL no event pumping.
  void DropCompletions() {
    XEvent event;
    while (XEventsQueued(display_, QueuedAlready) > 0) {
      XPeekEvent(display_, &event);
      if (event.type != completion_type_) break;
      XNextEvent(display_, &event);
    }
  }

  // 0x00RRGGBB in the painted picture to 10-bit channels in the image, each 8-bit value v as
  // v * 4 + v / 64 (its top two bits repeated below it: 0 stays 0, 255 becomes 1023), in masks and
  // shifts alone.
  void WidenToTenBits(const PictureRect& r) {
    const size_t stride = static_cast<size_t>(image_->bytes_per_line / 4);
    for (int y = r.y; y < r.y + r.h; ++y) {
      const uint32_t* __restrict from =
          painted_.data() + static_cast<size_t>(y) * static_cast<size_t>(image_w_) + r.x;
      uint32_t* __restrict to =
          reinterpret_cast<uint32_t*>(image_->data) + static_cast<size_t>(y) * stride + r.x;
      for (int x = 0; x < r.w; ++x) {
        const uint32_t p = from[x];
        to[x] = ((p & 0xFF0000) << 6) | ((p & 0xC00000) >> 2) | ((p & 0xFF00) << 4) | ((p & 0xC000) >> 4) |
                ((p & 0xFF) << 2) | ((p & 0xC0) >> 6);
      }
    }
  }

  bool EnsureImage(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    if (image_ != nullptr && w == image_w_ && h == image_h_) return true;
    ReleaseImage();
    if (!CreateShmImage(display_, visual_, depth_, w, h, /*ten_bit_allowed=*/true, shm_image_)) return false;
    // A server that cannot reach our memory (another machine) refuses the attach.
    XSync(display_, False);
    if (!AttachShmImage(display_, shm_image_)) {
      DestroyShmImage(display_, shm_image_);
      return false;
    }
    image_ = shm_image_.image;
    image_w_ = w;
    image_h_ = h;
    ten_bit_ = shm_image_.ten_bit;
    if (ten_bit_) painted_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    painter_.Invalidate();
    return true;
  }

  void ReleaseImage() {
    if (image_ == nullptr) return;
    DestroyShmImage(display_, shm_image_);
    image_ = nullptr;
    last_put_ = 0;
  }

  SDL_Window* sdl_window_;
  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  GC gc_ = nullptr;
  int completion_type_ = 0;
  ShmImage shm_image_;
  XImage* image_ = nullptr;  // shm_image_'s, while there is one
  int image_w_ = 0;
  int image_h_ = 0;
  unsigned long last_put_ = 0;
  bool covered_ = false;
  bool ten_bit_ = false;
  std::vector<uint32_t> painted_;  // with 10-bit channels: the painter's own picture, 0x00RRGGBB
  MonitorPainter painter_;
  std::vector<PictureRect> changed_;
};

void (*display_lost)(const char*) = nullptr;

int OnDisplayLost(Display*) {
  const int error = errno;
  // The server closing the connection leaves no error of the system's.
  const char* cause =
      error == 0 || error == EAGAIN ? "the display server closed the connection" : strerror(error);
  if (display_lost != nullptr) display_lost(cause);
  _exit(1);
}

}  // namespace

std::unique_ptr<Presenter> CreateX11ShmPresenter(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  Display* display = info.info.x11.display;
  const Window x_window = info.info.x11.window;
  if (display == nullptr || XShmQueryExtension(display) == False) return nullptr;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, x_window, &attributes) == 0 || attributes.visual == nullptr)
    return nullptr;
  auto presenter =
      std::make_unique<X11ShmPresenter>(window, display, x_window, attributes.visual, attributes.depth);
  if (!presenter->Ready()) return nullptr;
  // Told when the window is wholly covered, so that nothing is drawn or sent while it is.
  XSelectInput(display, x_window, attributes.your_event_mask | VisibilityChangeMask);
  return presenter;
}

void WatchX11Connection(void (*lost)(const char* cause)) {
  display_lost = lost;
  XSetIOErrorHandler(OnDisplayLost);
}
