// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's run: on the window's thread, or on a thread of its own that hands its exit code back.
#pragma once

#include <atomic>
#include <thread>

// Runs program on this thread (whose waits then wake within microseconds of their deadlines): its exit
// code, whether it returned or ended through EndProgram.
int RunTimedProgram(void (*program)());

// Starts program on a thread of its own; when it ends (returning or through EndProgram), exit_code gets
// its code and the monitor is woken.
std::thread StartIntroThread(void (*program)(), std::atomic<int>& exit_code);
