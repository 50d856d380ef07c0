// SPDX-License-Identifier: GPL-3.0-or-later
// The X keyboard by position: an X key code is the kernel's evdev code + 8 on every server that uses the
// evdev key codes (Xorg, Xvfb, Xwayland), whatever layout it maps to symbols; the code becomes the USB HID
// usage the BIOS key rules take (platform/bios_keys.h). The modifiers held come from the event's state
// bits, where Shift, Lock and Control are fixed and Alt, Num Lock and Super sit on whichever of Mod1-Mod5
// the server's modifier map puts their keys on.
#pragma once

#include <cstdint>

#include "platform/bios_keys.h"

// The HID usage of the key at evdev code `code` (0 for a code with none).
uint16_t HidUsageOfEvdevCode(unsigned code);
inline uint16_t HidUsageOfX11KeyCode(unsigned keycode) {
  return keycode < 8 ? 0 : HidUsageOfEvdevCode(keycode - 8);
}

// Which of the state's Mod1-Mod5 bits (1 << 3 .. 1 << 7) stand for Alt, Num Lock and Super.
struct X11ModifierBits {
  unsigned alt = 1u << 3;       // Mod1, where the server's map does not say
  unsigned num_lock = 1u << 4;  // Mod2
  unsigned meta = 1u << 6;      // Mod4
};
// The bits from the server's modifier map: keys_per_modifier key codes for each of the 8 modifiers in
// turn (Shift, Lock, Control, Mod1..Mod5), 0 for none, as XGetModifierMapping gives them.
X11ModifierBits ModifierBitsFromMap(const uint8_t* keycodes, int keys_per_modifier);

// The BIOS rules' modifier bits of an event's state.
uint8_t ModifiersOfX11State(unsigned state, const X11ModifierBits& bits);

// What the key at X key code `keycode` going down means, with the event's state; repeat: the key is
// held and this is the keyboard's repeat.
KeyPress TranslateX11Key(unsigned keycode, unsigned state, const X11ModifierBits& bits, bool repeat);

// The same, acted on: a key or the break posted to the intro's keyboard; what is left for the window.
enum class X11KeyOutcome { kNone, kToggleFullscreen, kClose };
X11KeyOutcome PressX11Key(unsigned keycode, unsigned state, const X11ModifierBits& bits, bool repeat);
