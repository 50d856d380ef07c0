// The floor for the window's cost: the least a program can do to show the intro's animation on X11. One
// thread replays the intro's own frames at 70.086 Hz (sleeping to absolute deadlines), compares each
// with the last in 16-pixel chunks, writes only the changed chunks scaled into an MIT-SHM image and
// sends the changed bands, the last of each picture's puts asking for the server's completion event, which
// it waits for before the image is written again.
// The scaling is the window's own (exact pixels, the project's MonitorPainter) unless "nearest" asks for
// plain nearest-neighbour scaling, the least any scaling can cost.
//
//   x11_floor PROGRAM_FILE WIDTHxHEIGHT SECONDS [exact|nearest]
//
// PROGRAM_FILE is a packed intro (its logo is the one shown); the window opens at 0,0 on $DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/starfield.h"
#include "effects/wave_tables.h"
#include "hosts/posix/posix_system.h"
#include "intro/run_intro.h"
#include "monitor/monitor_colours.h"
#include "monitor/monitor_painter.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "resources/picture.h"

namespace {

// The intro's passes need a host; nothing of it is used while composing.
class StillHost : public Host {
 public:
  int64_t NowNs() override { return 0; }
  void WaitUntilNs(int64_t) override {}
  void WaitForKey() override {}
};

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

}  // namespace

int main(int argc, char** argv) {
  int w = 0, h = 0;
  if (argc < 4 || argc > 5 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < 320 || h < 200 ||
      (argc == 5 && std::strcmp(argv[4], "exact") != 0 && std::strcmp(argv[4], "nearest") != 0)) {
    std::fprintf(stderr, "usage: x11_floor PROGRAM_FILE WIDTHxHEIGHT SECONDS [exact|nearest]\n");
    return 2;
  }
  const bool nearest = argc == 5 && std::strcmp(argv[4], "nearest") == 0;
  const double seconds = std::atof(argv[3]);

  StillHost host;
  SetProgramPath(argv[1]);
  InstallSystem(&ThePosixSystem());
  InstallHost(&host);
  ResetMachine();
  ResetIntroState();
  SetVideoMode(kModeGraphics);
  BuildWaveTables();
  InitStars();
  BackBuffer = TakeHeap(kScreenBytes);
  try {
    LoadLogo();
  } catch (const ProgramExit&) {
    std::fprintf(stderr, "x11_floor: cannot load the logo from %s\n", argv[1]);
    return 1;
  }

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "x11_floor: no X display with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 0, 0, BlackPixel(display, screen));
  XStoreName(display, window, "x11_floor");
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

  // The picture at 4:3 in the window, nearest neighbour.
  const int fit_h = std::min(h, w * 3 / 4), fit_w = fit_h * 4 / 3;
  const int fit_x = (w - fit_w) / 2, fit_y = (h - fit_h) / 2;
  std::vector<int> column_source(static_cast<size_t>(fit_w));
  for (int x = 0; x < fit_w; ++x) column_source[static_cast<size_t>(x)] = x * kScreenWidth / fit_w;
  std::vector<int> first_row(kScreenHeight + 1);
  for (int y = 0; y <= kScreenHeight; ++y)
    first_row[static_cast<size_t>(y)] = (y * fit_h + kScreenHeight - 1) / kScreenHeight;
  constexpr int kChunk = 16;
  std::vector<uint8_t> shown(kScreenBytes, 0);
  uint32_t colours[kPaletteEntries];
  uint32_t shown_colours[kPaletteEntries] = {};
  int outstanding = 0;  // 1 while the last picture's completion event has yet to come
  MonitorPainter painter;
  std::vector<PictureRect> changed;
  std::vector<PictureRect> bands;
  MonitorState state;
  state.mode = kModeGraphics;
  // Sends the rectangles, only the last asking for a completion event (the server does the puts in order).
  const auto put = [&](const std::vector<PictureRect>& rects) {
    for (size_t i = 0; i < rects.size(); ++i) {
      const PictureRect& r = rects[i];
      XShmPutImage(display, window, gc, image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                   static_cast<unsigned>(r.h), i + 1 == rects.size() ? True : False);
    }
    if (rects.empty()) return;
    outstanding = 1;
    XFlush(display);
  };
  bool first = true;

  const int64_t start = Now();
  constexpr double kPeriodNs = 1e9 / kRefreshHz;
  for (int64_t frame = 1;; ++frame) {
    const int64_t deadline = start + static_cast<int64_t>(frame * kPeriodNs);
    if (deadline - start > static_cast<int64_t>(seconds * 1e9)) break;
    SleepUntil(deadline);
    ComposeAnimationFrame();
    PresentFrame();
    while (XPending(display) > 0 || outstanding > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == completion) --outstanding;
      if (event.type == Expose) first = true;
    }
    if (!nearest) {
      // The window's own drawing: letter-boxed, exact, only what changed.
      std::memcpy(state.pixels, ScreenMemory, sizeof state.pixels);
      state.palette = CurrentPalette();
      if (first) painter.Invalidate();
      first = false;
      changed.clear();
      painter.Paint(state, Canvas{pixels, pitch, w, h}, changed);
      put(changed);
      continue;
    }
    PaletteToArgb(CurrentPalette(), colours);
    const bool everything = first || std::memcmp(colours, shown_colours, sizeof colours) != 0;
    std::memcpy(shown_colours, colours, sizeof colours);
    first = false;
    int band_top = -1, band_bottom = 0, band_lo = fit_w, band_hi = 0;
    // The bands are sent once they are all known, so that only the last put asks for a completion event.
    bands.clear();
    const auto send = [&] {
      if (band_top < 0) return;
      bands.push_back({fit_x + band_lo, band_top, band_hi - band_lo, band_bottom - band_top});
      band_top = -1;
      band_lo = fit_w;
      band_hi = 0;
    };
    for (int y = 0; y < kScreenHeight; ++y) {
      const uint8_t* row = ScreenMemory + y * kScreenWidth;
      uint8_t* old = shown.data() + y * kScreenWidth;
      int lo = fit_w, hi = 0;
      for (int c = 0; c < kScreenWidth / kChunk; ++c) {
        if (!everything && std::memcmp(row + c * kChunk, old + c * kChunk, kChunk) == 0) continue;
        const int x0 = (c * kChunk * fit_w + kScreenWidth - 1) / kScreenWidth;
        const int x1 = ((c + 1) * kChunk * fit_w + kScreenWidth - 1) / kScreenWidth;
        for (int oy = first_row[static_cast<size_t>(y)]; oy < first_row[static_cast<size_t>(y) + 1]; ++oy) {
          uint32_t* out = pixels + static_cast<size_t>(fit_y + oy) * pitch + fit_x;
          for (int x = x0; x < x1; ++x) out[x] = colours[row[column_source[static_cast<size_t>(x)]]];
        }
        lo = std::min(lo, x0);
        hi = std::max(hi, x1);
      }
      if (hi <= lo) continue;
      std::memcpy(old, row, kScreenWidth);
      const int top = fit_y + first_row[static_cast<size_t>(y)],
                bottom = fit_y + first_row[static_cast<size_t>(y) + 1];
      if (band_top >= 0 && top - band_bottom >= 8) send();
      if (band_top < 0) band_top = top;
      band_bottom = bottom;
      band_lo = std::min(band_lo, lo);
      band_hi = std::max(band_hi, hi);
    }
    send();
    put(bands);
  }
  XShmDetach(display, &shm);
  XCloseDisplay(display);
  return 0;
}
