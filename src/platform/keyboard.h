// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard: the queue of keys that the host fills, and the break keystroke.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

// Set by the break keystroke (Ctrl+Break); acted on by the console's key reads and writes.
extern std::atomic<bool> BreakRequested;

// True when a key is pending; never consumes, never waits.
bool KeyWaiting();
// Removes the next code from the queue, without waiting: a key without a character code gives 0 and
// leaves its second (scan) code for the next call. nullopt when nothing is pending.
std::optional<uint8_t> TakeQueuedKey();
// Drops every pending key.
void DiscardKeys();

// Called by the hosts (from any thread): a key arrives in the queue. ch = 0 for keys without a
// character code, whose scan code then follows as the second code.
void PostKey(uint8_t ch, uint8_t scan);
// The break keystroke: sets BreakRequested and queues a key with character code 3.
void PostBreak();
// Clears the key queue and the break flag.
void ResetKeyboard();
