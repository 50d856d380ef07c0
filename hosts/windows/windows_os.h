// What the Windows intro needs of Windows besides what every window host needs (hosts/sdl/desktop_os.h,
// implemented in desktop_os.cpp): the program's own path and standard output for a GUI program.
#pragma once

#include <string>

// Whether waits use a high-resolution waitable timer (false: a normal timer with a 1 ms timer period).
bool HighResolutionWaits();

// The full path of the running executable (GetModuleFileNameW), in UTF-8.
std::string OwnProgramPath();

// Standard output and error for a program of the GUI subsystem: the handles it inherited (a file or a
// pipe it was started with) or else its parent's console when it has one; started from Explorer it
// opens no console and its output goes nowhere. Both write bytes as they are (no CRLF conversion).
void AttachStandardStreams();
