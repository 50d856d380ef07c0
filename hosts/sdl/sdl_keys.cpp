// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/sdl_keys.h"

uint16_t HidUsageOf(const SDL_Keysym& key) {
  if (key.scancode != SDL_SCANCODE_UNKNOWN) return static_cast<uint16_t>(key.scancode);
  return static_cast<uint16_t>(SDL_GetScancodeFromKey(key.sym));
}

uint8_t ModifiersOf(const SDL_Keysym& key) {
  uint8_t modifiers = 0;
  if ((key.mod & KMOD_SHIFT) != 0) modifiers |= kModShift;
  if ((key.mod & KMOD_CTRL) != 0) modifiers |= kModCtrl;
  if ((key.mod & KMOD_ALT) != 0) modifiers |= kModAlt;
  if ((key.mod & KMOD_GUI) != 0) modifiers |= kModMeta;
  if ((key.mod & KMOD_CAPS) != 0) modifiers |= kModCapsLock;
  if ((key.mod & KMOD_NUM) != 0) modifiers |= kModNumLock;
  return modifiers;
}

KeyPress TranslateKeyDown(const SDL_Keysym& key, bool repeat) {
  // The break key may come as Pause under its own keysym with no scancode SDL knows.
  const uint16_t usage = key.sym == SDLK_PAUSE ? hid::kPause : HidUsageOf(key);
  return TranslateKeyPress(usage, ModifiersOf(key), repeat);
}
