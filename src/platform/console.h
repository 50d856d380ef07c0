// SPDX-License-Identifier: GPL-3.0-or-later
// Console services: key reads with the break keystroke acted on, and the text console that writes
// straight into the mode 03h screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/timer.h"

void InitConsole();
// Removes the next key and returns its character code, waiting for one if none is pending. A key
// without a character code gives 0 and leaves its second (scan) code to be returned by the next call.
uint8_t TakeKey();
void ClearTextScreen();
void PrintLine(std::string_view text);
void PrintText(std::string_view text);

// Console state for the hosts and tests.
struct CursorPosition {
  int column = 0;  // 0..79
  int row = 0;     // 0..24
};
CursorPosition ConsoleCursor();
uint8_t ConsoleAttribute();

// Clears the cursor and the text attribute.
void ResetConsole();
