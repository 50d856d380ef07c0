// SPDX-License-Identifier: GPL-3.0-or-later
// An X server of the test's own (Xvfb on a free display), for tests that need a real display or take it
// away; none when Xvfb is not installed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class OwnXServer {
 public:
  // screen: Xvfb's "WxHxD" for screen 0.
  explicit OwnXServer(const char* screen = "800x600x24") {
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
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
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
  // The id of the screen's default visual ("0x21"), empty when the server cannot be reached.
  std::string DefaultVisualId() const;
  // Whether the top-level window named `name` tells the window manager it may be resized to any size of
  // at least its minimum (its WM_NORMAL_HINTS give no maximum below 4096x4096, nor a minimum of 0x0 with a
  // maximum); false also when there is no such window.
  bool WindowFreelyResizable(const char* name) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};
