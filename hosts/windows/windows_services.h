// SPDX-License-Identifier: GPL-3.0-or-later
// What Windows has beyond what every host needs of a system (hosts/os/os_services.h, implemented in
// os_services.cpp): the kind of timer the waits use, and standard output for a GUI program.
#pragma once

#include <string>

// Whether waits use a high-resolution waitable timer (false: a normal timer with a 1 ms timer period).
bool HighResolutionWaits();

// Standard output and error for a program of the GUI subsystem: the handles it inherited (a file or a
// pipe it was started with) or else its parent's console when it has one; started from Explorer it
// opens no console and its output goes nowhere. Both write bytes as they are (no CRLF conversion).
void AttachStandardStreams();
