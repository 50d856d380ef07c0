// SPDX-License-Identifier: GPL-3.0-or-later
// What a host needs of the operating system, one implementation per system (hosts/posix/os_services.cpp,
// hosts/windows/os_services.cpp): the clock and waits, the intro thread's timer precision, the terminal
// copy of the console, the ways to be told to quit, quitting at once, and the program's own path. The
// files and code offsets the machine reads come from the same folder's HostSystem. No toolkit here: a
// window host, a terminal host or a test links one system's folder and gets all of it.
#pragma once

#include <cstdint>
#include <string>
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

// Before anything else at the start of the process: the standard streams made safe to use (POSIX:
// closed ones opened on /dev/null; Windows: a GUI program's inherited handles or its parent's console).
void PrepareStandardStreams();
// While a library starts (SDL's video), what it writes to standard error is held back: released
// (pass_on) it is written out after all; dropped, it is never seen, so that a failed start says one line
// of the program's own however the libraries beneath complained. Where the system cannot hold it, the
// text goes out as it is written.
void HoldStandardError();
void ReleaseStandardError(bool pass_on);
// The full path of the running executable (argv0 when the system cannot say).
std::string OwnProgramPath(const char* argv0);
