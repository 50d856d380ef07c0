// SPDX-License-Identifier: GPL-3.0-or-later
// The machine as a whole: one reset for a fresh run, and one way to run a program on it as a process,
// used by every host and test.
#pragma once

#include <functional>

class Host;

// Every part of the machine back to its state at power-on: the adapter (text mode, standard palette,
// no frames presented), the keyboard, the timer, the console, the heap, and no file left open. The
// installed host and system stay installed.
void ResetMachine();

// Runs program as a process on the machine as it stands: its exit code (0 when it returned, the code
// it gave EndProgram otherwise). However it leaves, its end is the end of a process: standard output
// flushed and every file it left open closed (an exception other than ProgramExit propagates).
int RunProgram(void (*program)());

// One whole run on a fresh machine: host installed, the machine reset, at_power_on called (when given:
// the host's own start, such as its clock or a first look at the adapter), RunProgram, and the host
// uninstalled again, whatever way the program left.
int RunOnFreshMachine(Host& host, void (*program)(), const std::function<void()>& at_power_on = {});
