// The window backend. The intro runs on its own thread against a monotonic clock; the main thread is
// the monitor: it shows the adapter state that the intro thread latches at every emulated refresh it
// waits through, and turns keyboard events into keys. Nothing the intro calls waits for the host's vsync.
#include "platform/sdl_window.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/monitor_image.h"
#include "platform/process.h"

namespace {

// Runs the program on a second thread while the main thread handles SDL events and draws. On a
// wait for a new refresh, a key wait or a mode change, the intro thread copies the adapter into
// latched_ under latch_mutex_ and posts wake_event; the main loop takes the newest copy, converts
// it and draws it, so it works on a copy instead of the live adapter. Keys go the other way, from
// SDL through TranslateKey into the key queue, followed by KeyPosted. The stored exit code ends
// the loop, after which the thread is joined and the backend removed.
Uint32 wake_event = 0;

class WindowBackend : public Backend {
 public:
  WindowBackend() : start_(Clock::now()) {}

  int64_t NowNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
  }

  void WaitUntilNs(int64_t t_ns) override {
    // Latches what has been drawn before going to sleep, and once for a run of waits that end in
    // the same refresh.
    if (RetraceIndexAt(t_ns) != latched_refresh_) Latch(RetraceIndexAt(t_ns));
    const auto deadline = start_ + std::chrono::nanoseconds(t_ns);
    // Relies on steady_clock and CLOCK_MONOTONIC sharing an epoch, as they do on Linux. The
    // deadline is absolute, so a sleep restarted after a signal does not grow longer.
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec ts{static_cast<time_t>(since_epoch.count() / 1'000'000'000),
                static_cast<long>(since_epoch.count() % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }

  // Returns on a notification or after about 20 ms, with or without a key, so the caller has to
  // look in the queue again. The timeout also covers a KeyPosted that comes just before the wait
  // begins.
  void WaitForKey() override {
    Latch(RetraceIndexAt(NowNs()));
    std::unique_lock lock(key_mutex_);
    key_cv_.wait_for(lock, std::chrono::milliseconds(20));
  }

  void OnText(int /*row*/, std::string_view text, bool line_break) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (line_break) std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  void OnVideoMode(uint8_t) override { Latch(RetraceIndexAt(NowNs())); }

  void KeyPosted() { key_cv_.notify_all(); }

  // The main thread takes the latest latched state; false when nothing new arrived.
  bool TakeLatched(MonitorState& out) {
    std::lock_guard lock(latch_mutex_);
    // Several latches between two takes collapse into the newest one; out is left alone when
    // nothing is new.
    if (latched_generation_ == taken_generation_) return false;
    taken_generation_ = latched_generation_;
    out = latched_;
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Called on the thread that changes the adapter, so the copy cannot catch a write halfway. The
  // event carries no data; it just wakes the main loop.
  void Latch(int64_t refresh) {
    latched_refresh_ = refresh;
    {
      std::lock_guard lock(latch_mutex_);
      CaptureMonitorState(latched_);
      ++latched_generation_;
    }
    SDL_Event event{};
    event.type = wake_event;
    SDL_PushEvent(&event);
  }

  const Clock::time_point start_;
  // Starts below any valid refresh number so that the first wait latches. It is used outside
  // latch_mutex_ and must stay with the intro thread.
  int64_t latched_refresh_ = -1;
  std::mutex latch_mutex_;
  MonitorState latched_;
  uint64_t latched_generation_ = 0;
  uint64_t taken_generation_ = 0;
  std::mutex key_mutex_;
  std::condition_variable key_cv_;
};

WindowBackend* window_backend = nullptr;
// Negative while the program runs; the main loop ends once it is 0 or more.
std::atomic<int> intro_exit_code{-1};

// A signal handler may call _exit but not stdio, so output is not flushed here.
void QuitAtOnce(int) { _exit(kExitBreak); }

// BIOS scan codes of the keys that have no character code.
uint8_t ExtendedScanCode(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_F1: return 0x3B; case SDLK_F2: return 0x3C; case SDLK_F3: return 0x3D; case SDLK_F4: return 0x3E;
    case SDLK_F5: return 0x3F; case SDLK_F6: return 0x40; case SDLK_F7: return 0x41; case SDLK_F8: return 0x42;
    case SDLK_F9: return 0x43; case SDLK_F10: return 0x44; case SDLK_F11: return 0x85; case SDLK_F12: return 0x86;
    case SDLK_HOME: return 0x47; case SDLK_UP: return 0x48; case SDLK_PAGEUP: return 0x49;
    case SDLK_LEFT: return 0x4B; case SDLK_RIGHT: return 0x4D; case SDLK_END: return 0x4F;
    case SDLK_DOWN: return 0x50; case SDLK_PAGEDOWN: return 0x51; case SDLK_INSERT: return 0x52;
    case SDLK_DELETE: return 0x53;
    default: return 0;
  }
}

// Turns a key press into a BIOS key; false for keys the BIOS keeps to itself (modifiers alone).
bool TranslateKey(const SDL_Keysym& key, uint8_t& ch, uint8_t& scan) {
  scan = static_cast<uint8_t>(key.scancode);
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const SDL_Keycode sym = key.sym;
  if (sym >= SDLK_a && sym <= SDLK_z) {
    // Ctrl+C gives 'c' - 'a' + 1 = 3; Ctrl wins over Shift.
    ch = ctrl ? static_cast<uint8_t>(sym - SDLK_a + 1) : static_cast<uint8_t>(shift ? sym - 32 : sym);
    return true;
  }
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) { ch = 13; return true; }
  if (sym == SDLK_ESCAPE) { ch = 27; return true; }
  if (sym == SDLK_BACKSPACE) { ch = 8; return true; }
  if (sym == SDLK_TAB) { ch = 9; return true; }
  // SDLK_DELETE is 127, so the upper bound leaves it to the extended codes.
  if (sym >= 32 && sym < 127) { ch = static_cast<uint8_t>(sym); return true; }
  if (const uint8_t extended = ExtendedScanCode(sym)) {
    ch = 0;
    scan = extended;
    return true;
  }
  return false;
}

SDL_Rect FitRect(int window_w, int window_h) {
  // 320x200 at 4:3: the picture is as wide as 4/3 of its height.
  int w = window_w, h = window_w * 3 / 4;
  // A 1920x1080 window first gives a height of 1440, which is too tall, so the picture becomes
  // 1440x1080 at x = 240.
  if (h > window_h) {
    h = window_h;
    w = window_h * 4 / 3;
  }
  return SDL_Rect{(window_w - w) / 2, (window_h - h) / 2, w, h};
}

}  // namespace

int RunInWindow(void (*program)()) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr,
                 "intro: no display available (%s); to run without a window use: introtool record PROGRAM_FILE "
                 "--out DIR\n",
                 SDL_GetError());
    return 1;
  }
  std::signal(SIGINT, QuitAtOnce);
  std::signal(SIGTERM, QuitAtOnce);
  // Registered before the thread starts, because Latch posts it.
  wake_event = SDL_RegisterEvents(1);

  int window_w = 1280, window_h = 960;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    // Shrinks in 4:3 steps: on a 1366x768 desktop the limits are 1229 and 691, so 1280x960 goes to
    // 960x720 and then 640x480.
    while (window_w > 320 && (window_w > desktop.w * 9 / 10 || window_h > desktop.h * 9 / 10)) {
      window_w -= 320;
      window_h -= 240;
    }
  }
  SDL_Window* window = SDL_CreateWindow("quorvantis", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_w,
                                        window_h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    std::fprintf(stderr, "intro: cannot open a window (%s); to run without a window use: introtool record "
                         "PROGRAM_FILE --out DIR\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  // SDL reads this hint when a texture is created, so it must come before the first one.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

  WindowBackend backend;
  window_backend = &backend;
  InstallBackend(&backend);
  std::thread intro([program] {
    int code = 0;
    try {
      program();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    // Stored before the event is pushed, so the woken loop sees the code.
    intro_exit_code = code;
    SDL_Event event{};
    event.type = wake_event;
    SDL_PushEvent(&event);
  });

  SDL_Texture* texture = nullptr;
  int texture_w = 0, texture_h = 0;
  MonitorState state;
  std::vector<uint32_t> argb;
  bool have_image = false;
  bool fullscreen = false;
  while (intro_exit_code.load() < 0) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100) != 0) {
      do {
        if (event.type == SDL_QUIT) {
          std::fflush(stdout);
          _exit(kExitBreak);
        }
        if (event.type == SDL_KEYDOWN) {
          const SDL_Keysym& key = event.key.keysym;
          if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
            fullscreen = !fullscreen;
            SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            // Goes on to the SDL_PollEvent condition, so Alt+Enter does not reach the key queue.
            continue;
          }
          if (key.sym == SDLK_PAUSE && (key.mod & KMOD_CTRL)) {
            PostBreak();
          } else if (uint8_t ch, scan; TranslateKey(key, ch, scan)) {
            PostKey(ch, scan);
          }
          backend.KeyPosted();
        }
      } while (SDL_PollEvent(&event) != 0);
    }
    if (backend.TakeLatched(state)) {
      int w, h;
      RenderMonitorImage(state, argb, w, h);
      if (texture == nullptr || w != texture_w || h != texture_h) {
        if (texture != nullptr) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        texture_w = w;
        texture_h = h;
      }
      SDL_UpdateTexture(texture, nullptr, argb.data(), w * 4);
      have_image = true;
    }
    // Draws on each pass, even without a new copy, so a resized or uncovered window is repainted.
    if (have_image) {
      int out_w, out_h;
      SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
      const SDL_Rect target = FitRect(out_w, out_h);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, &target);
      SDL_RenderPresent(renderer);
    }
  }
  // The thread uses backend until it ends, so it is joined before the backend is uninstalled and
  // goes out of scope.
  intro.join();
  InstallBackend(nullptr);
  if (texture != nullptr) SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return intro_exit_code.load();
}
