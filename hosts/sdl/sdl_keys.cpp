// Key presses into BIOS keys: letters and the US layout's symbols (with Shift and Caps Lock), Ctrl+letter
// as control codes, Alt+letter/digit and the function and cursor keys as 0 followed by a scan code.
#include "hosts/sdl/sdl_keys.h"

#include <cstring>

namespace {

// BIOS scan codes of the keys that have no character code.
uint8_t ExtendedScanCode(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_F1: return 0x3B;
    case SDLK_F2: return 0x3C;
    case SDLK_F3: return 0x3D;
    case SDLK_F4: return 0x3E;
    case SDLK_F5: return 0x3F;
    case SDLK_F6: return 0x40;
    case SDLK_F7: return 0x41;
    case SDLK_F8: return 0x42;
    case SDLK_F9: return 0x43;
    case SDLK_F10: return 0x44;
    case SDLK_F11: return 0x85;
    case SDLK_F12: return 0x86;
    case SDLK_HOME: return 0x47;
    case SDLK_UP: return 0x48;
    case SDLK_PAGEUP: return 0x49;
    case SDLK_LEFT: return 0x4B;
    case SDLK_RIGHT: return 0x4D;
    case SDLK_END: return 0x4F;
    case SDLK_DOWN: return 0x50;
    case SDLK_PAGEDOWN: return 0x51;
    case SDLK_INSERT: return 0x52;
    case SDLK_DELETE: return 0x53;
    default: return 0;
  }
}

// Scan codes of the letters a..z on the PC keyboard (Alt+letter gives 0 and this).
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The US layout's shifted symbols.
char ShiftedSymbol(char c) {
  constexpr const char* kPlain = "1234567890-=[]\\;',./`";
  constexpr const char* kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  if (const char* at = std::strchr(kPlain, c); at != nullptr && c != '\0') return kShifted[at - kPlain];
  return c;
}

KeyPress Key(uint8_t ch, uint8_t scan = 0) { return KeyPress{KeyAction::kKey, ch, scan}; }

}  // namespace

KeyPress TranslateKeyDown(const SDL_Keysym& key, bool repeat) {
  const SDL_Keycode sym = key.sym;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const bool caps = (key.mod & KMOD_CAPS) != 0;

  // The window's hotkeys first: they are consumed here.
  if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
    return KeyPress{repeat ? KeyAction::kIgnore : KeyAction::kToggleFullscreen};
  }
  if (alt && sym == SDLK_F4) return KeyPress{KeyAction::kClose};
  if ((key.mod & KMOD_GUI) != 0) return KeyPress{};
  if (ctrl && (sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE))
    return KeyPress{KeyAction::kBreak, 3, 0x46};

  if (sym >= SDLK_a && sym <= SDLK_z) {
    const int letter = sym - SDLK_a;
    if (alt) return Key(0, kLetterScanCodes[letter]);
    if (ctrl) return Key(static_cast<uint8_t>(letter + 1), kLetterScanCodes[letter]);
    const bool upper = shift != caps;
    return Key(static_cast<uint8_t>((upper ? 'A' : 'a') + letter), kLetterScanCodes[letter]);
  }
  if (alt && sym >= SDLK_1 && sym <= SDLK_9) return Key(0, static_cast<uint8_t>(0x78 + (sym - SDLK_1)));
  if (alt && sym == SDLK_0) return Key(0, 0x81);
  if (const uint8_t extended = ExtendedScanCode(sym)) return Key(0, extended);
  if (alt) return KeyPress{};

  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key(ctrl ? 10 : 13, 0x1C);
    case SDLK_ESCAPE: return Key(27, 0x01);
    case SDLK_BACKSPACE: return Key(ctrl ? 127 : 8, 0x0E);
    case SDLK_TAB: return shift ? Key(0, 0x0F) : Key(9, 0x0F);
    case SDLK_KP_DIVIDE: return Key('/', 0x35);
    case SDLK_KP_MULTIPLY: return Key('*', 0x37);
    case SDLK_KP_MINUS: return Key('-', 0x4A);
    case SDLK_KP_PLUS: return Key('+', 0x4E);
    default: break;
  }
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9 && (key.mod & KMOD_NUM) != 0) {
    return Key(static_cast<uint8_t>('1' + (sym - SDLK_KP_1)));
  }
  if (sym == SDLK_KP_0 && (key.mod & KMOD_NUM) != 0) return Key('0');
  if (sym == SDLK_KP_PERIOD && (key.mod & KMOD_NUM) != 0) return Key('.');
  if (sym >= 32 && sym < 127) {
    const char c = static_cast<char>(sym);
    return Key(static_cast<uint8_t>(shift ? ShiftedSymbol(c) : c));
  }
  return KeyPress{};
}
