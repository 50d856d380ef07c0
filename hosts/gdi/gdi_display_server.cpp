// SPDX-License-Identifier: GPL-3.0-or-later
// The window on Windows, beyond SDL: a wait on the thread's own message queue with a timeout to the
// tenth of a microsecond, so that the intro runs on the window's thread and one wake-up per refresh both
// shows the picture and ends the intro's wait. Without it SDL waits on a thread of its own, and each of
// its waits arms and kills a window timer besides. Pictures still go through SDL's window surface.
// The break key is taken from the window's messages as well (VK_CANCEL), whatever its scan code.
#include <SDL.h>
#include <SDL_system.h>
#include <SDL_syswm.h>
#include <windows.h>
// mmsystem.h after windows.h, whose types it uses
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "hosts/sdl/display_server.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// SDL keeps some of its window bookkeeping to its event pumping: pump at least this often even when
// the queue stays empty.
constexpr uint64_t kPumpIntervalMs = 250;

class GdiEventWait final : public EventWait {
 public:
  explicit GdiEventWait(HANDLE timer) : timer_(timer), last_pump_ms_(SDL_GetTicks64()) {}
  ~GdiEventWait() override { CloseHandle(timer_); }
  GdiEventWait(const GdiEventWait&) = delete;
  GdiEventWait& operator=(const GdiEventWait&) = delete;

  void Wait(int64_t timeout_ns) override {
    if (Queued()) {
      Pump();
      return;
    }
    const bool input = Sleep(std::min(timeout_ns, UntilPumpNs()), true);
    if (input || UntilPumpNs() == 0) Pump();
  }

  void WaitNotOnDisplay(int64_t timeout_ns) override {
    Sleep(timeout_ns, false);
    if (UntilPumpNs() == 0) Pump();
  }

 private:
  // Messages for this thread that SDL has not taken yet (posted, sent, input, paint, timers).
  static bool Queued() { return HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0; }

  int64_t UntilPumpNs() const {
    const uint64_t since = SDL_GetTicks64() - last_pump_ms_;
    return since >= kPumpIntervalMs ? 0 : static_cast<int64_t>(kPumpIntervalMs - since) * 1'000'000;
  }

  void Pump() {
    SDL_PumpEvents();
    last_pump_ms_ = SDL_GetTicks64();
  }

  // Waits up to timeout_ns on the timer (and the message queue, when watch_queue): whether a message came.
  bool Sleep(int64_t timeout_ns, bool watch_queue) const {
    if (timeout_ns <= 0) return false;
    LARGE_INTEGER due;
    due.QuadPart = -std::max<int64_t>(timeout_ns / 100, 1);  // relative, in 100 ns units
    if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      const DWORD ms = static_cast<DWORD>((timeout_ns + 999'999) / 1'000'000);
      if (!watch_queue) {
        ::Sleep(ms);
        return false;
      }
      return MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
    }
    if (!watch_queue) {
      WaitForSingleObject(timer_, INFINITE);
      return false;
    }
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &timer_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 + 1) {
      CancelWaitableTimer(timer_);
      return true;
    }
    return false;
  }

  HANDLE timer_;
  uint64_t last_pump_ms_;
};

// Ctrl+Break (Ctrl+Pause) arrives as the virtual key VK_CANCEL. Windows gives it scan code 0x46, which
// SDL names Scroll Lock, so that the key rules see Ctrl+Scroll Lock, the break; wine gives it a scan
// code of its own, which SDL names no key and drops. Seen in the window's messages, it goes to the window
// as the key the rules know for the break, Ctrl+Pause, whatever its scan code. Where SDL sent its own
// Ctrl+Scroll Lock as well, the second break finds the intro ended by the first.
void SDLCALL TakeBreakKey(void* /*userdata*/, void* /*window*/, unsigned int message, Uint64 key,
                          Sint64 flags) {
  if ((message != WM_KEYDOWN && message != WM_SYSKEYDOWN) || key != VK_CANCEL) return;
  SDL_Event event = {};
  event.key.type = SDL_KEYDOWN;
  event.key.timestamp = SDL_GetTicks();
  event.key.state = SDL_PRESSED;
  event.key.repeat = (flags & (Sint64{1} << 30)) != 0 ? 1 : 0;  // the key was down before this message
  event.key.keysym.scancode = SDL_SCANCODE_PAUSE;
  event.key.keysym.sym = SDLK_PAUSE;
  event.key.keysym.mod = static_cast<Uint16>(SDL_GetModState() | KMOD_LCTRL);
  SDL_PushEvent(&event);
}

class GdiDisplayServer final : public DisplayServer {
 public:
  GdiDisplayServer() { SDL_SetWindowsMessageHook(TakeBreakKey, nullptr); }
  ~GdiDisplayServer() override { SDL_SetWindowsMessageHook(nullptr, nullptr); }
  GdiDisplayServer(const GdiDisplayServer&) = delete;
  GdiDisplayServer& operator=(const GdiDisplayServer&) = delete;

  // Windows has no connection to lose.
  void WatchConnection(void (* /*lost*/)(const char* cause)) override {}
  std::unique_ptr<Presenter> CreatePresenter(SDL_Window* /*window*/) override { return nullptr; }

  std::unique_ptr<EventWait> CreateEventWait(SDL_Window* window) override {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
      return nullptr;
    HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
      // A timer of the system's tick, made as fine as it goes.
      timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
      static const bool period_set = timeBeginPeriod(1) == TIMERR_NOERROR;
      (void)period_set;
    }
    if (timer == nullptr) return nullptr;
    return std::make_unique<GdiEventWait>(timer);
  }
};

}  // namespace

// The Windows display server when SDL's video driver is "windows", else nullptr.
std::unique_ptr<DisplayServer> MakeGdiDisplayServer(const char* video_driver) {
  if (video_driver == nullptr || std::strcmp(video_driver, "windows") != 0) return nullptr;
  return std::make_unique<GdiDisplayServer>();
}
