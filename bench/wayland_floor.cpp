// The floor for the window's cost on Wayland: the least a program can do to show recorded 320x200
// frames on a compositor. Plain libwayland-client, an xdg-shell toplevel and two wl_shm buffers; one
// thread replays the frames at 70.086 Hz (sleeping to absolute deadlines), compares each frame with
// the one the next free buffer last showed, scales only the changed rows (nearest neighbour) into it,
// damages those rows, and waits for the compositor's frame callback before sending the next picture.
// It shares no code with the intro.
//
//   wayland_floor FRAMES_FILE WIDTHxHEIGHT SECONDS
//
// FRAMES_FILE holds frames of 320x200 pixels, 3 bytes (R, G, B) each, one after another (ImageMagick:
// `convert frame-*.png rgb:FILE`); they are replayed in a loop. The compositor is $WAYLAND_DISPLAY's.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kW = 320, kH = 200;
constexpr size_t kFrameBytes = size_t{kW} * kH * 3;
constexpr int64_t kRefreshNs = 14'268'270;  // 1 / 70.086 Hz

// Reads the same monotonic clock that SleepUntil sleeps on, so deadlines computed from it can be
// passed there directly and changes to the wall clock don't shift the replay.
int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntil(int64_t deadline) {
  const timespec ts{static_cast<time_t>(deadline / 1'000'000'000),
                    static_cast<long>(deadline % 1'000'000'000)};
  // A signal ends the sleep early with a nonzero result. Repeating the call with the same time
  // doesn't lengthen the wait, because the time is absolute, and a deadline already past returns
  // at once.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

struct Buffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
  // Set just before the buffer is committed and cleared by Released. In between the compositor may
  // be reading the pixels, so the main loop must not draw into them.
  bool busy = false;
  std::vector<uint32_t> shown;  // the 320x200 frame this buffer holds; empty: nothing yet
};

struct Floor {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  // The callback for the last committed picture, null once FrameDone has run. The main loop sends
  // nothing new while it is set.
  wl_callback* frame = nullptr;
  bool configured = false;
  bool closed = false;
};

// Runs for each global the compositor announces, during the roundtrip in main, and binds the three
// the program needs. wl_compositor is bound at version 4 because wl_surface_damage_buffer needs
// that version of the surface.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* floor = static_cast<Floor*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    floor->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    floor->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    floor->wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {Global, GlobalRemove};

// The compositor may treat a client that leaves pings unanswered as hung, so each serial goes
// straight back.
void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBase = {Ping};

// The configure must be acknowledged before the first buffer is committed. main waits for the flag
// set here before it goes on to make and attach buffers.
void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Floor*>(data)->configured = true;
}
const xdg_surface_listener kXdgSurface = {SurfaceConfigure};

// The suggested size is ignored: the picture keeps the size given on the command line.
void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Floor*>(data)->closed = true; }
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                         ToplevelCapabilities};

void Released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {Released};

void FrameDone(void* data, wl_callback* callback, uint32_t) {
  auto* floor = static_cast<Floor*>(data);
  wl_callback_destroy(callback);
  if (floor->frame == callback) floor->frame = nullptr;
}
const wl_callback_listener kFrame = {FrameDone};

// Reads what the compositor sent, waiting at most timeout_ms.
bool Pump(wl_display* display, int timeout_ms) {
  while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
  // Requests still queued here must go out before the wait, or the compositor could have nothing
  // to answer.
  wl_display_flush(display);
  pollfd fd{wl_display_get_fd(display), POLLIN, 0};
  // A successful prepare_read has to be ended by exactly one of read_events or cancel_read, so
  // both outcomes of the poll are covered.
  if (poll(&fd, 1, timeout_ms) > 0 && (fd.revents & POLLIN) != 0) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  // read_events only queues the events; the listeners (Released, FrameDone and the others) run
  // here, on this thread, so their flags need no locking.
  return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 0, h = 0;
  // With the output at least as large as the picture, each picture pixel covers at least one
  // output column and row, which the row filling below relies on.
  if (argc != 4 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < kW || h < kH) {
    std::fprintf(stderr, "usage: wayland_floor FRAMES_FILE WIDTHxHEIGHT SECONDS\n");
    return 2;
  }
  const double seconds = std::atof(argv[3]);
  const int file = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (file < 0 || fstat(file, &st) != 0 || st.st_size < static_cast<off_t>(kFrameBytes)) {
    std::fprintf(stderr, "wayland_floor: %s holds no 320x200 RGB frame\n", argv[1]);
    return 1;
  }
  // Whole frames only: a file of 500,000 bytes gives 2 frames of 192,000 and the rest is left out.
  // The size check above keeps count at 1 or more, so the modulo in the replay loop never divides
  // by zero.
  const size_t count = static_cast<size_t>(st.st_size) / kFrameBytes;
  std::vector<std::vector<uint32_t>> frames(count, std::vector<uint32_t>(size_t{kW} * kH));
  {
    std::vector<uint8_t> rgb(kFrameBytes);
    for (auto& frame : frames) {
      size_t got = 0;
      // read may return fewer bytes than asked for, so it is repeated until the frame is full.
      while (got < rgb.size()) {
        const ssize_t n = read(file, rgb.data() + got, rgb.size() - got);
        if (n <= 0) return 1;
        got += static_cast<size_t>(n);
      }
      // Bytes 0x12, 0x34, 0x56 become 0xFF123456, the layout of the XRGB8888 buffers, so scaling
      // can copy pixels unchanged.
      for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = 0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    close(file);
  }

  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wayland_floor: no Wayland compositor\n");
    return 1;
  }
  Floor floor;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &floor);
  wl_display_roundtrip(display);
  if (floor.compositor == nullptr || floor.shm == nullptr || floor.wm_base == nullptr) {
    std::fprintf(stderr, "wayland_floor: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  xdg_wm_base_add_listener(floor.wm_base, &kWmBase, &floor);
  wl_surface* surface = wl_compositor_create_surface(floor.compositor);
  xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(floor.wm_base, surface);
  xdg_surface_add_listener(shell_surface, &kXdgSurface, &floor);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
  xdg_toplevel_add_listener(toplevel, &kToplevel, &floor);
  xdg_toplevel_set_title(toplevel, "wayland_floor");
  // This commit carries no buffer: it asks for the first configure, which has to arrive before a
  // picture may be attached.
  wl_surface_commit(surface);
  while (!floor.configured)
    if (!Pump(display, 1000)) return 1;

  const size_t stride = static_cast<size_t>(w) * 4, size = stride * static_cast<size_t>(h);
  std::array<Buffer, 2> buffers;
  const int memory_fd = memfd_create("wayland-floor", MFD_CLOEXEC);
  if (memory_fd < 0 || ftruncate(memory_fd, static_cast<off_t>(size * buffers.size())) != 0) return 1;
  void* memory = mmap(nullptr, size * buffers.size(), PROT_READ | PROT_WRITE, MAP_SHARED, memory_fd, 0);
  if (memory == MAP_FAILED) return 1;
  wl_shm_pool* pool = wl_shm_create_pool(floor.shm, memory_fd, static_cast<int32_t>(size * buffers.size()));
  for (size_t i = 0; i < buffers.size(); ++i) {
    buffers[i].buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(size * i), w, h,
                                                  static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    // The listener keeps a pointer to the array element, so the buffers must stay where they are
    // while events can arrive.
    wl_buffer_add_listener(buffers[i].buffer, &kBufferListener, &buffers[i]);
    buffers[i].pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(memory) + size * i);
  }
  // The buffers keep the pool's memory alive on the compositor's side, and the mapping here
  // outlasts the closed descriptor.
  wl_shm_pool_destroy(pool);
  close(memory_fd);

  // Which output column and row each picture pixel's column and row starts at.
  std::vector<int> x0(kW + 1), y0(kH + 1);
  // The extra last entry is w, so column x always spans x0[x] up to x0[x + 1]. At w = 1000, column
  // 7 spans 21 to 25 (4 wide) and column 0 spans 0 to 3.
  for (int x = 0; x <= kW; ++x) x0[x] = x * w / kW;
  for (int y = 0; y <= kH; ++y) y0[y] = y * h / kH;

  const int64_t start = Now();
  const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
  for (int64_t refresh = 0; !floor.closed; ++refresh) {
    // Counted from the start, not from the last wake, so lateness doesn't add up. A refresh
    // skipped by a continue below still advances the count, so its frame is dropped, not shown
    // later.
    const int64_t due = start + refresh * kRefreshNs;
    if (due >= end) break;
    SleepUntil(due);
    if (!Pump(display, 0)) return 1;
    if (floor.frame != nullptr) continue;  // the last picture is not on the screen yet
    Buffer* b = buffers[0].busy ? &buffers[1] : &buffers[0];
    if (b->busy) continue;
    const std::vector<uint32_t>& frame = frames[static_cast<size_t>(refresh) % count];
    int damaged = 0;
    for (int y = 0; y < kH; ++y) {
      const uint32_t* row = frame.data() + y * kW;
      // A buffer that has shown nothing yet gets all its rows drawn.
      if (!b->shown.empty() && std::memcmp(row, b->shown.data() + y * kW, kW * 4) == 0) continue;
      uint32_t* out = b->pixels + static_cast<size_t>(y0[y]) * static_cast<size_t>(w);
      for (int x = 0; x < kW; ++x) std::fill(out + x0[x], out + x0[x + 1], row[x]);
      // The first output row is filled pixel by pixel and the others are copies of it. At h = 500,
      // picture row 1 fills output row 2 and copies it to rows 3 and 4.
      for (int oy = y0[y] + 1; oy < y0[y + 1]; ++oy)
        std::memcpy(b->pixels + static_cast<size_t>(oy) * w, out, stride);
      wl_surface_damage_buffer(surface, 0, y0[y], w, y0[y + 1] - y0[y]);
      ++damaged;
    }
    b->shown = frame;
    if (damaged == 0) continue;
    wl_surface_attach(surface, b->buffer, 0, 0);
    b->busy = true;
    // Requested before the commit, since the callback belongs to the surface state that the commit
    // applies.
    floor.frame = wl_surface_frame(surface);
    wl_callback_add_listener(floor.frame, &kFrame, &floor);
    wl_surface_commit(surface);
    wl_display_flush(display);
  }
  // The role objects go before the surface they were made from, as xdg-shell requires.
  xdg_toplevel_destroy(toplevel);
  xdg_surface_destroy(shell_surface);
  wl_surface_destroy(surface);
  wl_display_disconnect(display);
  return 0;
}
