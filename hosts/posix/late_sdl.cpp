// SPDX-License-Identifier: GPL-3.0-or-later
// SDL brought in when the window first needs it rather than by the loader before main: the bare intro
// defines each SDL function it calls as a jump through a slot of its own (x86-64 Linux), and
// BringInSdl fills the slots from Debian's libSDL2 (dlopen). Linked with --as-needed, the executable
// then needs no SDL library to start, and the loader maps SDL's fifty libraries only once the first
// picture is on the screen. Elsewhere the executable links SDL as usual and BringInSdl has nothing to do.
#include "hosts/posix/late_sdl.h"

#include <dlfcn.h>

#include <cstddef>

#if defined(__x86_64__) && defined(__linux__)

// Every SDL function the bare intro calls, each with its slot. A function missing here would be taken
// from libSDL2 by the linker, which then stays among the libraries loaded before main: the build checks
// that it is not (hosts/posix/CMakeLists.txt), so the list cannot fall behind.
#define INTRO_SDL_FUNCTIONS(X)             \
  X(0, SDL_CreateRGBSurfaceWithFormatFrom) \
  X(1, SDL_CreateRenderer)                 \
  X(2, SDL_CreateTexture)                  \
  X(3, SDL_CreateWindow)                   \
  X(4, SDL_CreateWindowFrom)               \
  X(5, SDL_DestroyRenderer)                \
  X(6, SDL_DestroyTexture)                 \
  X(7, SDL_DestroyWindow)                  \
  X(8, SDL_DisableScreenSaver)             \
  X(9, SDL_EventState)                     \
  X(10, SDL_FillRect)                      \
  X(11, SDL_FreeSurface)                   \
  X(12, SDL_GetCurrentVideoDriver)         \
  X(13, SDL_GetDesktopDisplayMode)         \
  X(14, SDL_GetDisplayUsableBounds)        \
  X(15, SDL_GetError)                      \
  X(16, SDL_GetHint)                       \
  X(17, SDL_GetRendererInfo)               \
  X(18, SDL_GetRendererOutputSize)         \
  X(19, SDL_GetScancodeFromKey)            \
  X(20, SDL_GetTicks64)                    \
  X(21, SDL_GetWindowPixelFormat)          \
  X(22, SDL_GetWindowSizeInPixels)         \
  X(23, SDL_GetWindowSurface)              \
  X(24, SDL_GetWindowWMInfo)               \
  X(25, SDL_Init)                          \
  X(26, SDL_LockSurface)                   \
  X(27, SDL_LockTexture)                   \
  X(28, SDL_MapRGB)                        \
  X(29, SDL_PeepEvents)                    \
  X(30, SDL_PumpEvents)                    \
  X(31, SDL_PushEvent)                     \
  X(32, SDL_Quit)                          \
  X(33, SDL_RegisterEvents)                \
  X(34, SDL_RenderClear)                   \
  X(35, SDL_RenderCopy)                    \
  X(36, SDL_RenderFillRects)               \
  X(37, SDL_RenderPresent)                 \
  X(38, SDL_SetError)                      \
  X(39, SDL_SetHint)                       \
  X(40, SDL_SetHintWithPriority)           \
  X(41, SDL_SetRenderDrawColor)            \
  X(42, SDL_SetTextureBlendMode)           \
  X(43, SDL_SetTextureScaleMode)           \
  X(44, SDL_SetWindowFullscreen)           \
  X(45, SDL_SetWindowMinimumSize)          \
  X(46, SDL_StopTextInput)                 \
  X(47, SDL_UnlockSurface)                 \
  X(48, SDL_UnlockTexture)                 \
  X(49, SDL_UpdateWindowSurface)           \
  X(50, SDL_UpdateWindowSurfaceRects)      \
  X(51, SDL_UpperBlit)                     \
  X(52, SDL_WaitEventTimeout)              \
  X(53, SDL_strcasecmp)                    \
  X(54, SDL_Vulkan_LoadLibrary)

namespace {

#define INTRO_SDL_NAME(index, name) #name,
constexpr const char* kNames[] = {INTRO_SDL_FUNCTIONS(INTRO_SDL_NAME)};
#undef INTRO_SDL_NAME
constexpr size_t kCount = sizeof kNames / sizeof kNames[0];

}  // namespace

// The slots the functions below jump through, filled by BringInSdl.
extern "C" __attribute__((visibility("hidden"))) void* intro_sdl_slots[kCount];
void* intro_sdl_slots[kCount] = {};

// Each function: its name, marked as a branch target, jumping on through its slot (its arguments and
// return as the caller left them, variadic ones too).
#define INTRO_SDL_STUB(index, name)                                                                   \
  ".globl " #name "\n.type " #name ", @function\n" #name ":\nendbr64\njmp *intro_sdl_slots+8*" #index \
  "(%rip)\n.size " #name ", .-" #name "\n"
asm(".pushsection .text\n.p2align 4\n" INTRO_SDL_FUNCTIONS(INTRO_SDL_STUB) ".popsection\n");
#undef INTRO_SDL_STUB

bool BringInSdl(std::string& why) {
  static bool brought = false;
  if (brought) return true;
  // The library Debian's libsdl2-2.0-0 installs, as the executable would have named it.
  void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  if (sdl == nullptr) {
    const char* error = dlerror();
    why = error != nullptr ? error : "libSDL2-2.0.so.0 cannot be loaded";
    return false;
  }
  for (size_t i = 0; i < kCount; ++i) {
    intro_sdl_slots[i] = dlsym(sdl, kNames[i]);
    if (intro_sdl_slots[i] == nullptr) {
      why = std::string("libSDL2-2.0.so.0 has no ") + kNames[i] + " (SDL 2.26 or later is needed)";
      return false;
    }
  }
  brought = true;
  return true;
}

#else

bool BringInSdl(std::string& /*why*/) { return true; }

#endif
