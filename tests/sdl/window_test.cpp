// SPDX-License-Identifier: GPL-3.0-or-later
// SDL's window under SDL's dummy video driver: key presses turned into BIOS keys, synthetic events that
// end the animation or break it, the hotkeys that never become keys, and the ways the process ends at
// once (run in forked children). The intro's own X11 window: tests/x11.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/display_server.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sdl_window.h"
#include "hosts/window/window_run.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "support/window_runs.h"

namespace {

SDL_Keysym Sym(SDL_Keycode sym, Uint16 mod = KMOD_NONE, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Keysym key{};
  key.sym = sym;
  key.mod = mod;
  key.scancode = scancode;
  return key;
}

TEST(WindowSizeTest, WindowOpensAtTwelveEightyByNineSixtyOrTheLargestFourByThreeThatFits) {
  // Below 336x288 there is no room for 320x240 and a frame: the window fits the screen itself.
  struct Case {
    int usable_w, usable_h;
    WindowSize expected;
  };
  const Case cases[] = {
      {1920, 1200, {1280, 960}}, {2560, 1440, {1280, 960}}, {1366, 728, {904, 678}},
      {1280, 1024, {1264, 948}}, {1920, 1000, {1268, 951}}, {336, 288, {320, 240}},
      {320, 200, {264, 198}},    {300, 200, {264, 198}},    {640, 200, {264, 198}},
      {335, 288, {332, 249}},
  };
  for (const Case& c : cases) {
    const WindowSize size = DefaultWindowSize(c.usable_w, c.usable_h);
    EXPECT_EQ(size, c.expected) << c.usable_w << "x" << c.usable_h << " gave " << size.w << "x" << size.h;
    EXPECT_EQ(size.w * 3, size.h * 4);
  }
}

// SDL's side of the keys: scancodes taken as the HID usages they are, SDL's modifier bits as the BIOS
// rules' own, and the Pause key known by its keysym alone. (The rules themselves: platform's tests.)
TEST(TranslateKeyTest, SdlKeyPressesReachTheBiosRulesAsHidUsagesAndModifiers) {
  struct Case {
    const char* name;
    SDL_Keysym key;
    bool repeat;
    KeyAction action;
    uint8_t ch;
    uint8_t scan;
  };
  const Case cases[] = {
      {"a", Sym(SDLK_a, KMOD_NONE, SDL_SCANCODE_A), false, KeyAction::kKey, 'a', 0x1E},
      {"left shift a", Sym(SDLK_a, KMOD_LSHIFT, SDL_SCANCODE_A), false, KeyAction::kKey, 'A', 0x1E},
      {"right shift a", Sym(SDLK_a, KMOD_RSHIFT, SDL_SCANCODE_A), false, KeyAction::kKey, 'A', 0x1E},
      {"caps a", Sym(SDLK_a, KMOD_CAPS, SDL_SCANCODE_A), false, KeyAction::kKey, 'A', 0x1E},
      {"right ctrl c", Sym(SDLK_c, KMOD_RCTRL, SDL_SCANCODE_C), false, KeyAction::kKey, 3, 0x2E},
      {"right alt x", Sym(SDLK_x, KMOD_RALT, SDL_SCANCODE_X), false, KeyAction::kKey, 0, 0x2D},
      {"num lock keypad 7", Sym(SDLK_KP_7, KMOD_NUM, SDL_SCANCODE_KP_7), false, KeyAction::kKey, '7', 0},
      {"the place of a, whatever the layout names it", Sym(SDLK_q, KMOD_NONE, SDL_SCANCODE_A), false,
       KeyAction::kKey, 'a', 0x1E},
      {"ctrl pause by its keysym alone", Sym(SDLK_PAUSE, KMOD_LCTRL), false, KeyAction::kBreak, 3, 0x46},
      {"alt enter held", Sym(SDLK_RETURN, KMOD_LALT, SDL_SCANCODE_RETURN), true, KeyAction::kIgnore, 0, 0},
      {"super e", Sym(SDLK_e, KMOD_LGUI, SDL_SCANCODE_E), false, KeyAction::kIgnore, 0, 0},
  };
  for (const Case& c : cases) {
    const KeyPress press = TranslateKeyDown(c.key, c.repeat);
    EXPECT_EQ(press.action, c.action) << c.name;
    EXPECT_EQ(press.ch, c.ch) << c.name;
    EXPECT_EQ(press.scan, c.scan) << c.name;
  }
}

void PushKeyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym = Sym(sym, mod);
  SDL_PushEvent(&event);
}

// What a program run in the window saw; the programs are plain functions, so they report here.
struct Seen {
  uint32_t frames_when_key_pending = 0;
  std::vector<int> codes;
};
Seen seen;
int push_after_frames = 0;
std::vector<std::pair<SDL_Keycode, Uint16>> presses;

// The frame loop's shape: frames until a key is pending, the presses pushed once enough frames went by.
void AnimateUntilKey() {
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  uint32_t frames = 0;
  while (!KeyWaiting()) {
    if (frames == static_cast<uint32_t>(push_after_frames)) {
      for (const auto& [sym, mod] : presses) PushKeyDown(sym, mod);
    }
    PresentFrameWith(frame, frames, static_cast<uint8_t>(frames));
    ++frames;
    if (frames > 70 * 20) EndProgram(99);  // the key never came
  }
  seen.frames_when_key_pending = frames;
}

void AnimateThenTakeAllKeys() {
  AnimateUntilKey();
  SetVideoMode(kModeText);
  PauseMs(30);  // the monitor shows the text page and its cursor meanwhile
  while (KeyWaiting()) seen.codes.push_back(TakeKey());
  EndProgram(0);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ResetMachine();
    seen = {};
    push_after_frames = 0;
    presses.clear();
  }
  void TearDown() override { BackBuffer = nullptr; }
};

TEST_F(WindowTest, AKeyPressEndsTheAnimationAndStaysPendingUntilTaken) {
  push_after_frames = 5;
  presses = {{SDLK_x, KMOD_NONE}};
  EXPECT_EQ(RunInWindow(AnimateThenTakeAllKeys, MakeDisplayServer), 0);
  EXPECT_GE(seen.frames_when_key_pending, 6u);
  EXPECT_EQ(seen.codes, (std::vector<int>{'x'}));
}

TEST_F(WindowTest, ExtendedKeyGivesZeroThenItsScanCode) {
  presses = {{SDLK_F10, KMOD_NONE}};
  EXPECT_EQ(RunInWindow(AnimateThenTakeAllKeys, MakeDisplayServer), 0);
  EXPECT_EQ(seen.codes, (std::vector<int>{0, 0x44}));
}

TEST_F(WindowTest, AltEnterAndModifiersAloneAreNotKeys) {
  push_after_frames = 2;
  presses = {
      {SDLK_RETURN, KMOD_LALT}, {SDLK_LSHIFT, KMOD_LSHIFT}, {SDLK_RETURN, KMOD_LALT}, {SDLK_q, KMOD_NONE}};
  EXPECT_EQ(RunInWindow(AnimateThenTakeAllKeys, MakeDisplayServer), 0);
  EXPECT_EQ(seen.codes, (std::vector<int>{'q'}));
}

TEST_F(WindowTest, CtrlPauseIsTheBreakKeystroke) {
  presses = {{SDLK_PAUSE, KMOD_LCTRL}};
  // The break ends the loop like any key; taking it acts on the break request: exit code 255.
  EXPECT_EQ(RunInWindow(AnimateThenTakeAllKeys, MakeDisplayServer), kExitBreak);
  EXPECT_GE(seen.frames_when_key_pending, 1u);
  EXPECT_TRUE(seen.codes.empty());
}

// A program that ends itself through the given host event, then keeps waiting as the intro would.
void (*ending)() = nullptr;
void WaitOnAfterEnding() {
  SetVideoMode(kModeGraphics);
  PauseMs(20);
  ending();
  for (;;) PauseMs(1000);
}

void PushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}
void PushWindowClose() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&event);
}
void PushAltF4() { PushKeyDown(SDLK_F4, KMOD_LALT); }
void RaiseSigint() { kill(getpid(), SIGINT); }
void RaiseSigterm() { kill(getpid(), SIGTERM); }

TEST_F(WindowTest, ClosingTheWindowOrASignalEndsTheProcessAtOnceWith255AndNoText) {
  struct Case {
    const char* name;
    void (*end)();
  };
  const Case cases[] = {{"quit event", PushQuit},
                        {"window close", PushWindowClose},
                        {"alt F4", PushAltF4},
                        {"SIGINT", RaiseSigint},
                        {"SIGTERM", RaiseSigterm}};
  for (const Case& c : cases) {
    ending = c.end;
    const ChildResult child = RunChild([] { _exit(RunInWindow(WaitOnAfterEnding, MakeDisplayServer)); });
    ASSERT_TRUE(WIFEXITED(child.status)) << c.name << ": status " << child.status;
    EXPECT_EQ(WEXITSTATUS(child.status), kExitBreak) << c.name;
    EXPECT_EQ(child.out, "") << c.name;
    EXPECT_EQ(child.err, "") << c.name;
  }
}

// What a program printed, as (text, line break) pairs, and how it ends afterwards.
std::vector<std::pair<std::string, bool>> printed;
bool end_by_signal = false;
void PrintThenEnd() {
  InitConsole();
  SetVideoMode(kModeText);
  for (const auto& [text, line_break] : printed) {
    if (line_break) {
      PrintLine(text);
    } else {
      PrintText(text);
    }
  }
  if (end_by_signal) {
    kill(getpid(), SIGTERM);
    for (;;) PauseMs(1000);
  }
  EndProgram(0);
}

TEST_F(WindowTest, MirroredTextEndsWithALineBreakOnStandardOutputHoweverTheProcessEnds) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> printed;
    bool by_signal;
    std::string out;
  };
  const Case cases[] = {
      {"last row without a break", {{"one", true}, {"two", false}}, false, "one\ntwo\n"},
      {"last row with a break", {{"one", true}, {"two", true}}, false, "one\ntwo\n"},
      {"a bare break after text", {{"two", false}, {"", true}}, false, "two\n"},
      {"text then nothing", {{"two", false}, {"", false}}, false, "two\n"},
      {"nothing printed", {}, false, ""},
      {"ended by a signal mid-line", {{"one", true}, {"two", false}}, true, "one\ntwo\n"},
  };
  for (const Case& c : cases) {
    printed = c.printed;
    end_by_signal = c.by_signal;
    const ChildResult child = RunChild([] { _exit(RunInWindow(PrintThenEnd, MakeDisplayServer)); });
    ASSERT_TRUE(WIFEXITED(child.status)) << c.name << ": status " << child.status;
    EXPECT_EQ(WEXITSTATUS(child.status), c.by_signal ? kExitBreak : 0) << c.name;
    EXPECT_EQ(child.out, c.out) << c.name;
  }
}

// Without a display: one line, begun with the name the intro was started as, whichever video drivers
// SDL tries and whatever the libraries beneath it say as they fail (Wayland's client library complains
// of a missing XDG_RUNTIME_DIR).
const char* no_display_driver = nullptr;
const char* started_as = nullptr;
TEST_F(WindowTest, WithoutADisplayOneLineBegunWithTheNameItWasStartedAsNamesTheCauseAndTheHeadlessWay) {
  struct Case {
    const char* driver;  // SDL_VIDEODRIVER, or nullptr for SDL's own order
    const char* started_as;
    const char* prefix;
  };
  const Case cases[] = {
      {"x11", "/usr/games/quorvantis", "quorvantis: "},
      {nullptr, "./my-intro", "my-intro: "},
      {"wayland", "demo", "demo: "},
      {"wayland,x11", nullptr, "intro: "},
  };
  for (const Case& c : cases) {
    no_display_driver = c.driver;
    started_as = c.started_as;
    const ChildResult child = RunChild([] {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("XDG_RUNTIME_DIR");
      if (no_display_driver != nullptr) {
        setenv("SDL_VIDEODRIVER", no_display_driver, 1);
      } else {
        unsetenv("SDL_VIDEODRIVER");
      }
      if (started_as != nullptr) SetErrorName(started_as);
      _exit(RunInWindow([] { EndProgram(0); }, MakeDisplayServer));
    });
    const std::string name = c.driver != nullptr ? c.driver : "SDL's order";
    ASSERT_TRUE(WIFEXITED(child.status)) << name;
    EXPECT_EQ(WEXITSTATUS(child.status), 1) << name;
    EXPECT_EQ(child.out, "") << name;
    ASSERT_FALSE(child.err.empty()) << name;
    EXPECT_EQ(child.err.find('\n'), child.err.size() - 1) << name << ": " << child.err;
    EXPECT_EQ(child.err.rfind(c.prefix, 0), 0u) << name << ": " << child.err;
    EXPECT_NE(child.err.find("no display"), std::string::npos) << name << ": " << child.err;
    EXPECT_NE(child.err.find("introtool record"), std::string::npos) << name << ": " << child.err;
  }
}

}  // namespace

namespace {

TEST_F(WindowTest, StatsLineCountsThePresentedFramesAndTimesTheFirstPictureFromTheProcessStart) {
  const ChildResult child = RunChild([] {
    setenv("INTRO_WINDOW_STATS", "1", 1);
    _exit(RunInWindow(PresentTenFrames, MakeDisplayServer));
  });
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  EXPECT_NE(child.err.find("window stats: frames 10 over "), std::string::npos) << child.err;
  EXPECT_NE(child.err.find(" ms after the process started"), std::string::npos) << child.err;
}

}  // namespace

namespace {

void PrintManyLinesThenEnd() {
  InitConsole();
  SetVideoMode(kModeText);
  for (int i = 0; i < 300; ++i) PrintLine("a line of the closing page");
  EndProgram(0);
}

// Runs body in a forked child whose standard output is a pipe that the parent reads `lines` lines of
// (none: it closes it at once) and then closes, as `| head -N` does; returns the wait status.
int RunChildWhoseReaderGoes(void (*body)(), int lines) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    alarm(20);
    body();
    _exit(77);
  }
  close(out[1]);
  for (int seen = 0; seen < lines;) {
    char c = 0;
    if (read(out[0], &c, 1) != 1) break;
    if (c == '\n') ++seen;
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(WindowTest, WhenTheTerminalCopysReaderGoesAwayTheRunGoesOnToItsOwnExitCode) {
  for (const int lines : {0, 1}) {
    const int status =
        RunChildWhoseReaderGoes([] { _exit(RunInWindow(PrintManyLinesThenEnd, MakeDisplayServer)); }, lines);
    ASSERT_TRUE(WIFEXITED(status)) << "reader took " << lines << " lines; status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "reader took " << lines << " lines";
  }
}

}  // namespace
