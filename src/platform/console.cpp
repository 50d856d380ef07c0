// The console: a key queue filled by the backends, the millisecond pause on the backend's clock, and a
// text writer on the 80x25 screen with the cursor, wrapping in column 80 and scrolling past row 25.
#include "platform/console.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/process.h"

std::atomic<bool> BreakRequested{false};

namespace {

constexpr uint8_t kBreakCode = 3;
// A pause that starts within this much of the previous pause's end continues from that end.
constexpr int64_t kPauseContinuationNs = 2'000'000;

struct Key {
  uint8_t ch;
  uint8_t scan;
};

std::mutex key_mutex;
std::deque<Key> key_queue;
std::optional<uint8_t> second_code;  // the scan code of an extended key just taken

CursorPosition cursor;
uint8_t console_attr = 0x07;
int64_t last_pause_end_ns = -1;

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
  CurrentBackend().OnText(cursor.row + 1, text, line_break);
  for (const char c : text) WriteChar(static_cast<uint8_t>(c));
  if (line_break) {
    WriteChar('\r');
    WriteChar('\n');
  }
}

void DiscardKeys() {
  std::lock_guard lock(key_mutex);
  key_queue.clear();
  second_code.reset();
}

void ActOnBreak() {
  if (!BreakRequested.exchange(false)) return;
  DiscardKeys();
  WriteText("^C", true);
  EndProgram(kExitBreak);
}

bool QueueHasKey() {
  std::lock_guard lock(key_mutex);
  return second_code.has_value() || !key_queue.empty();
}

}  // namespace

void InitConsole() {
  console_attr = TextMemory[cursor.row * kTextColumns + cursor.column].attr & 0x7F;
  const uint8_t mode = CurrentVideoMode();
  if (mode > 0x03 && mode != 0x07) SetVideoMode(kModeText);
  BreakRequested = false;
  last_pause_end_ns = -1;
}

bool KeyWaiting() {
  CurrentBackend().PumpInput();
  return QueueHasKey();
}

uint8_t TakeKey() {
  Backend& backend = CurrentBackend();
  backend.PumpInput();
  while (!QueueHasKey()) {
    EndPauseRun();
    backend.WaitForKey();
    backend.PumpInput();
  }
  uint8_t code;
  {
    std::lock_guard lock(key_mutex);
    if (second_code) {
      code = *second_code;
      second_code.reset();
    } else {
      const Key key = key_queue.front();
      key_queue.pop_front();
      code = key.ch;
      if (key.ch == 0) second_code = key.scan;
    }
  }
  backend.OnKeyTaken(code);
  ActOnBreak();
  return code;
}

void PauseMs(uint16_t ms) {
  if (ms == 0) return;
  Backend& backend = CurrentBackend();
  backend.OnPause(ms);
  const int64_t now = backend.NowNs();
  const bool continues =
      last_pause_end_ns >= 0 && now >= last_pause_end_ns && now - last_pause_end_ns <= kPauseContinuationNs;
  const int64_t start = continues ? last_pause_end_ns : now;
  last_pause_end_ns = start + int64_t{ms} * 1'000'000;
  backend.WaitUntilNs(last_pause_end_ns);
}

void EndPauseRun() { last_pause_end_ns = -1; }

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

void PostKey(uint8_t ch, uint8_t scan) {
  std::lock_guard lock(key_mutex);
  key_queue.push_back(Key{ch, scan});
}

void PostBreak() {
  BreakRequested = true;
  PostKey(kBreakCode, 0x46);
}

void ResetConsole() {
  DiscardKeys();
  BreakRequested = false;
  cursor = {};
  console_attr = 0x07;
  last_pause_end_ns = -1;
}
