// SPDX-License-Identifier: GPL-3.0-or-later
// The console: key reads on the keyboard's queue, and a text writer on the 80x25 screen with the cursor,
// wrapping in column 80 and scrolling past row 25. The break keystroke is acted on at every key read and
// console write.
#include "platform/console.h"

#include <string>

#include "platform/code_page_437.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/process.h"

namespace {

CursorPosition cursor;
uint8_t console_attr = 0x07;
void ScrollUp() {
  for (int row = 1; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      TextMemory[(row - 1) * kTextColumns + column] = TextMemory[row * kTextColumns + column];
    }
  }
  for (int column = 0; column < kTextColumns; ++column) {
    TextMemory[(kTextRows - 1) * kTextColumns + column] = TextCell{' ', console_attr};
  }
}

void NextRow() {
  if (++cursor.row == kTextRows) {
    ScrollUp();
    cursor.row = kTextRows - 1;
  }
}

void WriteChar(uint8_t ch) {
  switch (ch) {
    case '\r': cursor.column = 0; return;
    case '\n': NextRow(); return;
    case 7:  // bell
      return;
    case 8:  // backspace
      if (cursor.column > 0) --cursor.column;
      return;
    default:
      TextMemory[cursor.row * kTextColumns + cursor.column] = TextCell{ch, console_attr};
      if (++cursor.column == kTextColumns) {
        cursor.column = 0;
        NextRow();
      }
  }
}

void WriteText(std::string_view text, bool line_break) {
  // The hosts copy the text in UTF-8; the screen keeps the codes.
  CurrentHost().OnText(cursor.row + 1, Cp437ToUtf8(text), line_break);
  for (const char c : text) WriteChar(static_cast<uint8_t>(c));
  if (line_break) {
    WriteChar('\r');
    WriteChar('\n');
  }
}

void ActOnBreak() {
  if (!BreakRequested.exchange(false)) return;
  DiscardKeys();
  WriteText("^C", true);
  EndProgram(kExitBreak);
}

}  // namespace

void InitConsole() {
  console_attr = TextMemory[cursor.row * kTextColumns + cursor.column].attr & 0x7F;
  const uint8_t mode = CurrentVideoMode();
  if (mode > 0x03 && mode != 0x07) SetVideoMode(kModeText);
  BreakRequested = false;
  EndPauseRun();
}

uint8_t TakeKey() {
  Host& host = CurrentHost();
  host.PumpInput();
  std::optional<uint8_t> code = TakeQueuedKey();
  while (!code) {
    EndPauseRun();
    host.WaitForKey();
    host.PumpInput();
    code = TakeQueuedKey();
  }
  host.OnKeyTaken(*code);
  ActOnBreak();
  return *code;
}

void ClearTextScreen() {
  for (auto& cell : TextMemory) cell = TextCell{' ', console_attr};
  cursor = {};
}

void PrintLine(std::string_view text) {
  WriteText(text, true);
  ActOnBreak();
}

void PrintText(std::string_view text) {
  WriteText(text, false);
  ActOnBreak();
}

CursorPosition ConsoleCursor() { return cursor; }
uint8_t ConsoleAttribute() { return console_attr; }

void ResetConsole() {
  cursor = {};
  console_attr = 0x07;
}
