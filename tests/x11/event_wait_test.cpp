// SPDX-License-Identifier: GPL-3.0-or-later
// The window's wait on an X11 display: input from the display ends it long before its timeout, and what
// the display sent is then in SDL's event queue; with nothing from the display it runs to its timeout,
// not ending before it. Needs an X server (CI starts Xvfb); skipped without one.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "hosts/x11/x11_display_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kTimeoutNs = 5'000'000'000;
// Far below the timeout: a wait that ends in time was ended by what the test sent, not by the clock.
constexpr auto kWokenWithin = std::chrono::milliseconds(2500);

class EventWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') GTEST_SKIP() << "no X display";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL cannot open the X display: " << SDL_GetError();
    window_ = SDL_CreateWindow("event wait", 0, 0, 64, 40, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  // Waits until SDL's queue is empty and the display has nothing more to say for a moment.
  static void Drain(EventWait& wait) {
    SDL_Event event;
    for (int i = 0; i < 20; ++i) {
      wait.Wait(20'000'000);
      while (SDL_PollEvent(&event) != 0) {
      }
    }
  }
  SDL_Window* window_ = nullptr;
};

TEST_F(EventWaitTest, WithNothingFromTheDisplayTheWaitRunsToItsTimeout) {
  const std::unique_ptr<EventWait> made = CreateX11EventWait(window_);
  ASSERT_NE(made, nullptr) << "the wait did not reach the X connection";
  EventWait& wait = *made;
  Drain(wait);
  // Both waits, on the display and not on it: never shorter than asked, to the nanosecond.
  for (const bool on_display : {true, false}) {
    SCOPED_TRACE(on_display ? "on the display" : "not on the display");
    constexpr int64_t kShortNs = 2'300'001;
    const auto start = Clock::now();
    if (on_display) {
      wait.Wait(kShortNs);
    } else {
      wait.WaitNotOnDisplay(kShortNs);
    }
    EXPECT_GE(Clock::now() - start, std::chrono::nanoseconds(kShortNs));
  }
}

TEST_F(EventWaitTest, InputFromTheDisplayEndsTheWaitAndReachesSdlsQueue) {
  const std::unique_ptr<EventWait> made = CreateX11EventWait(window_);
  ASSERT_NE(made, nullptr);
  EventWait& wait = *made;
  Drain(wait);
  // Showing the window makes the server send the window's map and expose events.
  SDL_ShowWindow(window_);
  bool window_event = false;
  const auto start = Clock::now();
  while (!window_event && Clock::now() - start < kWokenWithin) {
    wait.Wait(kTimeoutNs);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) window_event |= event.type == SDL_WINDOWEVENT;
  }
  EXPECT_TRUE(window_event) << "no window event within " << kWokenWithin.count() << " ms";
}

}  // namespace
