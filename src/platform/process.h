// SPDX-License-Identifier: GPL-3.0-or-later
// Heap, program path and the ways the program ends: EndProgram with an exit code, FatalError with the
// run-time's error report. EndProgram unwinds by throwing ProgramExit, which the entry point of each
// host catches and turns into the process's exit code (the page's host ends the run in its OnExit
// instead, which does not return).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorShortRead = 100;
inline constexpr int kErrorDeviceBase = 150;  // 150 + the device's error code
inline constexpr int kErrorDeviceReadFault = 161;
inline constexpr int kErrorHeapExhausted = 203;
inline constexpr int kErrorTextsDamaged = 230;  // the program file's texts block is damaged
inline constexpr int kExitBreak = 255;

struct ProgramExit {
  int code;
};

// The offset of a call site in the program image, as shown in a fatal error report.
uint32_t CallSiteLocation(const void* return_address);

[[noreturn]] void EndProgram(int code);
// Writes "Runtime error NNN at SSSS:OOOO." and a line break to standard output, then EndProgram(number).
// The location is the offset in the program image of the call that failed (high and low 16 bits).
[[noreturn]] void FatalError(int number, uint32_t location);
[[noreturn]] void FatalErrorHere(int number);  // location: the caller of FatalErrorHere
// The report line without the line break, for tests and tools.
std::string FatalErrorReport(int number, uint32_t location);

// The full path of the program file (the running executable, or the file a headless run was given).
const std::string& ProgramPath();
void SetProgramPath(std::string path);
// The folder the program file lies in, for what the intro tells whoever started it: set by a host whose
// ProgramPath names no folder of its own (/proc/self/exe), else the folder part of ProgramPath.
std::string ProgramFolder();
void SetProgramFolder(std::string folder);

// A block valid until the process ends; FatalError 203 when the heap limit would be passed.
uint8_t* TakeHeap(size_t bytes);
// Total bytes the heap may hand out (tests and the recorder); default: no limit.
void SetHeapLimit(size_t bytes);
size_t HeapBytesTaken();
// Frees every block and lifts the limit (a fresh run in tests).
void ResetHeap();
