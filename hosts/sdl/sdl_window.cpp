// The window host. The intro runs on its own thread against a monotonic clock, sleeping to absolute
// deadlines; the main thread is the monitor: it shows the adapter state that the intro thread latches
// whenever one of its waits crosses into a new emulated refresh, and turns keyboard events into keys.
// Nothing the intro calls waits for the host's vsync, and the monitor draws only when the picture changed
// (a new latched state, a resize, the text cursor's blink).
#include "hosts/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/desktop_os.h"
#include "hosts/sdl/sdl_event_wait.h"
#include "hosts/sdl/sdl_keys.h"
#include "monitor/monitor_image.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

Uint32 wake_event = 0;
// When the monitor waits on the display connection itself: the wait that a wake-up ends.
std::atomic<SdlEventWait*> active_wait{nullptr};

// Whether the text mirrored to standard output stopped in the middle of a line.
std::atomic<bool> stdout_mid_line{false};

// At exit: ends the mirrored text's last line, so that what the shell prints next starts on a line of
// its own. Safe in a signal handler (stdout is flushed after every mirrored write).
void FinishMirroredLine() {
  if (stdout_mid_line.exchange(false)) WriteTerminal("\n");
}

void PushWake() {
  if (SdlEventWait* wait = active_wait.load()) {
    wait->Wake();
    return;
  }
  SDL_Event event{};
  event.type = wake_event;
  SDL_PushEvent(&event);
}

class WindowHost : public Host {
 public:
  WindowHost() : start_ns_(MonotonicNs()) {}

  int64_t NowNs() override { return MonotonicNs() - start_ns_; }

  void WaitUntilNs(int64_t t_ns) override {
    const int64_t refresh = RetraceIndexAt(std::max<int64_t>(t_ns, 0));
    if (refresh != latched_refresh_) Latch(refresh);
    // Sleep to the absolute deadline, so that wake-up delays never add up.
    SleepUntilMonotonicNs(start_ns_ + t_ns);
  }

  void WaitForKey() override {
    const int64_t refresh = RetraceIndexAt(NowNs());
    if (refresh != latched_refresh_) Latch(refresh);
    std::unique_lock lock(key_mutex_);
    key_cv_.wait_for(lock, std::chrono::milliseconds(100), [] { return KeyWaiting(); });
  }

  void OnText(int /*row*/, std::string_view text, bool line_break) override {
    std::fflush(stdout);  // anything the program printed through stdio comes first
    WriteTerminal(text);
    if (line_break) WriteTerminal("\n");
    if (line_break || !text.empty()) stdout_mid_line = !line_break;
  }

  void OnVideoMode(uint8_t) override { Latch(RetraceIndexAt(NowNs())); }

  void OnPresent(uint32_t frame) override {
    const int64_t now = NowNs();
    if (frame == 1) first_present_ns_ = now;
    last_present_ns_ = now;
    presented_ = frame;
  }

  void KeyPosted() {
    std::lock_guard lock(key_mutex_);
    key_cv_.notify_all();
  }

  // The main thread takes the latest latched state; nullptr when nothing new arrived. The state stays
  // as it is (the intro thread neither writes nor reuses it) until the next TakeLatched.
  const MonitorState* TakeLatched() {
    std::lock_guard lock(latch_mutex_);
    if (latched_generation_ == taken_generation_) return nullptr;
    taken_generation_ = latched_generation_;
    held_ = latest_;
    return &states_[latest_];
  }

  // Before the intro thread starts: the adapter as it is at power-on.
  void LatchInitialState() { Latch(0); }

  struct Stats {
    uint32_t frames = 0;
    int64_t first_present_ns = 0;
    int64_t last_present_ns = 0;
  };
  Stats PresentStats() const {
    return Stats{presented_.load(), first_present_ns_.load(), last_present_ns_.load()};
  }

 private:
  // A copy of what the adapter shows from now on; the main thread is woken only when it differs. Three
  // states take turns, so that nothing is copied but the adapter itself: the latest latched one (only
  // ever replaced here), the one the main thread took last (only ever moved to the latest under the
  // lock), and the one captured into, which is neither.
  void Latch(int64_t refresh) {
    latched_refresh_ = refresh;
    int scratch = 0;
    {
      std::lock_guard lock(latch_mutex_);
      while (scratch == latest_ || scratch == held_) ++scratch;
    }
    CaptureMonitorState(states_[scratch]);
    if (latched_generation_ != 0 && SamePicture(states_[scratch], states_[latest_])) return;
    {
      std::lock_guard lock(latch_mutex_);
      latest_ = scratch;
      ++latched_generation_;
    }
    PushWake();
  }

  const int64_t start_ns_;
  int64_t latched_refresh_ = -1;
  std::mutex latch_mutex_;
  MonitorState states_[3];
  int latest_ = 0;  // written by the intro thread only, under the lock
  int held_ = -1;   // written by the main thread only, under the lock
  std::atomic<uint64_t> latched_generation_{0};
  uint64_t taken_generation_ = 0;
  std::mutex key_mutex_;
  std::condition_variable key_cv_;
  std::atomic<uint32_t> presented_{0};
  std::atomic<int64_t> first_present_ns_{0};
  std::atomic<int64_t> last_present_ns_{0};
};

void QuitAtOnce() {
  FinishMirroredLine();
  QuitProcess(kExitBreak);
}

// Shows monitor states in the window: with a software renderer the whole scaling chain is done here at
// the output size (the renderer then only copies); with a GPU renderer the integer prescale is done
// here and the GPU does the linear fit.
class Monitor {
 public:
  // renderer == nullptr: the software path, straight into the window's surface.
  Monitor(SDL_Window* window, SDL_Renderer* renderer) : window_(window), renderer_(renderer) {
    SDL_RendererInfo info{};
    if (renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) {
      software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0;
      max_texture_w_ = info.max_texture_width > 0 ? info.max_texture_width : 16384;
      max_texture_h_ = info.max_texture_height > 0 ? info.max_texture_height : 16384;
    }
    // Software: the texture is copied 1:1 onto the window surface, so give it the surface's format.
    const Uint32 window_format = SDL_GetWindowPixelFormat(window_);
    if (software_ && (window_format == SDL_PIXELFORMAT_RGB888 || window_format == SDL_PIXELFORMAT_ARGB8888)) {
      texture_format_ = window_format;
    }
  }
  ~Monitor() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  }
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void Show(const MonitorState& state) {
    if (renderer_ == nullptr) {
      ShowOnSurface(state);
      return;
    }
    int src_w = 0, src_h = 0;
    RenderMonitorImage(state, argb_, src_w, src_h);
    int out_w = 0, out_h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) return;
    const PictureRect fit = FitPicture(out_w, out_h);
    if (fit.w <= 0 || fit.h <= 0) return;

    int tex_w = fit.w, tex_h = fit.h;
    Prescale factors;
    if (!software_) {
      factors = ChoosePrescale(src_w, src_h, fit.w, fit.h);
      while (factors.x_factor > 1 && src_w * factors.x_factor > max_texture_w_) --factors.x_factor;
      while (factors.y_factor > 1 && src_h * factors.y_factor > max_texture_h_) --factors.y_factor;
      tex_w = src_w * factors.x_factor;
      tex_h = src_h * factors.y_factor;
    }
    if (!EnsureTexture(tex_w, tex_h)) return;
    void* pixels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch_bytes) != 0) return;
    auto* out = static_cast<uint32_t*>(pixels);
    if (software_) {
      scaler_.Scale(argb_.data(), src_w, src_h, out, pitch_bytes / 4, fit.w, fit.h);
    } else {
      PrescaleImage(argb_.data(), src_w, src_h, factors, out, pitch_bytes / 4);
    }
    SDL_UnlockTexture(texture_);

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (software_) {
      // Only the letter-box bars: the picture covers the rest.
      SDL_Rect bars[4];
      int count = 0;
      if (fit.y > 0) bars[count++] = SDL_Rect{0, 0, out_w, fit.y};
      if (fit.y + fit.h < out_h) bars[count++] = SDL_Rect{0, fit.y + fit.h, out_w, out_h - fit.y - fit.h};
      if (fit.x > 0) bars[count++] = SDL_Rect{0, fit.y, fit.x, fit.h};
      if (fit.x + fit.w < out_w) bars[count++] = SDL_Rect{fit.x + fit.w, fit.y, out_w - fit.x - fit.w, fit.h};
      if (count > 0) SDL_RenderFillRects(renderer_, bars, count);
    } else {
      SDL_RenderClear(renderer_);
    }
    const SDL_Rect target{fit.x, fit.y, fit.w, fit.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    ++shown_;
  }

  // The next picture is drawn whole (the window was exposed, resized or changed its mode).
  void Invalidate() { redraw_all_ = true; }

  uint64_t Shown() const { return shown_; }
  const char* PathName() const { return renderer_ == nullptr ? "window surface" : "renderer"; }

 private:
  // One pass from the adapter's state into the surface that the window shows as it is. A graphics
  // picture on a 32-bit surface is scaled from its colour indices, and only the parts that changed since
  // the last picture are redrawn and sent to the display.
  void ShowOnSurface(const MonitorState& state) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const PictureRect fit = FitPicture(surface->w, surface->h);
    if (fit.w <= 0 || fit.h <= 0) return;
    const Uint32 format = surface->format->format;
    const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    const bool whole =
        redraw_all_ || surface != last_surface_ || surface->w != last_w_ || surface->h != last_h_;
    if (whole) scaler_.Invalidate();
    changed_.clear();
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                               static_cast<size_t>(fit.y) * surface->pitch +
                                               static_cast<size_t>(fit.x) * 4);
    if (direct && state.mode == kModeGraphics) {
      PaletteToArgb(state.palette, colours_);
      scaler_.ScaleIndexed(state.pixels, colours_, origin, surface->pitch / 4, fit.w, fit.h, changed_);
    } else if (direct) {
      int src_w = 0, src_h = 0;
      RenderMonitorImage(state, argb_, src_w, src_h);
      scaler_.Scale(argb_.data(), src_w, src_h, origin, surface->pitch / 4, fit.w, fit.h);
      changed_.push_back(PictureRect{0, 0, fit.w, fit.h});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!direct) {
      // An unusual surface format: scale into a buffer of our own and let SDL convert it.
      int src_w = 0, src_h = 0;
      RenderMonitorImage(state, argb_, src_w, src_h);
      scaled_.resize(static_cast<size_t>(fit.w) * fit.h);
      scaler_.Scale(argb_.data(), src_w, src_h, scaled_.data(), fit.w, fit.w, fit.h);
      SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(scaled_.data(), fit.w, fit.h, 32, fit.w * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
      if (image == nullptr) return;
      SDL_Rect target{fit.x, fit.y, fit.w, fit.h};
      SDL_BlitSurface(image, nullptr, surface, &target);
      SDL_FreeSurface(image);
      changed_.push_back(PictureRect{0, 0, fit.w, fit.h});
    }
    if (whole) {
      const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
      const SDL_Rect bars[4] = {{0, 0, surface->w, fit.y},
                                {0, fit.y + fit.h, surface->w, surface->h - fit.y - fit.h},
                                {0, fit.y, fit.x, fit.h},
                                {fit.x + fit.w, fit.y, surface->w - fit.x - fit.w, fit.h}};
      for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
      }
      SDL_UpdateWindowSurface(window_);
      redraw_all_ = false;
      last_surface_ = surface;
      last_w_ = surface->w;
      last_h_ = surface->h;
    } else if (!changed_.empty()) {
      rects_.clear();
      for (const PictureRect& r : changed_) rects_.push_back(SDL_Rect{fit.x + r.x, fit.y + r.y, r.w, r.h});
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    } else {
      return;  // the same picture: nothing to send
    }
    ++shown_;
  }

  bool EnsureTexture(int w, int h) {
    if (texture_ != nullptr && w == texture_w_ && h == texture_h_) return true;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (texture_ == nullptr) return false;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    texture_w_ = w;
    texture_h_ = h;
    return true;
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  bool software_ = true;
  int max_texture_w_ = 16384;
  int max_texture_h_ = 16384;
  Uint32 texture_format_ = SDL_PIXELFORMAT_ARGB8888;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0;
  int texture_h_ = 0;
  std::vector<uint32_t> argb_;
  std::vector<uint32_t> scaled_;
  MonitorScaler scaler_;
  uint32_t colours_[kPaletteEntries] = {};
  std::vector<PictureRect> changed_;
  std::vector<SDL_Rect> rects_;
  bool redraw_all_ = true;
  const SDL_Surface* last_surface_ = nullptr;
  int last_w_ = 0;
  int last_h_ = 0;
  uint64_t shown_ = 0;
};

struct RunStats {
  bool enabled = false;
  int64_t first_picture_ns = -1;  // on the host's clock
  int64_t first_picture_realtime_ns = 0;
};

void PrintStats(const RunStats& stats, const WindowHost& host, const Monitor& monitor) {
  if (!stats.enabled) return;
  const WindowHost::Stats presents = host.PresentStats();
  const double span_s = static_cast<double>(presents.last_present_ns - presents.first_present_ns) / 1e9;
  const double rate_hz = presents.frames > 1 && span_s > 0 ? (presents.frames - 1) / span_s : 0.0;
  std::fprintf(
      stderr,
      "window stats: frames %u over %.3f s, %.4f Hz (refresh %.4f Hz); pictures shown %llu through the %s; "
      "first picture at %.1f ms (realtime %lld ns)\n",
      presents.frames, span_s, rate_hz, kRefreshHz, static_cast<unsigned long long>(monitor.Shown()),
      monitor.PathName(), static_cast<double>(stats.first_picture_ns) / 1e6,
      static_cast<long long>(stats.first_picture_realtime_ns));
}

// True when the renderer is OpenGL and that OpenGL runs on the CPU (llvmpipe, softpipe and the like).
// SDL's video drivers that put no picture anywhere a user could see it.
bool ShowsNothing(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// True when `driver` is one of the comma-separated names in `list` (SDL_VIDEODRIVER), in any case.
bool NamedIn(const char* list, const char* driver) {
  if (list == nullptr || driver == nullptr) return false;
  std::string names = list;
  for (char& c : names) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t start = 0;
  while (start <= names.size()) {
    const size_t end = std::min(names.find(',', start), names.size());
    if (names.compare(start, end - start, driver) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool IsSoftwareOpenGl(const SDL_RendererInfo& info) {
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, software) != nullptr) return true;
  }
  return false;
}

// Milliseconds until the text cursor's blink next changes, from the host's clock.
int MsUntilNextBlink(int64_t now_ns) {
  const int64_t refresh = RetraceIndexAt(std::max<int64_t>(now_ns, 0));
  const int64_t next = (refresh / kCursorBlinkRefreshes + 1) * kCursorBlinkRefreshes;
  const int64_t wait_ns = RetraceStartNs(next) - now_ns;
  return static_cast<int>(std::clamp<int64_t>((wait_ns + 999'999) / 1'000'000, 1, 1000));
}

}  // namespace

WindowSize DefaultWindowSize(int usable_w, int usable_h) {
  // Room for a title bar and a frame around the window.
  constexpr int kFrameW = 16, kFrameH = 48;
  const int room_w = usable_w - kFrameW, room_h = usable_h - kFrameH;
  if (room_w >= 1280 && room_h >= 960) return WindowSize{1280, 960};
  const int units = std::max(80, std::min(room_w / 4, room_h / 3));  // at least 320x240
  return WindowSize{units * 4, units * 3};
}

int RunInWindow(void (*program)()) {
  // SIGINT and SIGTERM end the process at once, also while SDL starts up.
  InstallQuitHandlers(QuitAtOnce);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // The software renderer draws into the window surface; have SDL show that surface directly (X11:
  // shared memory) rather than through an OpenGL texture, which on a software GL costs a core.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // No shader cache files from the OpenGL library (the window writes nothing), unless the user asks.
  SetEnvironmentDefault("MESA_SHADER_CACHE_DISABLE", "true");
  RunStats stats;
  stats.enabled = std::getenv("INTRO_WINDOW_STATS") != nullptr;

  bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  std::string why_not = started ? "" : SDL_GetError();
  // Without a display SDL falls back to a video driver that shows nothing (offscreen), where the intro
  // would run unseen until killed: such a driver only when the user names it in SDL_VIDEODRIVER.
  if (started && ShowsNothing(SDL_GetCurrentVideoDriver()) &&
      !NamedIn(SDL_GetHint(SDL_HINT_VIDEODRIVER), SDL_GetCurrentVideoDriver())) {
    why_not = std::string("only SDL's ") + SDL_GetCurrentVideoDriver() +
              " video driver, which shows nothing, started";
    SDL_Quit();
    started = false;
  }
  if (!started) {
    std::fprintf(
        stderr,
        "intro: no display available (%s); to run without a window use: introtool record PROGRAM_FILE "
        "--out DIR\n",
        why_not.c_str());
    return 1;
  }
  wake_event = SDL_RegisterEvents(1);

  WindowSize size{1280, 960};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    size = DefaultWindowSize(usable.w, usable.h);
  }
  const auto open_window = [&size] {
    return SDL_CreateWindow("quorvantis", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  };
  SDL_Window* window = open_window();
  SDL_Renderer* renderer = nullptr;
  bool use_surface = false;
  if (window != nullptr) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    // No GPU (the software renderer asked for or picked, or OpenGL done on the CPU): the monitor draws
    // into the window surface itself, which costs one pass over the picture and no more.
    SDL_RendererInfo info{};
    const bool software_renderer =
        renderer == nullptr ||
        (SDL_GetRendererInfo(renderer, &info) == 0 &&
         ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0));
    const bool software_gl = renderer != nullptr && !software_renderer && IsSoftwareOpenGl(info);
    if (software_renderer || software_gl) {
      if (renderer != nullptr) SDL_DestroyRenderer(renderer);
      renderer = nullptr;
      if (software_gl) {
        SDL_DestroyWindow(window);
        window = open_window();
      }
      use_surface = window != nullptr && SDL_GetWindowSurface(window) != nullptr;
    }
  }
  if (renderer == nullptr && !use_surface) {
    std::fprintf(
        stderr,
        "intro: cannot open a window (%s); to run without a window use: introtool record PROGRAM_FILE "
        "--out DIR\n",
        SDL_GetError());
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  SDL_SetWindowMinimumSize(window, 320, 240);
  SDL_StopTextInput();

  std::atomic<int> exit_code{-1};
  // Before the intro thread starts: its wake-ups go to the wait's counter from the first one on.
  SdlEventWait event_wait(window);
  if (event_wait.Active()) active_wait = &event_wait;
  auto host = std::make_unique<WindowHost>();
  InstallHost(host.get());
  ResetMachine();
  host->LatchInitialState();
  std::thread intro([program, &exit_code] {
    // Wake-ups from the retrace waits land within microseconds of their deadline.
    PrepareTimingThread();
    int code = 0;
    try {
      program();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    exit_code = code;
    PushWake();
  });

  {
    Monitor monitor(window, renderer);
    const MonitorState* state = nullptr;  // the latched state on show, as TakeLatched gave it
    MonitorState text_state;              // in text mode: a copy of it with the cursor's blink phase
    bool fullscreen = false;
    const auto quit = [&] {
      PrintStats(stats, *host, monitor);
      FinishMirroredLine();
      QuitProcess(kExitBreak);
    };
    bool dirty = false;
    const auto handle = [&](const SDL_Event& event) {
      switch (event.type) {
        case SDL_QUIT: quit(); break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit();
          monitor.Invalidate();
          dirty = true;
          break;
        case SDL_KEYDOWN: {
          const KeyPress press = TranslateKeyDown(event.key.keysym, event.key.repeat != 0);
          switch (press.action) {
            case KeyAction::kKey: PostKey(press.ch, press.scan); break;
            case KeyAction::kBreak: PostBreak(); break;
            case KeyAction::kToggleFullscreen:
              fullscreen = !fullscreen;
              SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
              monitor.Invalidate();
              dirty = true;
              break;
            case KeyAction::kClose: quit(); break;
            case KeyAction::kIgnore: break;
          }
          if (press.action == KeyAction::kKey || press.action == KeyAction::kBreak) host->KeyPosted();
          break;
        }
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
          monitor.Invalidate();
          dirty = true;
          break;
        default: break;
      }
    };
    while (exit_code.load() < 0) {
      const int timeout_ms =
          state != nullptr && state->mode != kModeGraphics ? MsUntilNextBlink(host->NowNs()) : 1000;
      dirty = false;
      SDL_Event event;
      if (event_wait.Active()) {
        // One wait (which reads the display only when it has something), then what is queued.
        event_wait.Wait(timeout_ms);
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(event);
      } else {
        // One wait (which reads the display connection), then what it queued, without reading it again.
        for (int got = SDL_WaitEventTimeout(&event, timeout_ms); got > 0;
             got = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) {
          handle(event);
        }
      }
      if (const MonitorState* taken = host->TakeLatched()) {
        state = taken;
        if (state->mode != kModeGraphics) {
          const bool lit = text_state.cursor_lit;
          text_state = *state;
          text_state.cursor_lit = lit;
        }
        dirty = true;
      }
      if (state == nullptr) continue;
      if (state->mode != kModeGraphics) {
        const bool lit = CursorLitAt(RetraceIndexAt(host->NowNs()));
        if (lit != text_state.cursor_lit) dirty = true;
        text_state.cursor_lit = lit;
      }
      if (dirty) {
        monitor.Show(state->mode == kModeGraphics ? *state : text_state);
        if (stats.first_picture_ns < 0) {
          stats.first_picture_ns = host->NowNs();
          stats.first_picture_realtime_ns = RealtimeNs();
        }
      }
    }
    intro.join();
    PrintStats(stats, *host, monitor);
  }
  InstallHost(nullptr);
  active_wait = nullptr;
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  FinishMirroredLine();
  return exit_code.load();
}
