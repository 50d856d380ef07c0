// SPDX-License-Identifier: GPL-3.0-or-later
// The picture on Wayland through shared memory: each new picture is drawn into a free wl_shm buffer (of
// the window's size in pixels), only where it differs from what that buffer held, and attached to SDL's
// surface for the window with damage on those rectangles alone. Two buffers: the compositor may read one
// while the other is written, and lets go of the older as it takes a new one. One frame callback is
// outstanding at a time (asked for with a commit when none is): while it is, the picture is not yet known to
// be on screen (AwaitingDisplay). The presenter's objects are on an event queue of their own, read here, so
// that SDL's event pumping never sees them.
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "hosts/wayland/wayland_api.h"
#include "hosts/wayland/wayland_display_server.h"
#include "monitor/monitor_painter.h"

namespace {

// How long a picture waits for a buffer the compositor let go of; after that it is left for the next.
constexpr int kDisplayWaitMs = 20;

// A buffer with a painter of its own, which knows what the buffer holds (the picture last drawn into
// it) and so draws into it only what changed since.
struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
  bool busy = false;  // attached, not yet released by the compositor
  MonitorPainter painter;
};

class WaylandShmPresenter final : public Presenter {
 public:
  WaylandShmPresenter(SDL_Window* window, wl_display* display, wl_surface* surface)
      : window_(window), display_(display) {
    queue_ = wl_display_create_queue(display_);
    display_wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display_wrapper_), queue_);
    surface_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface_), queue_);
    registry_ = wl_display_get_registry(display_wrapper_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    wl_display_roundtrip_queue(display_, queue_);
    if (shm_ != nullptr) wl_display_roundtrip_queue(display_, queue_);  // its formats
  }
  ~WaylandShmPresenter() override {
    ReleaseBuffers();
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    wl_registry_destroy(registry_);
    wl_proxy_wrapper_destroy(surface_);
    wl_proxy_wrapper_destroy(display_wrapper_);
    wl_display_flush(display_);
    wl_event_queue_destroy(queue_);
  }
  WaylandShmPresenter(const WaylandShmPresenter&) = delete;
  WaylandShmPresenter& operator=(const WaylandShmPresenter&) = delete;

  bool Ready() {
    if (shm_ == nullptr || !xrgb_) return false;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return EnsureBuffers(w, h);
  }

  void Show(const MonitorState& state) override {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    if (!EnsureBuffers(w, h)) return;
    // A buffer the compositor is done with (it lets go of the last but one as it takes the last).
    WaitFor([this] { return FreeBuffer() != nullptr; });
    ShmBuffer* b = FreeBuffer();
    if (b == nullptr) return;  // the compositor holds both: this picture is left for the next
    changed_.clear();
    b->painter.Paint(state, Canvas{b->pixels, w_, w_, h_}, changed_);
    if (changed_.empty()) return;
    wl_surface_attach(surface_, b->buffer, 0, 0);
    // Damage on what this buffer's painter drew: what changed since this buffer was last sent, which
    // holds all that differs from the picture the compositor has now.
    const bool by_buffer = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= 4;
    for (const PictureRect& r : changed_) {
      if (by_buffer) {
        wl_surface_damage_buffer(surface_, r.x, r.y, r.w, r.h);
      } else {
        wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);  // surface units: all of it
        break;
      }
    }
    b->busy = true;
    if (frame_ == nullptr) {
      frame_ = wl_surface_frame(surface_);
      wl_callback_add_listener(frame_, &kFrameListener, this);
    }
    wl_surface_commit(surface_);
    wl_display_flush(display_);
    ++shown_;
  }

  void Invalidate() override {
    for (ShmBuffer& b : buffers_) b.painter.Invalidate();
  }
  const char* Name() const override { return "Wayland shared memory"; }
  bool AwaitingDisplay() const override { return frame_ != nullptr; }
  void ReadAcknowledgements() override {
    // What the compositor sent so far, read without waiting (SDL's events go to SDL's queue).
    if (frame_ != nullptr && wl_display_prepare_read_queue(display_, queue_) == 0) {
      pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
      if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0) {
        wl_display_read_events(display_);
      } else {
        wl_display_cancel_read(display_);
      }
    }
    wl_display_dispatch_queue_pending(display_, queue_);
  }

 private:
  ShmBuffer* FreeBuffer() {
    for (ShmBuffer& b : buffers_) {
      if (b.buffer != nullptr && !b.busy) return &b;
    }
    return nullptr;
  }

  // Reads the presenter's events until done() or the wait is over.
  template <typename Done>
  void WaitFor(Done done) {
    wl_display_dispatch_queue_pending(display_, queue_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayWaitMs);
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      while (wl_display_prepare_read_queue(display_, queue_) != 0)
        wl_display_dispatch_queue_pending(display_, queue_);
      if (done()) {
        wl_display_cancel_read(display_);
        return;
      }
      wl_display_flush(display_);
      pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) > 0 && (fd.revents & POLLIN) != 0) {
        if (wl_display_read_events(display_) < 0) return;
      } else {
        wl_display_cancel_read(display_);
      }
      if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return;
    }
  }

  bool EnsureBuffers(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    if (buffers_[0].buffer != nullptr && w == w_ && h == h_) return true;
    ReleaseBuffers();
    const size_t stride = static_cast<size_t>(w) * 4;
    const size_t size = stride * static_cast<size_t>(h);
    const int fd = memfd_create("intro-picture", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(size * buffers_.size())) != 0) {
      close(fd);
      return false;
    }
    void* memory = mmap(nullptr, size * buffers_.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
      close(fd);
      return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(size * buffers_.size()));
    close(fd);
    memory_ = memory;
    memory_size_ = size * buffers_.size();
    for (size_t i = 0; i < buffers_.size(); ++i) {
      ShmBuffer& b = buffers_[i];
      b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(size * i), w, h,
                                           static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
      wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
      b.pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(memory) + size * i);
      b.busy = false;
      b.painter.Invalidate();
    }
    wl_shm_pool_destroy(pool);
    w_ = w;
    h_ = h;
    return true;
  }

  void ReleaseBuffers() {
    for (ShmBuffer& b : buffers_) {
      if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
      b.buffer = nullptr;
      b.pixels = nullptr;
      b.busy = false;
    }
    if (memory_ != nullptr) munmap(memory_, memory_size_);
    memory_ = nullptr;
    memory_size_ = 0;
  }

  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* self = static_cast<WaylandShmPresenter*>(data);
    if (std::strcmp(interface, "wl_shm") == 0 && self->shm_ == nullptr) {
      self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
      wl_shm_add_listener(self->shm_, &kShmListener, self);
    }
  }
  static void GlobalRemove(void*, wl_registry*, uint32_t) {}
  static void Format(void* data, wl_shm*, uint32_t format) {
    if (format == WL_SHM_FORMAT_XRGB8888) static_cast<WaylandShmPresenter*>(data)->xrgb_ = true;
  }
  static void Released(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }
  static void FrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<WaylandShmPresenter*>(data);
    wl_callback_destroy(callback);
    if (self->frame_ == callback) self->frame_ = nullptr;
  }

  static constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};
  static constexpr wl_shm_listener kShmListener = {Format};
  static constexpr wl_buffer_listener kBufferListener = {Released};
  static constexpr wl_callback_listener kFrameListener = {FrameDone};

  SDL_Window* window_;
  wl_display* display_;
  wl_event_queue* queue_ = nullptr;
  wl_display* display_wrapper_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  bool xrgb_ = false;
  wl_callback* frame_ = nullptr;
  std::array<ShmBuffer, 2> buffers_{};
  void* memory_ = nullptr;
  size_t memory_size_ = 0;
  int w_ = 0;
  int h_ = 0;
  std::vector<PictureRect> changed_;
};

}  // namespace

std::unique_ptr<Presenter> CreateWaylandShmPresenter(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
    return nullptr;
  if (info.info.wl.display == nullptr || info.info.wl.surface == nullptr) return nullptr;
  auto presenter = std::make_unique<WaylandShmPresenter>(window, info.info.wl.display, info.info.wl.surface);
  if (!presenter->Ready()) return nullptr;
  return presenter;
}
