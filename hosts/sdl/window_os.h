// What the window host needs of its operating system. Each operating system's folder implements it
// (hosts/linux/window_os.cpp, hosts/windows/window_os.cpp) and CMake links the one for the target, so the
// window code itself includes no operating-system header.
#pragma once

#include <cstddef>
#include <cstdint>

// Nanoseconds on the monotonic clock since an arbitrary start.
int64_t MonotonicNs();
// Returns once MonotonicNs() has reached deadline_ns, never earlier; delays never add up because the
// deadline is absolute.
void SleepUntilNs(int64_t deadline_ns);
// Nanoseconds of wall-clock time since 1970 (for start-up figures compared with other programs' clocks).
int64_t RealtimeNs();
// On a thread that will sleep to deadlines: makes its wake-ups precise.
void PrepareTimingThread();
// Before the display is opened: settings for the display libraries (none written to disk).
void PrepareDisplayEnvironment();

// Writes bytes straight to standard output, unbuffered; safe in a signal or console handler.
void WriteTerminal(const char* bytes, size_t count);
// The user's quit from the terminal (Linux: SIGINT, SIGTERM; Windows: Ctrl+C, Ctrl+Break, closing the
// console) runs before_exit, which must be safe in a signal handler, then ends the process at once with
// exit code 255. Also while SDL starts up.
void InstallQuitHandlers(void (*before_exit)());
// Ends the process at once with code: no destructors, no waiting for other threads.
[[noreturn]] void EndProcessAtOnce(int code);
