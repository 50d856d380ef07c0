// For a system without display code of its own beyond SDL (Windows): no presenter of its own and no
// watch on the display connection (SDL reports a lost display as it can).
#include "hosts/sdl/system_window.h"

std::unique_ptr<Presenter> CreateSystemPresenter(SDL_Window* /*window*/) { return nullptr; }

void WatchDisplayConnection(void (* /*lost*/)(const char* cause)) {}
