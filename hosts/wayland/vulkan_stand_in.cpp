// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the Vulkan loader, built as a shared library of its own and carried inside the intro
// (vulkan_stand_in_load.cpp): it answers the one question SDL's Wayland driver asks of a Vulkan loader
// before it makes a window marked for Vulkan (which instance extensions there are: the surface and the
// Wayland surface) and nothing else. SDL 2.26 makes every other Wayland window an EGL window, which
// loads EGL and a software OpenGL into the process for a surface the intro never draws through; the
// intro's pictures go to the surface as shared-memory buffers, so no Vulkan call is ever made either.
// The library uses nothing of the C library (it is linked without it).
#include <cstdint>

namespace {

// The loader's interface, as far as it is asked: an extension's name and version, and the results.
struct ExtensionProperties {
  char name[256];
  uint32_t spec_version;
};
using VoidFunction = void (*)();
constexpr int32_t kSuccess = 0;
constexpr int32_t kIncomplete = 5;
constexpr int32_t kLayerNotPresent = -6;

struct Extension {
  const char* name;
  uint32_t spec_version;
};
constexpr Extension kExtensions[] = {{"VK_KHR_surface", 25}, {"VK_KHR_wayland_surface", 6}};
constexpr uint32_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

bool SameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

int32_t EnumerateInstanceExtensionProperties(const char* layer, uint32_t* count,
                                             ExtensionProperties* properties) {
  if (layer != nullptr) return kLayerNotPresent;
  if (properties == nullptr) {
    *count = kExtensionCount;
    return kSuccess;
  }
  const uint32_t given = *count < kExtensionCount ? *count : kExtensionCount;
  for (uint32_t i = 0; i < given; ++i) {
    const char* name = kExtensions[i].name;
    uint32_t k = 0;
    for (; name[k] != '\0'; ++k) properties[i].name[k] = name[k];
    for (; k < sizeof properties[i].name; ++k) properties[i].name[k] = '\0';
    properties[i].spec_version = kExtensions[i].spec_version;
  }
  *count = given;
  return given < kExtensionCount ? kIncomplete : kSuccess;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) VoidFunction vkGetInstanceProcAddr(void* instance,
                                                                                     const char* name) {
  if (instance == nullptr && name != nullptr && SameName(name, "vkEnumerateInstanceExtensionProperties")) {
    return reinterpret_cast<VoidFunction>(&EnumerateInstanceExtensionProperties);
  }
  return nullptr;
}
