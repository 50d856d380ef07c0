// Console, keyboard and timer services: the key queue, the millisecond pause and the text console that
// writes straight into the mode 03h screen, with the break keystroke acted on at key reads and writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

// Set by the break keystroke (Ctrl+Break); acted on by TakeKey, PrintLine and PrintText.
extern std::atomic<bool> BreakRequested;

void InitConsole();
// True when a key is pending; never consumes, never waits.
bool KeyWaiting();
// Removes the next key and returns its character code, waiting for one if none is pending. A key
// without a character code gives 0 and leaves its second (scan) code to be returned by the next call.
uint8_t TakeKey();
// Pause of n ms on the backend's clock, measured from where the previous pause ended when no time has
// gone by since and nothing else waited in between (so that a run of pauses does not drift); 0 returns
// at once. On the virtual clock every pause therefore advances exactly n ms.
void PauseMs(uint16_t ms);
// Another wait (a retrace, a key) took time: the next pause is measured from its own start.
void EndPauseRun();
void ClearTextScreen();
void PrintLine(std::string_view text);
void PrintText(std::string_view text);

// Console state for the backends and tests.
struct CursorPosition {
  int column = 0;  // 0..79
  int row = 0;     // 0..24
};
CursorPosition ConsoleCursor();
uint8_t ConsoleAttribute();

// Called by the backends (from any thread): a key arrives in the queue. ch = 0 for keys without a
// character code, whose scan code then follows as the second code.
void PostKey(uint8_t ch, uint8_t scan);
// The break keystroke: sets BreakRequested and queues a key with character code 3.
void PostBreak();
// Clears the key queue, the break flag, the cursor and the pause timeline.
void ResetConsole();
