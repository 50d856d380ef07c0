// SPDX-License-Identifier: GPL-3.0-or-later
// The window hosts: SDL's window under SDL's dummy video driver (key presses turned into BIOS keys,
// synthetic events that end the animation or break it, the hotkeys that never become keys, the ways the
// process ends at once), and the intro's own X11 window on an X server of the test's own (run in forked
// children).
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
#include "hosts/x11/x11_window.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "support/xvfb.h"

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

// One step of a test program's frame loop: pixel `at` (modulo the screen) of its frame takes `value`, and
// the frame is presented at the next retrace, as the intro's own loop does.
void PresentFrameWith(uint8_t (&frame)[kScreenBytes], uint32_t at, uint8_t value) {
  BackBuffer = frame;
  frame[at % kScreenBytes] = value;
  WaitRetraceStart();
  WaitRetraceEnd();
  PresentFrame();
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

// Runs body in a forked child with its standard output and error captured; returns the wait status.
struct ChildResult {
  int status = 0;
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// meanwhile (when given) runs in the parent while the child runs, before its output is read.
ChildResult RunChild(void (*body)(), void (*meanwhile)() = nullptr) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    alarm(20);  // a child that hangs dies of the alarm and fails the test
    body();
    _exit(77);
  }
  close(out[1]);
  close(err[1]);
  if (meanwhile != nullptr) meanwhile();
  ChildResult result;
  result.out = ReadAll(out[0]);
  result.err = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  waitpid(pid, &result.status, 0);
  return result;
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

void PresentTenFrames() {
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  for (uint32_t i = 0; i < 10; ++i) PresentFrameWith(frame, i, static_cast<uint8_t>(i + 1));
  EndProgram(0);
}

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

std::string own_display;

// The intro's own X11 window titled "quorvantis" on own_display's X server, as the intro runs it there.
int RunInOwnX11Window(void (*program)()) {
  setenv("DISPLAY", own_display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  return RunInX11Window(program, "quorvantis", false).value_or(78);
}

// The program in the intro's own X11 window, in a child, while meanwhile runs in the parent.
void (*own_x11_program)() = nullptr;
ChildResult RunOnOwnX11(void (*program)(), void (*meanwhile)()) {
  own_x11_program = program;
  return RunChild([] { _exit(RunInOwnX11Window(own_x11_program)); }, meanwhile);
}
OwnXServer* own_server = nullptr;
void PrintPartOfALineThenAnimate() {
  InitConsole();
  SetVideoMode(kModeText);
  PrintText("partial");
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  for (uint32_t n = 0;; ++n) PresentFrameWith(frame, n, static_cast<uint8_t>(n));
}

TEST_F(WindowTest, LosingTheDisplayMidRunEndsItAtOnceWithOneLineAfterTheTerminalCopysAndExitCode1) {
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  own_server = &server;
  const ChildResult child = RunOnOwnX11(PrintPartOfALineThenAnimate, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    own_server->Stop();
  });
  own_server = nullptr;
  ASSERT_TRUE(WIFEXITED(child.status)) << "status " << child.status << "\n" << child.err;
  EXPECT_EQ(WEXITSTATUS(child.status), 1) << child.err;
  EXPECT_EQ(child.out, "partial\n");
  EXPECT_EQ(child.err.rfind("intro: lost the display (", 0), 0u) << child.err;
  EXPECT_EQ(child.err.find('\n'), child.err.size() - 1) << child.err;
}

}  // namespace

namespace {

// Three seconds of frames that all differ, then the end.
void AnimateThreeSeconds() {
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  for (uint32_t n = 0; n < 210; ++n) PresentFrameWith(frame, n * 997, static_cast<uint8_t>(n + 1));
  EndProgram(0);
}

// On a real display the intro serves the window in its own waits: a key pressed there ends the animation
// (read in the frame loop's waits), and one pressed while the intro waits for a key ends that wait.
void AnimateThenWaitForASecondKey() {
  AnimateUntilKey();
  SetVideoMode(kModeText);
  seen.codes.push_back(TakeKey());
  seen.codes.push_back(TakeKey());  // the queue is empty: this waits for the next key
  EndProgram(seen.codes == std::vector<int>{'x', 'y'} ? 0 : 1);
}

// Types x into the intro's window once it is there, then y a little later, as a user would (through the
// server's own input, not events sent to the window).
void TypeXThenY() {
  const std::string xdotool = "DISPLAY=" + own_display + " xdotool ";
  const std::string steps[] = {"search --sync --name '^quorvantis$' windowfocus --sync", "key x", "sleep 0.5",
                               "key y"};
  for (const std::string& step : steps) EXPECT_EQ(std::system((xdotool + step).c_str()), 0) << step;
}

TEST_F(WindowTest, OnX11KeysPressedOnTheDisplayReachTheAnimationAndAWaitForAKey) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool to type with";
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  const ChildResult child = RunOnOwnX11(AnimateThenWaitForASecondKey, TypeXThenY);
  ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << "keys taken were not x then y; " << child.err;
}

void AnimateUntilAKeyThenEnd() {
  AnimateUntilKey();
  EndProgram(0);
}

// Alt+Enter twice, then whether the window can still be resized freely, then a key to end the run.
bool freely_resizable_after_fullscreen = false;
void ToggleFullscreenTwiceThenLook() {
  const std::string xdotool = "DISPLAY=" + own_display + " xdotool ";
  const std::string steps[] = {"search --sync --name '^quorvantis$' windowfocus --sync",
                               "sleep 0.3",
                               "key alt+Return",
                               "sleep 0.3",
                               "key alt+Return",
                               "sleep 0.3"};
  for (const std::string& step : steps) EXPECT_EQ(std::system((xdotool + step).c_str()), 0) << step;
  freely_resizable_after_fullscreen = own_server->WindowFreelyResizable("quorvantis");
  EXPECT_EQ(std::system((xdotool + "key q").c_str()), 0);
}

// The fullscreen toggle and back leave the window as resizable as it was (SDL, given a window it did not
// make, would pin its size hints on the way back).
TEST_F(WindowTest, OnX11FullscreenAndBackLeaveTheWindowResizable) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool to type with";
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  own_server = &server;
  freely_resizable_after_fullscreen = false;
  const ChildResult child = RunOnOwnX11(AnimateUntilAKeyThenEnd, ToggleFullscreenTwiceThenLook);
  own_server = nullptr;
  ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.err;
  EXPECT_TRUE(freely_resizable_after_fullscreen);
}

// A long release check's shape: a large sparse file read in 1 MiB blocks, again and again, with no wait
// between the blocks, for up to 15 s; then the end with code 0.
std::string sparse_file;
void ReadBlocksForFifteenSeconds() {
  InitConsole();
  SetVideoMode(kModeText);
  PrintText("checking");
  static std::vector<uint8_t> block(1 << 20);
  const int64_t end_ns = CurrentHost().NowNs() + 15'000'000'000;
  while (CurrentHost().NowNs() < end_ns) {
    FileHandle file = OpenFile(sparse_file);
    for (int64_t left = FileSize(file); left > 0 && CurrentHost().NowNs() < end_ns;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
      FileRead(file, block.data(), n);
      left -= static_cast<int64_t>(n);
    }
    FileClose(file);
  }
  EndProgram(0);
}

TEST_F(WindowTest, OnX11ClosingTheWindowDuringALongReadEndsTheProgramWith255) {
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  own_server = &server;
  char name[] = "/tmp/window_sparse_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, int64_t{8} << 30), 0);
  close(fd);
  sparse_file = name;
  const ChildResult child = RunOnOwnX11(ReadBlocksForFifteenSeconds, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the reads
    EXPECT_TRUE(own_server->CloseWindowNamed("quorvantis"));
  });
  own_server = nullptr;
  unlink(name);
  ASSERT_TRUE(WIFEXITED(child.status)) << "status " << child.status << "\n" << child.err;
  EXPECT_EQ(WEXITSTATUS(child.status), kExitBreak) << "the reads ran to their end; " << child.err;
  EXPECT_EQ(child.out, "checking\n");
}

// From 0.7 s to 2.2 s of the run, a window of another client (this process's) covers the whole screen.
void CoverTheScreenForASecondAndAHalf() {
  setenv("DISPLAY", own_display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
  SDL_Rect bounds{0, 0, 800, 600};
  SDL_GetDisplayBounds(0, &bounds);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  SDL_Window* cover = SDL_CreateWindow("cover", 0, 0, bounds.w, bounds.h, SDL_WINDOW_BORDERLESS);
  SDL_PumpEvents();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (cover != nullptr) SDL_DestroyWindow(cover);
  SDL_PumpEvents();
  SDL_Quit();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

TEST_F(WindowTest, AWhollyCoveredWindowIsNotDrawnUntilItShowsAgain) {
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  const ChildResult child = RunChild(
      [] {
        setenv("INTRO_WINDOW_STATS", "1", 1);
        _exit(RunInOwnX11Window(AnimateThreeSeconds));
      },
      CoverTheScreenForASecondAndAHalf);
  ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.err;
  const size_t at = child.err.find("pictures shown ");
  ASSERT_NE(at, std::string::npos) << child.err;
  const int shown = std::atoi(child.err.c_str() + at + 15);
  // 210 frames; about 105 of them while covered. Shown again after: more than the first 0.7 s gave.
  EXPECT_LT(shown, 170) << child.err;
  EXPECT_GT(shown, 60) << child.err;
}

}  // namespace

namespace {

// A few frames, then what the process has loaded and how many threads it has, as text on the console.
void AnimateThenReportTheProcess() {
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  for (uint32_t n = 0; n < 20; ++n) PresentFrameWith(frame, n, static_cast<uint8_t>(n + 1));
  std::string maps, status;
  for (const auto& [path, text] :
       {std::pair{"/proc/self/maps", &maps}, std::pair{"/proc/self/status", &status}}) {
    const int fd = open(path, O_RDONLY);
    *text = ReadAll(fd);
    close(fd);
  }
  InitConsole();
  for (const char* library : {"libGL", "libEGL", "libGLX", "libLLVM", "dri.so"}) {
    if (maps.find(library) != std::string::npos) PrintLine(std::string("loaded ") + library);
  }
  const size_t threads = status.find("Threads:");
  PrintLine("threads " +
            std::to_string(threads == std::string::npos ? 0 : std::atoi(status.c_str() + threads + 8)));
  EndProgram(0);
}

TEST_F(WindowTest, OnX11TheWindowPresentsThroughSharedMemoryWithoutOpenGlOnOneThread) {
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  const ChildResult child = RunChild([] {
    setenv("INTRO_WINDOW_STATS", "1", 1);
    unsetenv("INTRO_PRESENT");
    _exit(RunInOwnX11Window(AnimateThenReportTheProcess));
  });
  ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.err;
  // The intro serves the window in its waits, and nothing is loaded that starts threads of its own (a
  // sanitizer adds threads of its own).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr int kThreads = 3;
#else
  constexpr int kThreads = 1;
#endif
  ASSERT_EQ(child.out.rfind("threads ", 0), 0u) << child.out;
  EXPECT_LE(std::atoi(child.out.c_str() + 8), kThreads) << child.out;
  EXPECT_NE(child.err.find("through the X11 shared memory;"), std::string::npos) << child.err;
}

}  // namespace

namespace {

// A few frames, then the window's place and size on the screen as a console line (looked at from a
// connection of the test's own).
void AnimateThenReportTheWindow() {
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  for (uint32_t n = 0; n < 20; ++n) PresentFrameWith(frame, n, static_cast<uint8_t>(n + 1));
  int x = 0, y = 0, w = 0, h = 0;
  own_server->WindowGeometry("quorvantis", x, y, w, h);
  InitConsole();
  PrintLine("window " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + "," +
            std::to_string(y));
  EndProgram(0);
}

bool through_sdl = false;

// Screens of other depths and sizes than a desktop's usual 24 bits, and servers without shared memory:
// how the picture is put on the window, or the one line of refusal, and a window that fits the screen
// at 4:3.
TEST_F(WindowTest, OnX11ScreensOfOtherDepthsAndSmallScreensGetAFittingWindowOrOneLine) {
  struct Case {
    const char* screen;     // Xvfb's WxHxD
    const char* without;    // an extension the server does not offer, or nullptr
    bool sdl;               // INTRO_PRESENT=surface: SDL's window and its window surface
    const char* presenter;  // in the stats line; nullptr: refused with one line naming the depth
    int max_w, max_h;       // the screen's size
  };
  const Case cases[] = {
      {"800x600x30", nullptr, false, "X11 shared memory (10-bit channels)", 800, 600},
      {"800x600x16", nullptr, false, "X11 shared memory (16-bit pixels)", 800, 600},
      {"800x600x24", "MIT-SHM", false, "X11 image puts", 800, 600},
      {"800x600x16", "MIT-SHM", false, "X11 image puts (16-bit pixels)", 800, 600},
      {"800x600x24", nullptr, true, "window surface", 800, 600},
      {"800x600x8", nullptr, false, nullptr, 800, 600},
      {"320x200x24", nullptr, false, "X11 shared memory", 320, 200},
      {"336x288x24", nullptr, false, "X11 shared memory", 336, 288},
  };
  for (const Case& c : cases) {
    OwnXServer server(c.screen, c.without);
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
    own_display = server.Display();
    own_server = &server;
    through_sdl = c.sdl;
    const ChildResult child = RunChild([] {
      setenv("INTRO_WINDOW_STATS", "1", 1);
      if (!through_sdl) _exit(RunInOwnX11Window(AnimateThenReportTheWindow));
      setenv("DISPLAY", own_display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("INTRO_PRESENT", "surface", 1);
      _exit(RunInWindow(AnimateThenReportTheWindow, MakeDisplayServer, DisplayServersLetSdlStart));
    });
    own_server = nullptr;
    const std::string name = std::string(c.screen) + (c.without != nullptr ? " without " : "") +
                             (c.without != nullptr ? c.without : "") + (c.sdl ? " SDL's surface" : "");
    ASSERT_TRUE(WIFEXITED(child.status)) << name << ": " << child.err;
    if (c.presenter == nullptr) {
      EXPECT_EQ(WEXITSTATUS(child.status), 1) << name;
      EXPECT_EQ(child.err.find('\n'), child.err.size() - 1) << name << ": " << child.err;
      EXPECT_NE(child.err.find("8 bits"), std::string::npos) << name << ": " << child.err;
      EXPECT_NE(child.err.find("not supported"), std::string::npos) << name << ": " << child.err;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << name << ": " << child.err;
    EXPECT_NE(child.err.find(std::string("through the ") + c.presenter + ";"), std::string::npos)
        << name << ": " << child.err;
    int w = 0, h = 0, x = -1, y = -1;
    ASSERT_EQ(std::sscanf(child.out.c_str(), "window %dx%d at %d,%d", &w, &h, &x, &y), 4)
        << name << child.out;
    EXPECT_EQ(w * 3, h * 4) << name << ": " << child.out;
    EXPECT_GE(x, 0) << name << ": " << child.out;
    EXPECT_GE(y, 0) << name << ": " << child.out;
    EXPECT_LE(x + w, c.max_w) << name << ": " << child.out;
    EXPECT_LE(y + h, c.max_h) << name << ": " << child.out;
  }
}

}  // namespace

namespace {

std::string probe_folder;

// Where no session bus is named, libdbus runs dbus-launch to find one (and may start one): a dbus-launch
// of the test's own, first in PATH, leaves a mark when it is run.
TEST_F(WindowTest, OnX11TheWindowStartsWithoutLookingForASessionBus) {
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  char folder[] = "/tmp/window_bus_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  probe_folder = folder;
  const std::string launcher = probe_folder + "/dbus-launch";
  {
    std::FILE* script = std::fopen(launcher.c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fprintf(script, "#!/bin/sh\ntouch '%s/ran'\nexit 1\n", folder);
    std::fclose(script);
  }
  ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
  const ChildResult child = RunChild([] {
    setenv("DISPLAY", own_display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const char* path = std::getenv("PATH");
    setenv("PATH", (probe_folder + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    _exit(RunInOwnX11Window(PresentTenFrames));
  });
  const bool ran = access((probe_folder + "/ran").c_str(), F_OK) == 0;
  unlink((probe_folder + "/ran").c_str());
  unlink(launcher.c_str());
  rmdir(folder);
  ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.err;
  EXPECT_FALSE(ran) << "dbus-launch was run";
}

}  // namespace

namespace {

// Animates until a key or for up to ten seconds, then ends with 0.
void AnimateForTenSeconds() {
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  for (uint32_t n = 0; n < 701 && !KeyWaiting(); ++n)
    PresentFrameWith(frame, n * 997, static_cast<uint8_t>(n));
  EndProgram(0);
}

int destroy_after_ms = 0;

// Another client destroying the window (as `xdotool windowclose` does) at any time of the run: the run
// ends with one line of the intro's and exit code 1, not the X library's report of the error.
TEST_F(WindowTest, OnX11TheWindowDestroyedByAnotherClientEndsTheRunWithOneLineAndExitCode1) {
  for (const int after_ms : {0, 300, 1500}) {
    OwnXServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
    own_display = server.Display();
    own_server = &server;
    destroy_after_ms = after_ms;
    const ChildResult child = RunOnOwnX11(AnimateForTenSeconds, [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(destroy_after_ms));
      EXPECT_TRUE(own_server->DestroyWindowNamed("quorvantis"));
    });
    own_server = nullptr;
    ASSERT_TRUE(WIFEXITED(child.status)) << after_ms << " ms: status " << child.status << "\n" << child.err;
    EXPECT_EQ(WEXITSTATUS(child.status), 1) << after_ms << " ms: " << child.err;
    EXPECT_EQ(child.err.find('\n'), child.err.size() - 1) << after_ms << " ms: " << child.err;
    EXPECT_EQ(child.err.rfind("intro: lost the display (", 0), 0u) << after_ms << " ms: " << child.err;
  }
}

// A server without XRandR (or without shared memory, or the X keyboard extension): a normal run says
// nothing on standard error.
TEST_F(WindowTest, OnX11AServerWithoutAnExtensionGivesANormalRunWithNothingOnStandardError) {
  for (const char* without : {"RANDR", "MIT-SHM", "XKEYBOARD"}) {
    OwnXServer server("800x600x24", without);
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
    own_display = server.Display();
    const ChildResult child = RunOnOwnX11(PresentTenFrames, nullptr);
    ASSERT_TRUE(WIFEXITED(child.status)) << without << ": " << child.err;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << without << ": " << child.err;
    EXPECT_EQ(child.err, "") << without;
  }
}

// Sockets among the open descriptors of process pid.
int OpenSockets(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
  int sockets = 0;
  for (int fd = 0; fd < 256; ++fd) {
    char target[64] = {};
    if (readlink((folder + std::to_string(fd)).c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).starts_with("socket:"))
      ++sockets;
  }
  return sockets;
}

// The intro holds its one window on its one connection for the whole run: looked at every 50 ms from
// start to end, the server never has more than one window of the intro's, and the intro never more than
// one socket (its connection to the server).
TEST_F(WindowTest, OnX11OneWindowOnOneConnectionServesTheWholeRun) {
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  const int before = server.TopLevelWindows();
  ASSERT_GE(before, 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    alarm(20);
    _exit(RunInOwnX11Window(AnimateThreeSeconds));
  }
  close(out[1]);
  int most_windows = 0, most_sockets = 0, looks_with_window = 0;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const int windows = server.TopLevelWindows() - before;
    const int sockets = OpenSockets(pid);
    most_windows = std::max(most_windows, windows);
    most_sockets = std::max(most_sockets, sockets);
    if (windows == 1) ++looks_with_window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(most_windows, 1);
  EXPECT_EQ(most_sockets, 1);
  // Three seconds of run, looked at every 50 ms: the window was there for nearly all of it.
  EXPECT_GT(looks_with_window, 40);
}

const char* own_title = nullptr;

// Any title: UTF-8 in _NET_WM_NAME as given, Latin-1 in WM_NAME with what Latin-1 has not as '?'.
TEST_F(WindowTest, OnX11TheTitleIsUtf8InNetWmNameAndLatin1InWmName) {
  struct Case {
    const char* title;
    const char* wm_name;
  };
  const Case cases[] = {
      {"quorvantis", "quorvantis"},
      {"Qu\xC3\xB6rvantis \xE2\x80\x94 d\xC3\xA9mo", "Qu\xF6rvantis ? d\xE9mo"},
      {"\xF0\x9F\x8E\xB5 intro", "? intro"},
  };
  for (const Case& c : cases) {
    OwnXServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
    own_display = server.Display();
    own_server = &server;
    own_title = c.title;
    const ChildResult child = RunChild([] {
      setenv("DISPLAY", own_display.c_str(), 1);
      _exit(RunInX11Window(
                [] {
                  SetVideoMode(kModeGraphics);
                  PauseMs(50);
                  std::string net_wm_name, wm_name;
                  own_server->WindowTitles(net_wm_name, wm_name);
                  // (as bytes on standard error: the console's copy would be code page 437's)
                  std::fprintf(stderr, "%s|%s\n", net_wm_name.c_str(), wm_name.c_str());
                  EndProgram(0);
                },
                own_title, false)
                .value_or(78));
    });
    own_server = nullptr;
    ASSERT_TRUE(WIFEXITED(child.status)) << c.title;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << c.title << ": " << child.err;
    EXPECT_EQ(child.err, std::string(c.title) + "|" + c.wm_name + "\n");
  }
}

}  // namespace

namespace {

WindowManagerLog window_manager_log;

// The animation until a key, then 1.5 s for the keyboard's repeats; the exit code is the keys waiting.
void AnimateThenCountTheKeys() {
  AnimateUntilKey();
  PauseMs(1500);
  int keys = 0;
  for (; KeyWaiting(); ++keys) TakeKey();
  EndProgram(keys);
}

// With a window manager's part played by the test (one that maps windows only when it gets to it, and
// does not say it is there: the window takes the keyboard itself once mapped): its ping is answered;
// Alt+Enter held down (the server repeating Enter) asks for fullscreen once, and pressed again asks to
// leave it; a held key repeats as the keyboard's repeat.
TEST_F(WindowTest, OnX11TheWindowAnswersTheWindowManagerAndAHeldAltEnterTogglesOnce) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool to type with";
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  own_server = &server;
  window_manager_log = {};
  const ChildResult child = RunOnOwnX11(AnimateThenCountTheKeys, [] {
    window_manager_log = own_server->StandInForTheWindowManager(
        "quorvantis", {"ping", "keydown alt+Return", "sleep 1", "keyup alt+Return", "key alt+Return",
                       "keydown a", "sleep 1", "keyup a"});
  });
  own_server = nullptr;
  ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
  EXPECT_GT(WEXITSTATUS(child.status), 1) << "a held key did not repeat; " << child.err;
  EXPECT_EQ(window_manager_log.steps_failed, 0);
  EXPECT_EQ(window_manager_log.pings_answered, 1);
  EXPECT_EQ(window_manager_log.fullscreen_on, 1);
  EXPECT_EQ(window_manager_log.fullscreen_off, 1);
}

// Fills the screen with colour 15 (white in mode 13h's palette) and keeps presenting it.
void PresentWhiteForThreeSeconds() {
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  std::fill(std::begin(frame), std::end(frame), uint8_t{15});
  for (uint32_t n = 0; n < 210; ++n) PresentFrameWith(frame, 0, 15);
  EndProgram(0);
}

std::vector<std::string> resized_pixels;

// The window resized by the user (a window manager's resize: xdotool windowsize) shows the picture at its
// new size, centred at 4:3.
TEST_F(WindowTest, OnX11AResizedWindowShowsThePictureAtItsNewSize) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool to type with";
  OwnXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
  own_display = server.Display();
  own_server = &server;
  resized_pixels.clear();
  const ChildResult child = RunOnOwnX11(PresentWhiteForThreeSeconds, [] {
    const std::string xdotool = "DISPLAY=" + own_display + " xdotool ";
    for (const char* size : {"400 300", "700 400"}) {
      EXPECT_EQ(std::system((xdotool + "search --sync --name '^quorvantis$' windowsize " + size).c_str()), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      resized_pixels.push_back(own_server->WindowPixels("quorvantis"));
    }
  });
  own_server = nullptr;
  ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.err;
  // At 400x300 the picture fills the window; at 700x400 it is 533x400 between black bars of 83.
  ASSERT_EQ(resized_pixels.size(), 2u);
  EXPECT_EQ(resized_pixels[0], "400x300: centre white, corner white, at 40 white");
  EXPECT_EQ(resized_pixels[1], "700x400: centre white, corner black, at 40 black");
}

}  // namespace

namespace {

const char* unreachable_display = nullptr;
bool unreachable_fall_back = false;

// X11 named with no X display to be had: one line begun with the intro's name, exit code 1; where X11
// was not named alone, the run is left to the next display server (nothing said, nothing run).
TEST_F(WindowTest, OnX11WithoutAnXDisplayOneLineOrTheNextDisplayServer) {
  struct Case {
    const char* display;  // DISPLAY, nullptr: unset
    bool fall_back;
    const char* cause;  // in the line; nullptr: no line, left to the next
  };
  const Case cases[] = {
      {nullptr, false, "DISPLAY is not set"},
      {":9876", false, "cannot open the X display :9876"},
      {":9876", true, nullptr},
  };
  for (const Case& c : cases) {
    unreachable_display = c.display;
    unreachable_fall_back = c.fall_back;
    // (exit code 42: the run was left to the next display server)
    const ChildResult child = RunChild([] {
      if (unreachable_display != nullptr) {
        setenv("DISPLAY", unreachable_display, 1);
      } else {
        unsetenv("DISPLAY");
      }
      _exit(RunInX11Window([] { EndProgram(0); }, "quorvantis", unreachable_fall_back).value_or(42));
    });
    const std::string name =
        std::string(c.display != nullptr ? c.display : "(unset)") + (c.fall_back ? ", falling back" : "");
    ASSERT_TRUE(WIFEXITED(child.status)) << name;
    EXPECT_EQ(child.out, "") << name;
    if (c.cause == nullptr) {
      EXPECT_EQ(WEXITSTATUS(child.status), 42) << name << ": " << child.err;
      EXPECT_EQ(child.err, "") << name;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(child.status), 1) << name;
    EXPECT_EQ(child.err.find('\n'), child.err.size() - 1) << name << ": " << child.err;
    EXPECT_EQ(child.err.rfind("intro: no display available (", 0), 0u) << name << ": " << child.err;
    EXPECT_NE(child.err.find(c.cause), std::string::npos) << name << ": " << child.err;
  }
}

}  // namespace
