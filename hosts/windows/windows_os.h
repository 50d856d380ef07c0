// The Windows side of what the window needs of its operating system: the monotonic clock and waits to
// an absolute deadline on it, the program's own path, standard output and the console's quit events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Nanoseconds on the monotonic clock (QueryPerformanceCounter) since an arbitrary start.
int64_t MonotonicNs();

// Returns once MonotonicNs() has reached deadline_ns, never earlier: waits on a high-resolution waitable
// timer where Windows has one (a 1 ms timer period otherwise) and waits again while the clock is short.
void SleepUntilNs(int64_t deadline_ns);

// For a thread that will sleep to deadlines: makes its waits precise (the timer and the timer period).
void PrepareTimingThread();

// Whether waits use a high-resolution waitable timer (false: a normal timer with a 1 ms period).
bool HighResolutionWaits();

// The full path of the running executable (GetModuleFileNameW), in UTF-8.
std::string OwnProgramPath();

// Standard output and error for a program of the GUI subsystem: the handles it inherited (a file or a
// pipe it was started with) or else its parent's console when it has one; started from Explorer it
// opens no console and its output goes nowhere. Both write bytes as they are (no CRLF conversion).
void AttachStandardStreams();

// Writes bytes straight to standard output (safe in the quit handler: no locks, no buffers).
void WriteTerminal(const char* bytes, size_t count);

// Ctrl+C, Ctrl+Break and closing the console window end the process at once with exit code 255, after
// before_exit (which must not take locks) has run.
void InstallQuitHandlers(void (*before_exit)());
