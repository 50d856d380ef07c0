// SPDX-License-Identifier: GPL-3.0-or-later
// What the window takes from the display server beneath SDL, where it has more to give than SDL does:
// its own presenter, a wait on its connection, and a watch on that connection. The window asks one
// factory, MakeDisplayServer, for the server SDL's video driver runs on; a server this build has no
// code for gets the null one (no presenter of its own, SDL's own waits, no watch). The factory is
// made by the build from the display servers it compiles in (hosts/CMakeLists.txt), so that this folder
// knows none of them.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "hosts/sdl/event_wait.h"
#include "hosts/sdl/presenter.h"

class DisplayServer {
 public:
  virtual ~DisplayServer() = default;

  // From now on (SDL's video started): when the connection to the display is lost, lost(cause) is
  // called at once on the thread that noticed, and must end the process without returning.
  virtual void WatchConnection(void (*lost)(const char* cause)) = 0;
  // The server's own way to present in this window where it beats SDL's window surface; nullptr when
  // there is none for this window.
  virtual std::unique_ptr<Presenter> CreatePresenter(SDL_Window* window) = 0;
  // A wait on the server's connection for this window; nullptr when the window waits in SDL.
  virtual std::unique_ptr<EventWait> CreateEventWait(SDL_Window* window) = 0;
  // Why the server's screen can take no window of the intro's (its depth, say), as a phrase; nullptr
  // when it can.
  virtual const char* Unsupported() const { return nullptr; }
};

// The display server for SDL's video driver (SDL_GetCurrentVideoDriver()), the null one when this build
// has none for it. Never nullptr.
std::unique_ptr<DisplayServer> MakeDisplayServer(const char* video_driver);
using DisplayServerFactory = std::unique_ptr<DisplayServer> (*)(const char* video_driver);

// Before SDL starts: false when a display server of this build found that SDL would start on a display
// it cannot run a window on, with the reason in `why`. Made with MakeDisplayServer.
bool DisplayServersLetSdlStart(std::string& why);
using DisplayServerCheck = bool (*)(std::string& why);

// The null display server: nothing beyond SDL.
std::unique_ptr<DisplayServer> MakeNullDisplayServer();
