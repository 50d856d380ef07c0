// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: a run in a forked child with its output captured, and the frame loop's
// step a test program takes.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/process.h"

// One step of a test program's frame loop: pixel `at` (modulo the screen) of its frame takes `value`, and
// the frame is presented at the next retrace, as the intro's own loop does.
inline void PresentFrameWith(uint8_t (&frame)[kScreenBytes], uint32_t at, uint8_t value) {
  BackBuffer = frame;
  frame[at % kScreenBytes] = value;
  WaitRetraceStart();
  WaitRetraceEnd();
  PresentFrame();
}

// Runs body in a forked child with its standard output and error captured; returns the wait status.
struct ChildResult {
  int status = 0;
  std::string out;
  std::string err;
};

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// meanwhile (when given) runs in the parent while the child runs, before its output is read.
inline ChildResult RunChild(void (*body)(), void (*meanwhile)() = nullptr) {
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

// Ten frames that all differ, then the end with code 0.
inline void PresentTenFrames() {
  SetVideoMode(kModeGraphics);
  static uint8_t frame[kScreenBytes];
  for (uint32_t i = 0; i < 10; ++i) PresentFrameWith(frame, i, static_cast<uint8_t>(i + 1));
  EndProgram(0);
}
