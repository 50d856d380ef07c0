#include "platform/machine.h"

#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/timer.h"

void ResetMachine() {
  ResetDisplay();
  ResetKeyboard();
  ResetTimer();
  ResetConsole();
  ResetHeap();
  CloseAllFiles();
}
