// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard (part of the page side; see web_host.js): the page's key events as the BIOS would see
// them, and the queue that the intro's PumpInput empties.

// A ring of key presses as the BIOS keeps them: 16 slots, one always free, so 15 keys wait at most and
// a key pressed while it is full is dropped. Each press and each take is O(1).
function makeKeyQueue() {
  const kSlots = 16;
  const slots = new Int32Array(kSlots);
  let head = 0;
  let tail = 0;
  let waiter = null;
  // One input: ch | scan << 8, or -2 for the break keystroke.
  function post(input) {
    const next = (tail + 1) % kSlots;
    if (next !== head) {
      slots[tail] = input;
      tail = next;
    }
    if (waiter) {
      const wake = waiter;
      waiter = null;
      wake();
    }
  }
  // The next input, or -1 when there is none.
  function next() {
    if (head === tail) return -1;
    const input = slots[head];
    head = (head + 1) % kSlots;
    return input;
  }
  function waitForKey() {
    return head !== tail ? Promise.resolve() : new Promise((resolve) => { waiter = resolve; });
  }
  return {post, next, waitForKey, stop: () => { waiter = null; }};
}

const kBreakInput = -2;
const kSpaceInput = 32 | (0x39 << 8);

// The browser's KeyboardEvent.code as a USB HID usage (keyboard page 0x07): the key's place on the
// keyboard. The BIOS's rules (character and scan codes, the break, the hotkeys) are the intro's own
// (platform/bios_keys.h), reached through the module's web_key_press.
const kHidUsages = (() => {
  const usages = {};
  for (let i = 0; i < 26; ++i) usages[`Key${String.fromCharCode(65 + i)}`] = 0x04 + i;
  for (let i = 1; i <= 9; ++i) usages[`Digit${i}`] = 0x1d + i;
  usages.Digit0 = 0x27;
  for (let i = 1; i <= 12; ++i) usages[`F${i}`] = 0x39 + i;
  for (let i = 1; i <= 9; ++i) usages[`Numpad${i}`] = 0x58 + i;
  const named = {
    Enter: 0x28, Escape: 0x29, Backspace: 0x2a, Tab: 0x2b, Space: 0x2c, Minus: 0x2d, Equal: 0x2e,
    BracketLeft: 0x2f, BracketRight: 0x30, Backslash: 0x31, IntlHash: 0x32, Semicolon: 0x33, Quote: 0x34,
    Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39, PrintScreen: 0x46,
    ScrollLock: 0x47, Pause: 0x48, Insert: 0x49, Home: 0x4a, PageUp: 0x4b, Delete: 0x4c, End: 0x4d,
    PageDown: 0x4e, ArrowRight: 0x4f, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52, NumLock: 0x53,
    NumpadDivide: 0x54, NumpadMultiply: 0x55, NumpadSubtract: 0x56, NumpadAdd: 0x57, NumpadEnter: 0x58,
    Numpad0: 0x62, NumpadDecimal: 0x63, IntlBackslash: 0x64, ContextMenu: 0x65, ControlLeft: 0xe0,
    ShiftLeft: 0xe1, AltLeft: 0xe2, MetaLeft: 0xe3, ControlRight: 0xe4, ShiftRight: 0xe5, AltRight: 0xe6,
    MetaRight: 0xe7,
  };
  return Object.assign(usages, named);
})();

// The modifier bits of platform/bios_keys.h.
function keyModifiers(e) {
  const locked = (name) => (e.getModifierState && e.getModifierState(name)) || false;
  return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) |
         (locked('CapsLock') ? 16 : 0) | (locked('NumLock') ? 32 : 0);
}

// The KeyAction numbers of platform/bios_keys.h.
const kKeyKey = 1;
const kKeyBreak = 2;
const kKeyToggleFullscreen = 3;

// One key press: null (not a key), 'fullscreen', or an input for the queue. F11 toggles fullscreen too,
// as it does in browsers. Ctrl+Pause comes as code 'Pause' (its key is 'Cancel').
function translateKey(e) {
  if (e.code === 'F11' && !e.ctrlKey && !e.altKey) return 'fullscreen';
  if (!runtimeInitialized) return null;
  // Some browsers give Ctrl+Pause no code, only its key.
  const usage = kHidUsages[e.code] ?? (e.key === 'Pause' || e.key === 'Cancel' ? 0x48 : undefined);
  if (usage === undefined) return null;
  const meaning = Module['_web_key_press'](usage, keyModifiers(e), e.repeat ? 1 : 0);
  switch (meaning & 0xff) {
    case kKeyKey: return ((meaning >> 8) & 0xff) | (((meaning >> 16) & 0xff) << 8);
    case kKeyBreak: return kBreakInput;
    case kKeyToggleFullscreen: return 'fullscreen';
    default: return null;  // kKeyIgnore, and Alt+F4 (a page has no window of its own to close)
  }
}
