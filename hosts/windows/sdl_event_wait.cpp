// On Windows the monitor waits in SDL itself (SDL_WaitEventTimeout, woken by a posted event): this wait
// is never active.
#include "hosts/sdl/sdl_event_wait.h"

SdlEventWait::SdlEventWait(SDL_Window* /*window*/) {}

SdlEventWait::~SdlEventWait() = default;

void SdlEventWait::Wake() {}

void SdlEventWait::Pump() { SDL_PumpEvents(); }

void SdlEventWait::Wait(int /*timeout_ms*/) {}
