// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/wayland/wayland_display_server.h"

#include <cstring>
#include <string>

#include "hosts/display_libraries/display_libraries.h"

namespace {

// Keeps no state: each Create call builds a new object for the window it is given, and the caller
// owns it.
class WaylandDisplayServer final : public DisplayServer {
 public:
  // SDL's Wayland driver reads the connection itself; a compositor that goes away ends its pumping.
  void WatchConnection(void (*)(const char*)) override {}
  std::unique_ptr<Presenter> CreatePresenter(SDL_Window* window) override {
    return CreateWaylandShmPresenter(window);
  }
  std::unique_ptr<EventWait> CreateEventWait(SDL_Window* window) override {
    return CreateWaylandEventWait(window);
  }
};

}  // namespace

std::unique_ptr<DisplayServer> MakeWaylandDisplayServer(const char* video_driver) {
  // Null is tested first, since strcmp may not be given it.
  if (video_driver == nullptr || std::strcmp(video_driver, "wayland") != 0) return nullptr;
  // The presenter and the wait call Wayland through the table filled here, so a failed load must
  // end in nullptr before either can be made.
  if (std::string missing; !LoadDisplayLibraries(DisplaySystem::kWayland, missing)) return nullptr;
  return std::make_unique<WaylandDisplayServer>();
}
