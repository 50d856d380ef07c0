// For a system without display code of its own beyond SDL (Windows): no presenter of its own, no watch
// on the display connection (SDL reports a lost display as it can), and the event wait's short wait the
// same as its whole one.
#include "hosts/sdl/sdl_event_wait.h"
#include "hosts/sdl/system_window.h"

std::unique_ptr<Presenter> CreateSystemPresenter(SDL_Window* /*window*/) { return nullptr; }

void WatchDisplayConnection(void (* /*lost*/)(const char* cause)) {}

void SdlEventWait::WaitForWake(int timeout_ms) { Wait(timeout_ms); }
