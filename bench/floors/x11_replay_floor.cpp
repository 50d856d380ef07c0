// SPDX-License-Identifier: GPL-3.0-or-later
// The window's floor: a plain Xlib + MIT-SHM program that shares no code with the intro. It replays
// frames the intro recorded (`introtool record --frames`: 320x200 PNG files of palette indices) at
// 70.086 Hz, sleeping to absolute deadlines, scaled by bench/floors/scale_floors.h (nearest neighbour,
// or the same exact blends as the window) into one shared-memory image; each picture's changed rows
// go to the server as bands, the last put asking for the completion event that is awaited before the
// image is written again.
//
//   x11_replay_floor FRAMES_DIR WIDTHxHEIGHT SECONDS nearest|blend [DELAY_SECONDS]
//
// The frames are read before the first one is shown, DELAY_SECONDS after the program starts (0 by
// default), so that a caller can start it beside another program and have both show frame 1 at the
// same time. The window opens at 0,0 on $DISPLAY with the picture at 4:3 in it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <png.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scale_floors.h"

namespace {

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
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_image_width(png, info) == floors::kSourceWidth &&
        png_get_image_height(png, info) == floors::kSourceHeight &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
        png_get_PLTE(png, info, &palette, &entries) != 0) {
      for (int i = 0; i < entries && i < 256; ++i) {
        frame.colours[i] =
            0xFF000000u | uint32_t{palette[i].red} << 16 | uint32_t{palette[i].green} << 8 | palette[i].blue;
      }
      frame.indices.resize(kPictureBytes);
      std::vector<png_bytep> rows(floors::kSourceHeight);
      for (int y = 0; y < floors::kSourceHeight; ++y) rows[static_cast<size_t>(y)] = &frame.indices[y * 320];
      png_read_image(png, rows.data());
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntil(int64_t deadline) {
  const timespec ts{static_cast<time_t>(deadline / 1'000'000'000),
                    static_cast<long>(deadline % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

struct Band {
  int x, y, w, h;
};

}  // namespace

int main(int argc, char** argv) {
  const int64_t launched = Now();
  int w = 0, h = 0;
  if (argc < 5 || argc > 6 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < 64 || h < 48 ||
      (std::strcmp(argv[4], "nearest") != 0 && std::strcmp(argv[4], "blend") != 0)) {
    std::fprintf(stderr,
                 "usage: x11_replay_floor FRAMES_DIR WIDTHxHEIGHT SECONDS nearest|blend [DELAY_SECONDS]\n");
    return 2;
  }
  const bool blend = std::strcmp(argv[4], "blend") == 0;
  const double seconds = std::atof(argv[3]);
  const double delay = argc == 6 ? std::atof(argv[5]) : 0.0;

  std::vector<Frame> frames;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", n);
    Frame frame;
    if (!ReadFrame(argv[1] + std::string(name), frame)) break;
    frames.push_back(std::move(frame));
  }
  if (frames.empty()) {
    std::fprintf(stderr, "x11_replay_floor: no frames in %s\n", argv[1]);
    return 1;
  }

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "x11_replay_floor: no X display with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 0, 0, BlackPixel(display, screen));
  XStoreName(display, window, "x11_replay_floor");
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                  &shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  XShmAttach(display, &shm);
  XSync(display, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  const int completion = XShmGetEventBase(display) + ShmCompletion;
  auto* pixels = reinterpret_cast<uint32_t*>(image->data);
  const int pitch = image->bytes_per_line / 4;
  std::memset(pixels, 0, static_cast<size_t>(image->bytes_per_line) * h);

  // The picture at 4:3, centred.
  const int fit_h = std::min(h, w * 3 / 4), fit_w = fit_h * 4 / 3;
  const int fit_x = (w - fit_w) / 2, fit_y = (h - fit_h) / 2;
  floors::ScaleFloor floor(fit_w, fit_h, blend);
  uint32_t* origin = pixels + static_cast<size_t>(fit_y) * pitch + fit_x;
  std::vector<Band> bands;
  bool waiting = false;  // for the last picture's completion event
  bool whole = true;     // the window needs all of the image (mapped, exposed)

  const int64_t start = launched + static_cast<int64_t>(delay * 1e9);
  const double period_ns = 1e9 / kRefreshHz;
  for (int64_t n = 0;; ++n) {
    const int64_t deadline = start + static_cast<int64_t>(static_cast<double>(n) * period_ns);
    if (deadline - start > static_cast<int64_t>(seconds * 1e9)) break;
    SleepUntil(deadline);
    while (XPending(display) > 0 || waiting) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == completion) waiting = false;
      if (event.type == Expose) whole = true;
    }
    const Frame& frame =
        frames[static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(frames.size()) - 1))];
    floor.Show(frame.indices.data(), frame.colours, origin, pitch);
    bands.clear();
    if (whole) {
      bands.push_back({0, 0, w, h});
      whole = false;
    } else {
      // Rows drawn, as bands that swallow gaps of fewer than 8 rows.
      int top = -1, bottom = 0, lo = 0, hi = 0;
      for (int y = 0; y < fit_h; ++y) {
        const int row_lo = floor.drawn_lo[static_cast<size_t>(y)],
                  row_hi = floor.drawn_hi[static_cast<size_t>(y)];
        if (row_hi <= row_lo) continue;
        if (top >= 0 && y - bottom >= 8) {
          bands.push_back({fit_x + lo, fit_y + top, hi - lo, bottom - top});
          top = -1;
        }
        if (top < 0) {
          top = y;
          lo = row_lo;
          hi = row_hi;
        }
        bottom = y + 1;
        lo = std::min(lo, row_lo);
        hi = std::max(hi, row_hi);
      }
      if (top >= 0) bands.push_back({fit_x + lo, fit_y + top, hi - lo, bottom - top});
    }
    for (size_t i = 0; i < bands.size(); ++i) {
      const Band& b = bands[i];
      XShmPutImage(display, window, gc, image, b.x, b.y, b.x, b.y, static_cast<unsigned>(b.w),
                   static_cast<unsigned>(b.h), i + 1 == bands.size() ? True : False);
    }
    if (!bands.empty()) {
      waiting = true;
      XFlush(display);
    }
  }
  XShmDetach(display, &shm);
  XCloseDisplay(display);
  return 0;
}
