// SPDX-License-Identifier: GPL-3.0-or-later
// SDL's key presses in the terms of the BIOS keyboard rules (platform/bios_keys.h): SDL's scancodes are
// USB HID usages already, and its modifier bits become the rules' own.
#pragma once

#include <SDL.h>

#include "platform/bios_keys.h"

// The HID usage of the key (its scancode; for an event that names only the key, the scancode SDL's
// keymap gives it) and the modifiers held.
uint16_t HidUsageOf(const SDL_Keysym& key);
uint8_t ModifiersOf(const SDL_Keysym& key);

// What one SDL_KEYDOWN means.
KeyPress TranslateKeyDown(const SDL_Keysym& key, bool repeat);
