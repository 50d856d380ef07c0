#include "hosts/x11/x11_display_server.h"

#include <cstring>

namespace {

class X11DisplayServer final : public DisplayServer {
 public:
  void WatchConnection(void (*lost)(const char* cause)) override { WatchX11Connection(lost); }
  std::unique_ptr<Presenter> CreatePresenter(SDL_Window* window) override {
    return CreateX11ShmPresenter(window);
  }
  std::unique_ptr<EventWait> CreateEventWait(SDL_Window* window) override {
    return CreateX11EventWait(window);
  }
};

}  // namespace

std::unique_ptr<DisplayServer> MakeX11DisplayServer(const char* video_driver) {
  if (video_driver == nullptr || std::strcmp(video_driver, "x11") != 0) return nullptr;
  return std::make_unique<X11DisplayServer>();
}
