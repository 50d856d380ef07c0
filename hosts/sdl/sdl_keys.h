// The keyboard as the BIOS sees it: SDL key presses turned into keys (character code and scan code),
// the break keystroke, and the window's own hotkeys, which never reach the intro as keys.
#pragma once

#include <SDL.h>

#include <cstdint>

enum class KeyAction {
  kIgnore,            // modifiers alone, keys the BIOS keeps to itself
  kKey,               // a key for the intro's queue
  kBreak,             // Ctrl+Pause (Ctrl+Break)
  kToggleFullscreen,  // Alt+Enter
  kClose,             // Alt+F4: the same as closing the window
};

struct KeyPress {
  KeyAction action = KeyAction::kIgnore;
  uint8_t ch = 0;    // character code; 0 for keys without one
  uint8_t scan = 0;  // BIOS scan code, the second code of keys without a character code
};

// What one SDL_KEYDOWN means. Character codes follow the US layout.
KeyPress TranslateKeyDown(const SDL_Keysym& key, bool repeat);
