// What the desktop window needs of the operating system, one implementation per system
// (hosts/linux/desktop_os.cpp, hosts/windows/desktop_os.cpp): the clock and waits, the intro thread's
// timer precision, the terminal copy of the console, the ways to be told to quit, and quitting at once.
#pragma once

#include <cstdint>
#include <string_view>

// Nanoseconds on the system's monotonic clock (any fixed origin).
int64_t MonotonicNs();
// Returns once MonotonicNs() >= deadline_ns: never early, and as soon after as the system allows.
void SleepUntilMonotonicNs(int64_t deadline_ns);
// Nanoseconds since 1970 on the wall clock (for figures matched against other programs' logs).
int64_t RealtimeNs();
// Called once on the intro thread before it runs: its waits should wake within microseconds.
void PrepareTimingThread();
// Sets a variable of the process's environment unless it is set already.
void SetEnvironmentDefault(const char* name, const char* value);

// The console's copy on standard output: written as it comes, flushed, byte for byte as on Linux.
// Safe in a quit handler.
void WriteTerminal(std::string_view text);
// SIGINT and SIGTERM (or the console's Ctrl+C and close) call quit, which must not return.
void InstallQuitHandlers(void (*quit)());
// Ends the process at once with this code, running no destructors.
[[noreturn]] void QuitProcess(int code);
