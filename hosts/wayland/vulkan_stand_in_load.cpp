// SPDX-License-Identifier: GPL-3.0-or-later
// The window on Wayland is made as a Vulkan window, so that SDL 2.26 makes it no EGL window (which would
// load EGL and a software OpenGL, about 55 MB, for a surface drawn only through shared memory). SDL asks
// a Vulkan loader for its surface extensions before it makes such a window; the intro gives it the
// stand-in of vulkan_stand_in.cpp, carried in the program as bytes (the program stays one file) and
// loaded from a memory file. Where that cannot be done, the window is made as before.
#include <SDL.h>
#include <SDL_vulkan.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "hosts/wayland/wayland_display_server.h"

extern const unsigned char kVulkanStandIn[];
extern const unsigned long kVulkanStandIn_size;

bool LoadVulkanStandIn() {
  const int fd = memfd_create("intro-vulkan-stand-in", MFD_CLOEXEC);
  if (fd < 0) return false;
  unsigned long done = 0;
  while (done < kVulkanStandIn_size) {
    const ssize_t n = write(fd, kVulkanStandIn + done, kVulkanStandIn_size - done);
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<unsigned long>(n);
  }
  char path[48];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const bool loaded = SDL_Vulkan_LoadLibrary(path) == 0;
  close(fd);  // the library stays mapped
  return loaded;
}
