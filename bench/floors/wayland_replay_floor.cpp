// SPDX-License-Identifier: GPL-3.0-or-later
// The window's floor on Wayland: plain libwayland-client, an xdg-shell toplevel and two wl_shm
// buffers, sharing no code with the intro. It replays frames the intro recorded (`introtool record
// --frames`: 320x200 PNG files of palette indices) at 70.086 Hz, sleeping to absolute deadlines, scaled
// by bench/floors/scale_floors.h (nearest neighbour, or the same exact blends as the window) into the
// next free buffer, each buffer with a scaler of its own (so that each redraws only what changed since
// it was last sent); it damages the rows drawn and sends the next picture only after the compositor's
// frame callback for the last.
//
//   wayland_replay_floor FRAMES_DIR WIDTHxHEIGHT SECONDS nearest|blend
//
// The surface is WIDTHxHEIGHT (as big as the intro's window on a kiosk output of that size), the picture
// at 4:3 in it; the compositor is $WAYLAND_DISPLAY's.
#include <png.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scale_floors.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Loads the whole recording into memory first, then opens the window and runs one loop that ticks
// at a fixed rate. Each tick sleeps, handles the compositor's events through Pump, and draws only
// if the last frame callback has come and a buffer is free; otherwise the tick is dropped. The
// listener callbacks do no drawing: they set flags in Floor and Buffer, which the loop reads after
// Pump returns. Binding the globals, the first bare commit and the first configure must come
// before a buffer is attached.
constexpr double kRefreshHz = 70.086;
constexpr int kPictureBytes = floors::kSourceWidth * floors::kSourceHeight;

struct Frame {
  std::vector<uint8_t> indices;  // kPictureBytes
  uint32_t colours[256] = {};    // 0xFFRRGGBB
};

// A 320x200 8-bit palette PNG: its indices and colours; false when the file is not one.
bool ReadFrame(const std::string& path, Frame& frame) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // libpng reports an error by jumping back here with a nonzero value, which skips the block and
  // reaches the clean-up with ok still false. It has to be set before the first read call that can
  // fail.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_image_width(png, info) == floors::kSourceWidth &&
        png_get_image_height(png, info) == floors::kSourceHeight &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
        png_get_PLTE(png, info, &palette, &entries) != 0) {
      // A palette may hold fewer than 256 entries; the colours past its end keep the value they
      // had. Red 0x12, green 0x34, blue 0x56 becomes 0xFF123456.
      for (int i = 0; i < entries && i < 256; ++i) {
        frame.colours[i] =
            0xFF000000u | uint32_t{palette[i].red} << 16 | uint32_t{palette[i].green} << 8 | palette[i].blue;
      }
      frame.indices.resize(kPictureBytes);
      // libpng writes through one pointer per row; these all point into the single indices block,
      // so the rows end up contiguous, as ScaleFloor::Show expects.
      std::vector<png_bytep> rows(floors::kSourceHeight);
      for (int y = 0; y < floors::kSourceHeight; ++y)
        rows[static_cast<size_t>(y)] = &frame.indices[static_cast<size_t>(y) * floors::kSourceWidth];
      png_read_image(png, rows.data());
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

// Nanoseconds on the monotonic clock, the same clock SleepUntil waits on, so sums of the two are
// valid deadlines and changes to the wall clock do not disturb them.
int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntil(int64_t deadline) {
  const timespec ts{static_cast<time_t>(deadline / 1'000'000'000),
                    static_cast<long>(deadline % 1'000'000'000)};
  // A signal ends the sleep early with a nonzero result. Since the deadline is absolute, sleeping
  // again adds no delay, and a deadline already past returns at once.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

// One of the two pictures in shared memory. busy is set when the buffer is committed and cleared
// by Released; in between the compositor may still be reading the pixels, so they must not be
// written. The listener keeps a pointer to this struct, so it must stay at its address.
struct Buffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
  bool busy = false;
  std::unique_ptr<floors::ScaleFloor> scaler;  // knows what this buffer shows
};

// What the callbacks tell the main loop. A non-null frame means a committed picture still waits
// for its frame callback.
struct Floor {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  wl_callback* frame = nullptr;
  bool configured = false;
  bool closed = false;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* floor = static_cast<Floor*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    // Version 4 is needed because surfaces inherit it from the compositor object, and
    // wl_surface_damage_buffer exists from that version on.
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

// A compositor may treat a client that leaves pings unanswered as hung.
void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBase = {Ping};

void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  // The configure has to be acknowledged before the commit that attaches the first buffer.
  xdg_surface_ack_configure(surface, serial);
  static_cast<Floor*>(data)->configured = true;
}
const xdg_surface_listener kXdgSurface = {SurfaceConfigure};

// The suggested size is ignored: the surface keeps the size given on the command line.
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
  // Clearing the pointer is what lets the loop draw again.
  if (floor->frame == callback) floor->frame = nullptr;
}
const wl_callback_listener kFrame = {FrameDone};

// Reads what the compositor sent, waiting at most timeout_ms.
bool Pump(wl_display* display, int timeout_ms) {
  while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
  // Requests are sent before waiting, or the compositor could be waiting for them while this side
  // waits for its answer.
  wl_display_flush(display);
  pollfd fd{wl_display_get_fd(display), POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) > 0 && (fd.revents & POLLIN) != 0) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 0, h = 0;
  if (argc != 5 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < 64 || h < 48 ||
      (std::strcmp(argv[4], "nearest") != 0 && std::strcmp(argv[4], "blend") != 0)) {
    std::fprintf(stderr, "usage: wayland_replay_floor FRAMES_DIR WIDTHxHEIGHT SECONDS nearest|blend\n");
    return 2;
  }
  const bool blend = std::strcmp(argv[4], "blend") == 0;
  const double seconds = std::atof(argv[3]);
  std::vector<Frame> frames;
  // Numbering starts at 1 and the first unreadable file ends the recording, so a gap hides the
  // frames after it.
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", n);
    Frame frame;
    if (!ReadFrame(argv[1] + std::string(name), frame)) break;
    frames.push_back(std::move(frame));
  }
  if (frames.empty()) {
    std::fprintf(stderr, "wayland_replay_floor: no frames in %s\n", argv[1]);
    return 1;
  }

  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wayland_replay_floor: no Wayland compositor\n");
    return 1;
  }
  Floor floor;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &floor);
  // The globals are announced as events; the round trip returns once Global has seen them, so the
  // check below can rely on its results.
  wl_display_roundtrip(display);
  if (floor.compositor == nullptr || floor.shm == nullptr || floor.wm_base == nullptr) {
    std::fprintf(stderr, "wayland_replay_floor: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  xdg_wm_base_add_listener(floor.wm_base, &kWmBase, &floor);
  wl_surface* surface = wl_compositor_create_surface(floor.compositor);
  xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(floor.wm_base, surface);
  xdg_surface_add_listener(shell_surface, &kXdgSurface, &floor);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
  xdg_toplevel_add_listener(toplevel, &kToplevel, &floor);
  xdg_toplevel_set_title(toplevel, "wayland_replay_floor");
  // A commit with no buffer asks for the first configure. Attaching a buffer before that arrives
  // is a protocol error.
  wl_surface_commit(surface);
  while (!floor.configured)
    if (!Pump(display, 1000)) return 1;

  // Both buffers lie one after the other in a single mapping. At 1920x1080 the stride is 7680
  // bytes, each buffer 8294400, and the second starts at that offset.
  const size_t stride = static_cast<size_t>(w) * 4, size = stride * static_cast<size_t>(h);
  std::array<Buffer, 2> buffers;
  const int memory_fd = memfd_create("wayland-replay-floor", MFD_CLOEXEC);
  if (memory_fd < 0 || ftruncate(memory_fd, static_cast<off_t>(size * buffers.size())) != 0) return 1;
  void* memory = mmap(nullptr, size * buffers.size(), PROT_READ | PROT_WRITE, MAP_SHARED, memory_fd, 0);
  if (memory == MAP_FAILED) return 1;
  wl_shm_pool* pool = wl_shm_create_pool(floor.shm, memory_fd, static_cast<int32_t>(size * buffers.size()));
  for (size_t i = 0; i < buffers.size(); ++i) {
    buffers[i].buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(size * i), w, h,
                                                  static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffers[i].buffer, &kBufferListener, &buffers[i]);
    buffers[i].pixels = reinterpret_cast<uint32_t*>(static_cast<char*>(memory) + size * i);
  }
  // The buffers keep the pool's memory alive, and the mapping outlives its descriptor, so both
  // handles can go now.
  wl_shm_pool_destroy(pool);
  close(memory_fd);

  // The picture at 4:3, centred; the bars stay black.
  const int fit_h = std::min(h, w * 3 / 4), fit_w = fit_h * 4 / 3;
  const int fit_x = (w - fit_w) / 2, fit_y = (h - fit_h) / 2;
  std::memset(memory, 0, size * buffers.size());
  for (Buffer& b : buffers) b.scaler = std::make_unique<floors::ScaleFloor>(fit_w, fit_h, blend);
  bool first = true;  // the whole surface is damaged once

  const int64_t start = Now();
  const double period_ns = 1e9 / kRefreshHz;
  for (int64_t n = 0; !floor.closed; ++n) {
    // Computed from n rather than added up, so rounding does not accumulate. The period is about
    // 14.268 ms; with SECONDS 1, tick 70 falls at about 998.8 ms and still runs, and tick 71 ends
    // the loop.
    const int64_t due = start + static_cast<int64_t>(static_cast<double>(n) * period_ns);
    if (due - start > static_cast<int64_t>(seconds * 1e9)) break;
    SleepUntil(due);
    // A zero timeout only collects what has already arrived, so frame and busy are current for the
    // tests below without delaying the tick.
    if (!Pump(display, 0)) return 1;
    if (floor.frame != nullptr) continue;  // the last picture is not on the screen yet
    Buffer* b = buffers[0].busy ? &buffers[1] : &buffers[0];
    if (b->busy) continue;
    // The index follows the tick count, skipped ticks included, so a slow compositor loses frames
    // instead of slowing the replay. After the recording ends its last frame is repeated.
    const Frame& frame =
        frames[static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(frames.size()) - 1))];
    uint32_t* origin = b->pixels + static_cast<size_t>(fit_y) * static_cast<size_t>(w) + fit_x;
    // The pitch is the surface width, not fit_w, because the picture's rows lie inside the wider
    // buffer.
    b->scaler->Show(frame.indices.data(), frame.colours, origin, w);
    int damaged = 0;
    if (first) {
      wl_surface_damage_buffer(surface, 0, 0, w, h);
      first = false;
      ++damaged;
    } else {
      // The rows drawn, as runs of consecutive rows.
      for (int y = 0; y < fit_h;) {
        // Show leaves both bounds at 0 for a row it did not touch, so an empty range means nothing
        // was drawn.
        if (b->scaler->drawn_hi[static_cast<size_t>(y)] <= b->scaler->drawn_lo[static_cast<size_t>(y)]) {
          ++y;
          continue;
        }
        int lo = fit_w, hi = 0, end = y;
        for (; end < fit_h &&
               b->scaler->drawn_hi[static_cast<size_t>(end)] > b->scaler->drawn_lo[static_cast<size_t>(end)];
             ++end) {
          lo = std::min(lo, b->scaler->drawn_lo[static_cast<size_t>(end)]);
          hi = std::max(hi, b->scaler->drawn_hi[static_cast<size_t>(end)]);
        }
        // Rows 10 to 12 drawn give y 10 and end 13, a rectangle 3 rows high spanning the widest
        // columns among them. The offsets turn picture coordinates into buffer ones.
        wl_surface_damage_buffer(surface, fit_x + lo, fit_y + y, hi - lo, end - y);
        ++damaged;
        y = end;
      }
    }
    // With nothing drawn there is no commit, so the buffer stays free and no callback is awaited.
    if (damaged == 0) continue;
    wl_surface_attach(surface, b->buffer, 0, 0);
    b->busy = true;
    // The callback request belongs to the next commit, so it has to precede it.
    floor.frame = wl_surface_frame(surface);
    wl_callback_add_listener(floor.frame, &kFrame, &floor);
    wl_surface_commit(surface);
    // Without this the requests would stay in the client's queue until the next tick's Pump.
    wl_display_flush(display);
  }
  // The role objects go before the surface they were made from: toplevel, then xdg_surface, then
  // wl_surface.
  xdg_toplevel_destroy(toplevel);
  xdg_surface_destroy(shell_surface);
  wl_surface_destroy(surface);
  wl_display_disconnect(display);
  return 0;
}
