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

// The PC keyboard as the BIOS sees it, from the page's key events (US layout scan codes).
const kScanCodes = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
  Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e,
  Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
  KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c, KeyA: 0x1e,
  KeyS: 0x1f, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26,
  Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d, KeyC: 0x2e,
  KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35,
  NumpadMultiply: 0x37, Space: 0x39, NumpadSubtract: 0x4a, NumpadAdd: 0x4e, NumpadEnter: 0x1c,
  NumpadDivide: 0x35,
};
// Keys without a character code: 0 and then this scan code.
const kExtendedScanCodes = {
  F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
  F11: 0x85, F12: 0x86, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d,
  End: 0x4f, ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
};
// Keys the BIOS keeps to itself.
const kIgnoredKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
                              'ScrollLock', 'Dead', 'Unidentified', 'Process', 'Compose', 'ContextMenu']);

// One key press: null (not a key), 'fullscreen', or an input for the queue.
function translateKey(e) {
  if (e.altKey && (e.key === 'Enter' || e.code === 'Enter' || e.code === 'NumpadEnter')) return 'fullscreen';
  if (e.key === 'F11' && !e.ctrlKey && !e.altKey) return 'fullscreen';
  if (e.metaKey || kIgnoredKeys.has(e.key)) return null;
  if (e.ctrlKey && (e.code === 'Pause' || e.key === 'Pause' || e.key === 'Cancel')) return kBreakInput;
  const key = (ch, scan) => ch | (scan << 8);
  const scan = kScanCodes[e.code] || 0;
  if (/^Key[A-Z]$/.test(e.code)) {
    const letter = e.code.charCodeAt(3) - 65;
    if (e.altKey) return key(0, scan);
    if (e.ctrlKey) return key(letter + 1, scan);
  }
  if (e.altKey && /^Digit[0-9]$/.test(e.code)) {
    const digit = e.code.charCodeAt(5) - 48;
    return key(0, digit === 0 ? 0x81 : 0x78 + digit - 1);
  }
  const extended = kExtendedScanCodes[e.key] || kExtendedScanCodes[e.code];
  if (extended) return key(0, extended);
  if (e.altKey) return null;
  switch (e.key) {
    case 'Enter': return key(e.ctrlKey ? 10 : 13, 0x1c);
    case 'Escape': return key(27, 0x01);
    case 'Backspace': return key(e.ctrlKey ? 127 : 8, 0x0e);
    case 'Tab': return e.shiftKey ? key(0, 0x0f) : key(9, 0x0f);
    default: break;
  }
  if (typeof e.key === 'string' && e.key.length === 1) {
    const code = e.key.charCodeAt(0);
    return code >= 32 && code < 127 ? key(code, scan) : key(0, scan);
  }
  return null;
}
