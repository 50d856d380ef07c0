// The machine as a whole: one reset for a fresh run, used by every host and test.
#pragma once

// Every part of the machine back to its state at power-on: the adapter (text mode, standard palette,
// no frames presented), the keyboard, the timer, the console, the heap, and no file left open. Mounted
// memory files stay mounted; the installed host and system stay installed.
void ResetMachine();
