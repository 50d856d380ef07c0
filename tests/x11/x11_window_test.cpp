// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's own X11 window on an X server of the test's own (run in forked children): keys typed on
// the display, fullscreen, the window manager's close and ping, a long release check, a covered or
// resized window, screens of other depths, servers without an extension, the window destroyed by
// another client, the display going away, one window on one connection for the whole run.
#include "hosts/x11/x11_window.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/display_server.h"
#include "hosts/sdl/sdl_window.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "support/window_runs.h"
#include "support/xvfb.h"

namespace {

// What a program run in the window saw; the programs are plain functions, so they report here.
struct Seen {
  uint32_t frames_when_key_pending = 0;
  std::vector<int> codes;
};
Seen seen;

// The frame loop's shape: frames until a key is pending (typed on the display by the test).
void AnimateUntilKey() {
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  uint32_t frames = 0;
  while (!KeyWaiting()) {
    PresentFrameWith(frame, frames, static_cast<uint8_t>(frames));
    ++frames;
    if (frames > 70 * 20) EndProgram(99);  // the key never came
  }
  seen.frames_when_key_pending = frames;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    seen = {};
  }
  void TearDown() override { BackBuffer = nullptr; }
};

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
bool own_ipc = false;
constexpr int kNoIpcNamespace = 77;

// Screens of other depths and sizes than a desktop's usual 24 bits, and servers without shared memory
// or that cannot reach the intro's (an intro in an IPC namespace of its own, as one on another machine
// is: the server refuses the attach): how the picture is put on the window, or the one line of
// refusal, and a window that fits the screen at 4:3.
TEST_F(WindowTest, OnX11ScreensOfOtherDepthsAndSmallScreensGetAFittingWindowOrOneLine) {
  struct Case {
    const char* screen;     // Xvfb's WxHxD
    const char* without;    // an extension the server does not offer, or nullptr
    bool sdl;               // INTRO_PRESENT=surface: SDL's window and its window surface
    bool own_ipc;           // the intro's shared memory out of the server's reach
    const char* presenter;  // in the stats line; nullptr: refused with one line naming the depth
    int max_w, max_h;       // the screen's size
  };
  const Case cases[] = {
      {"800x600x30", nullptr, false, false, "X11 shared memory (10-bit channels)", 800, 600},
      {"800x600x16", nullptr, false, false, "X11 shared memory (16-bit pixels)", 800, 600},
      {"800x600x24", "MIT-SHM", false, false, "X11 image puts", 800, 600},
      {"800x600x16", "MIT-SHM", false, false, "X11 image puts (16-bit pixels)", 800, 600},
      {"800x600x24", nullptr, false, true, "X11 image puts", 800, 600},
      {"800x600x24", nullptr, true, false, "window surface", 800, 600},
      {"800x600x8", nullptr, false, false, nullptr, 800, 600},
      {"320x200x24", nullptr, false, false, "X11 shared memory", 320, 200},
      {"336x288x24", nullptr, false, false, "X11 shared memory", 336, 288},
  };
  for (const Case& c : cases) {
    OwnXServer server(c.screen, c.without);
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
    own_display = server.Display();
    own_server = &server;
    through_sdl = c.sdl;
    own_ipc = c.own_ipc;
    const ChildResult child = RunChild([] {
      if (own_ipc && unshare(CLONE_NEWIPC) != 0) _exit(kNoIpcNamespace);
      setenv("INTRO_WINDOW_STATS", "1", 1);
      if (!through_sdl) _exit(RunInOwnX11Window(AnimateThenReportTheWindow));
      setenv("DISPLAY", own_display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("INTRO_PRESENT", "surface", 1);
      _exit(RunInWindow(AnimateThenReportTheWindow, MakeDisplayServer, DisplayServersLetSdlStart));
    });
    own_server = nullptr;
    const std::string name = std::string(c.screen) + (c.without != nullptr ? " without " : "") +
                             (c.without != nullptr ? c.without : "") + (c.sdl ? " SDL's surface" : "") +
                             (c.own_ipc ? " out of reach" : "");
    ASSERT_TRUE(WIFEXITED(child.status)) << name << ": " << child.err;
    if (c.own_ipc && WEXITSTATUS(child.status) == kNoIpcNamespace) continue;  // not allowed to make one
    EXPECT_EQ(child.err.find("X Error"), std::string::npos) << name << ": " << child.err;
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
