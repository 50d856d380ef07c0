// SPDX-License-Identifier: GPL-3.0-or-later
// For a display server without code of its own here (Windows, or a driver this build does not know):
// no presenter of its own, SDL's own waits, and no watch on the connection (SDL reports a lost display
// as it can).
#include "hosts/sdl/display_server.h"

namespace {

class NullDisplayServer final : public DisplayServer {
 public:
  void WatchConnection(void (* /*lost*/)(const char* cause)) override {}
  std::unique_ptr<Presenter> CreatePresenter(SDL_Window* /*window*/) override { return nullptr; }
  std::unique_ptr<EventWait> CreateEventWait(SDL_Window* /*window*/) override { return nullptr; }
};

}  // namespace

std::unique_ptr<DisplayServer> MakeNullDisplayServer() { return std::make_unique<NullDisplayServer>(); }
