// SPDX-License-Identifier: GPL-3.0-or-later
// The compositor looked at before SDL starts on it: SDL 2.26's Wayland driver crashes in its start on a
// compositor without a seat (a headless or kiosk one), so such a compositor is refused in one line.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "hosts/wayland/wayland_api.h"
#include "hosts/wayland/wayland_display_server.h"

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether SDL will start on Wayland: the first driver SDL_VIDEODRIVER names that can start here is
// wayland, or, without SDL_VIDEODRIVER, there is no X display (SDL tries X11 first).
bool SdlWouldPickWayland() {
  const char* list = std::getenv("SDL_VIDEODRIVER");
  if (list == nullptr || *list == '\0') return !Set("DISPLAY");
  std::string_view names = list;
  while (!names.empty()) {
    const size_t comma = names.find(',');
    std::string name(names.substr(0, comma));
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == "wayland") return true;
    if (name == "x11" && Set("DISPLAY")) return false;
    if (name != "x11") return false;  // another driver SDL may well start first
    names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
  }
  return false;
}

struct Globals {
  bool seat = false;
  bool compositor = false;
};

void Global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, "wl_seat") == 0) globals->seat = true;
  if (std::strcmp(interface, "wl_compositor") == 0) globals->compositor = true;
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

bool WaylandLetsSdlStart(std::string& why) {
  if (!SdlWouldPickWayland()) return true;
  // Without the client library SDL's Wayland driver does not start either, and SDL says so.
  if (std::string missing; !LoadDisplayLibraries(DisplaySystem::kWayland, missing)) return true;
  // No compositor can be named: SDL finds none either, and says so.
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  if (!Set("XDG_RUNTIME_DIR") && (socket == nullptr || socket[0] != '/')) return true;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return true;  // SDL finds no compositor either, and says so
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered || !globals.compositor || globals.seat) return true;
  why = "the Wayland compositor has no seat (no keyboard) to run a window with";
  return false;
}
