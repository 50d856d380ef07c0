// On Windows the window waits in SDL itself (SDL_WaitEventTimeout, woken by a posted event) on a thread
// of its own: this wait is never active.
#include "hosts/sdl/sdl_event_wait.h"

SdlEventWait::SdlEventWait(SDL_Window* /*window*/) {}

void SdlEventWait::Pump() { SDL_PumpEvents(); }

void SdlEventWait::Wait(int64_t /*timeout_ns*/) {}

void SdlEventWait::WaitNotOnDisplay(int64_t /*timeout_ns*/) {}
