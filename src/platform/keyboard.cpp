// SPDX-License-Identifier: GPL-3.0-or-later
// The key queue, shared between the host's input (any thread) and the intro.
#include "platform/keyboard.h"

#include <deque>
#include <mutex>

#include "platform/host.h"

// Passes keys from the host to the program through one queue under key_mutex, with the break
// keystroke also kept as a flag.
std::atomic<bool> BreakRequested{false};

namespace {

constexpr uint8_t kBreakCode = 3;
constexpr uint8_t kBreakScan = 0x46;

struct Key {
  uint8_t ch;
  uint8_t scan;
};

std::mutex key_mutex;
std::deque<Key> key_queue;
std::optional<uint8_t> second_code;  // the scan code of an extended key just taken

bool QueueHasKey() {
  std::lock_guard lock(key_mutex);
  return second_code.has_value() || !key_queue.empty();
}

}  // namespace

// PumpInput runs before key_mutex is taken, because it may call PostKey, which locks the same
// non-recursive mutex.
bool KeyWaiting() {
  CurrentHost().PumpInput();
  return QueueHasKey();
}

std::optional<uint8_t> TakeQueuedKey() {
  std::lock_guard lock(key_mutex);
  if (second_code) {
    const uint8_t code = *second_code;
    second_code.reset();
    return code;
  }
  if (key_queue.empty()) return std::nullopt;
  const Key key = key_queue.front();
  key_queue.pop_front();
  // Up, posted as (0, 0x48), gives 0 now and 0x48 on the next call, ahead of any queued key.
  if (key.ch == 0) second_code = key.scan;
  return key.ch;
}

void DiscardKeys() {
  std::lock_guard lock(key_mutex);
  key_queue.clear();
  second_code.reset();
}

void PostKey(uint8_t ch, uint8_t scan) {
  std::lock_guard lock(key_mutex);
  key_queue.push_back(Key{ch, scan});
}

void PostBreak() {
  // Set before the key is queued, so the flag is already up when that key can be taken.
  BreakRequested = true;
  PostKey(kBreakCode, kBreakScan);
}

void ResetKeyboard() {
  DiscardKeys();
  BreakRequested = false;
}
