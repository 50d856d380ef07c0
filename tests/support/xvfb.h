// SPDX-License-Identifier: GPL-3.0-or-later
// An X server of the test's own (Xvfb on a free display), for tests that need a real display or take it
// away; none when Xvfb is not installed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// What a window manager sees of a window, for a test that stands in for one on the server: it takes the
// server's redirected requests (maps them as asked), answers nothing itself, and counts the window's
// requests of it. Not thread-safe: one thread drives it.
struct WindowManagerLog {
  int fullscreen_on = 0;   // _NET_WM_STATE requests to add _NET_WM_STATE_FULLSCREEN
  int fullscreen_off = 0;  // ... to remove it
  int pings_answered = 0;  // _NET_WM_PING sent to the window that came back to the root window
  int steps_failed = 0;    // xdotool steps that did not succeed
};

class OwnXServer {
 public:
  // screen: Xvfb's "WxHxD" for screen 0; without: an extension the server does not offer (RANDR, MIT-SHM).
  explicit OwnXServer(const char* screen = "800x600x24", const char* without = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      // -noreset: a client that comes and goes (a query of the screen's visual) must not leave the next
      // connection to meet the server in its reset, where it is refused.
      if (without != nullptr) {
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", "-extension", without, static_cast<char*>(nullptr));
      } else {
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    ssize_t got = 0;
    for (ssize_t n; got < 31 && (n = read(fds[0], buffer + got, sizeof buffer - 1 - got)) > 0;) {
      got += n;
      if (buffer[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got > 1) display_ = std::string(":").append(buffer, static_cast<size_t>(got - 1));
  }
  ~OwnXServer() { Stop(); }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  // ":N", or empty when no server could be started.
  const std::string& Display() const { return display_; }
  // Ends the server at once (SIGKILL), as a crash would.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t Pid() const { return pid_; }

  // Asks the top-level window named `name` to close, as a window manager's close button does
  // (WM_DELETE_WINDOW), once it is there (up to 10 s); false when it never came.
  bool CloseWindowNamed(const char* name) const;
  // Destroys the top-level window named `name` from a connection of the test's own, as another client
  // (`xdotool windowclose`) does, once it is there (up to 10 s); false when it never came.
  bool DestroyWindowNamed(const char* name) const;
  // How many top-level windows (children of the root) there are; -1 when the server cannot be reached.
  int TopLevelWindows() const;
  // The place and size of the top-level window named `name` on the screen; false when there is none.
  bool WindowGeometry(const char* name, int& x, int& y, int& w, int& h) const;
  // The titles of the first top-level window that has a _NET_WM_NAME: that and its WM_NAME, as bytes.
  bool WindowTitles(std::string& net_wm_name, std::string& wm_name) const;
  // The size of the top-level window named `name` and the colour ("white", "black" or its hex) of its
  // pixel at the centre, at (1, 1) and at (40, half its height): "700x400: centre white, corner black,
  // at 40 black"; empty when there is no such window.
  std::string WindowPixels(const char* name) const;
  // Stands in for the window manager until `steps` ran (each an xdotool command line, or "ping" for a
  // _NET_WM_PING sent to the window named `name`), handling requests for 0.3 s after each; what the
  // window asked of it. The window named `name` must appear within 10 s.
  WindowManagerLog StandInForTheWindowManager(const char* name, const std::vector<std::string>& steps) const;

  // Whether the top-level window named `name` tells the window manager it may be resized to any size of
  // at least its minimum (its WM_NORMAL_HINTS give no maximum below 4096x4096, nor a minimum of 0x0 with a
  // maximum); false also when there is no such window.
  bool WindowFreelyResizable(const char* name) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};
