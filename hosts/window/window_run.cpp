// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/window/window_run.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "hosts/os/os_services.h"
#include "hosts/window/window_host.h"
#include "platform/process.h"

namespace {

// What the intro's own lines on standard error begin with.
std::string error_name = "intro";

}  // namespace

void SetErrorName(std::string_view started_as) {
  const size_t slash = started_as.find_last_of("/\\");
  if (slash != std::string_view::npos) started_as.remove_prefix(slash + 1);
  if (!started_as.empty()) error_name = started_as;
}

const char* ErrorName() { return error_name.c_str(); }

WindowSize DefaultWindowSize(int usable_w, int usable_h) {
  // Room for a title bar and a frame around the window.
  constexpr int kFrameW = 16, kFrameH = 48;
  const int room_w = usable_w - kFrameW, room_h = usable_h - kFrameH;
  if (room_w >= 1280 && room_h >= 960) return WindowSize{1280, 960};
  int units = std::min(room_w / 4, room_h / 3);
  // A screen with no room for 320x240 and a frame: the largest 4:3 window the screen itself holds.
  if (units < 80) units = std::max(1, std::min(usable_w / 4, usable_h / 3));
  return WindowSize{units * 4, units * 3};
}

void SayNoWindow(const char* what, const char* cause) {
  std::fprintf(stderr, "%s: %s (%s); to run without a window use: introtool record PROGRAM_FILE --out DIR\n",
               error_name.c_str(), what, cause);
}

void QuitAtOnce() {
  FinishMirroredLine();
  QuitProcess(kExitBreak);
}

void DisplayLost(const char* cause) {
  FinishMirroredLine();
  std::fprintf(stderr, "%s: lost the display (%s)\n", error_name.c_str(), cause);
  QuitProcess(1);
}
