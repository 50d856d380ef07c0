// The intro's own thread: runs the program on a fresh machine and hands its exit code back.
#pragma once

#include <atomic>
#include <thread>

// Starts program on a thread of its own; when it ends (returning or through EndProgram), exit_code gets
// its code and the monitor is woken.
std::thread StartIntroThread(void (*program)(), std::atomic<int>& exit_code);
