// SPDX-License-Identifier: GPL-3.0-or-later
// The display libraries loaded by soname and the table filled from them (display_libraries.h).
#include "hosts/display_libraries/display_libraries.h"

#include <dlfcn.h>

#include <cstddef>

DisplayFunctions intro_display;

#define INTRO_DISPLAY_INTERFACE(kind, library, name) INTRO_DISPLAY_INTERFACE_##kind(name)
#define INTRO_DISPLAY_INTERFACE_function(name)
#define INTRO_DISPLAY_INTERFACE_interface(name) const struct wl_interface* intro_##name = nullptr;
INTRO_DISPLAY_ENTRIES(INTRO_DISPLAY_INTERFACE)
#undef INTRO_DISPLAY_INTERFACE_interface
#undef INTRO_DISPLAY_INTERFACE_function
#undef INTRO_DISPLAY_INTERFACE

namespace {

enum Library {
#define INTRO_DISPLAY_LIBRARY_ENUM(library, soname, system) library,
  INTRO_DISPLAY_LIBRARIES(INTRO_DISPLAY_LIBRARY_ENUM)
#undef INTRO_DISPLAY_LIBRARY_ENUM
      kLibraryCount
};

struct LibraryInfo {
  const char* soname;
  DisplaySystem system;
};
constexpr LibraryInfo kLibraries[kLibraryCount] = {
#define INTRO_DISPLAY_LIBRARY_INFO(library, soname, system) {soname, DisplaySystem::system},
    INTRO_DISPLAY_LIBRARIES(INTRO_DISPLAY_LIBRARY_INFO)
#undef INTRO_DISPLAY_LIBRARY_INFO
};

// One entry of the table: its name, its library, and what puts an address from dlsym in its place (a
// function's address as dlsym gives it is the function pointer's, on every system with dlsym).
struct Entry {
  const char* name;
  Library library;
  void (*set)(void* address);
};

const Entry kEntries[] = {
#define INTRO_DISPLAY_ENTRY(kind, library, name) INTRO_DISPLAY_ENTRY_##kind(library, name)
#define INTRO_DISPLAY_ENTRY_function(library, name) \
  {#name, library,                                  \
   [](void* address) { intro_display.name = reinterpret_cast<decltype(intro_display.name)>(address); }},
#define INTRO_DISPLAY_ENTRY_interface(library, name) \
  {#name, library, [](void* address) { intro_##name = static_cast<const struct wl_interface*>(address); }},
    INTRO_DISPLAY_ENTRIES(INTRO_DISPLAY_ENTRY)
#undef INTRO_DISPLAY_ENTRY_interface
#undef INTRO_DISPLAY_ENTRY_function
#undef INTRO_DISPLAY_ENTRY
};

bool loaded[2] = {false, false};

size_t Index(DisplaySystem system) { return system == DisplaySystem::kX11 ? 0 : 1; }

}  // namespace

bool LoadDisplayLibraries(DisplaySystem system, std::string& missing) {
  if (loaded[Index(system)]) return true;
  void* handles[kLibraryCount] = {};
  bool complete = true;
  for (size_t i = 0; i < kLibraryCount && complete; ++i) {
    if (kLibraries[i].system != system) continue;
    handles[i] = dlopen(kLibraries[i].soname, RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      missing = kLibraries[i].soname;
      complete = false;
    }
  }
  for (const Entry& entry : kEntries) {
    if (!complete) break;
    if (kLibraries[entry.library].system != system) continue;
    void* address = dlsym(handles[entry.library], entry.name);
    entry.set(address);
    if (address == nullptr) {
      missing = std::string(entry.name) + " in " + kLibraries[entry.library].soname;
      complete = false;
    }
  }
  if (complete) {
    loaded[Index(system)] = true;
    return true;
  }
  // Nothing of a display half there is kept: its entries stay empty, its libraries unloaded.
  for (const Entry& entry : kEntries)
    if (kLibraries[entry.library].system == system) entry.set(nullptr);
  for (void* handle : handles)
    if (handle != nullptr) dlclose(handle);
  return false;
}

bool DisplayLibrariesLoaded(DisplaySystem system) { return loaded[Index(system)]; }
