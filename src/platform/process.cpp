// SPDX-License-Identifier: GPL-3.0-or-later
// The heap, the program's path and its two ways to end.
#include "platform/process.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/host.h"

namespace {

std::string program_path;
std::string program_folder;  // "" when it is ProgramPath's folder
// Owns every block TakeHeap hands out; growing the vector moves only the owning pointers, so
// addresses given out earlier stay valid.
std::vector<std::unique_ptr<uint8_t[]>> heap_blocks;
size_t heap_taken = 0;
size_t heap_limit = std::numeric_limits<size_t>::max();

}  // namespace

uint32_t CallSiteLocation(const void* return_address) { return CurrentSystem().CodeOffset(return_address); }

void EndProgram(int code) {
  // Flushed before OnExit, because a host may end the run inside that call and never reach the
  // throw.
  std::fflush(stdout);
  CurrentHost().OnExit(code);
  throw ProgramExit{code};
}

std::string FatalErrorReport(int number, uint32_t location) {
  char line[64];
  // The remainder keeps the number to three digits; location 0x00012345 prints as 0001:2345.
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", number % 1000,
                static_cast<unsigned>(location >> 16), static_cast<unsigned>(location & 0xFFFF));
  return line;
}

void FatalError(int number, uint32_t location) {
  std::printf("%s\n", FatalErrorReport(number, location).c_str());
  EndProgram(number);
}

// Kept out of line so that the return address lies in the caller that reports the error.
__attribute__((noinline)) void FatalErrorHere(int number) {
  FatalError(number, CallSiteLocation(__builtin_return_address(0)));
}

const std::string& ProgramPath() { return program_path; }
void SetProgramPath(std::string path) { program_path = std::move(path); }

std::string ProgramFolder() {
  if (!program_folder.empty()) return program_folder;
  const size_t slash = program_path.find_last_of("/\\");
  // A slash at index 0 is kept, so "/intro" gives "/" while "/a/intro" gives "/a"; a bare file
  // name gives "".
  return slash == std::string::npos ? std::string() : program_path.substr(0, slash == 0 ? 1 : slash);
}
void SetProgramFolder(std::string folder) { program_folder = std::move(folder); }

__attribute__((noinline)) uint8_t* TakeHeap(size_t bytes) {
  // Subtracting avoids the wrap that heap_taken + bytes could have on a huge request; it relies on
  // heap_limit not being below heap_taken.
  if (bytes > heap_limit - heap_taken) {
    FatalError(kErrorHeapExhausted, CallSiteLocation(__builtin_return_address(0)));
  }
  // A host refusal comes back as a null block, also under AddressSanitizer (allocator_may_return_null=1),
  // whose throwing new aborts on an impossible size instead of throwing.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]);
  if (!block) FatalError(kErrorHeapExhausted, CallSiteLocation(__builtin_return_address(0)));
  heap_blocks.push_back(std::move(block));
  heap_taken += bytes;
  return heap_blocks.back().get();
}

void SetHeapLimit(size_t bytes) { heap_limit = bytes; }
size_t HeapBytesTaken() { return heap_taken; }

// Leaves every pointer from TakeHeap dangling, LogoRows included until ResetPictures clears them.
void ResetHeap() {
  heap_blocks.clear();
  heap_taken = 0;
  heap_limit = std::numeric_limits<size_t>::max();
}
