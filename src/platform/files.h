// SPDX-License-Identifier: GPL-3.0-or-later
// File access by name with byte positions and counts: open for reading, size, seek, block read, close.
// Every failure ends the program through FatalError with a DOS-style error number, except TryOpenFile,
// which gives the number back. Nothing is ever opened for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

// What FileScan hands a file's bytes to, block by block.
class FileBytesSink {
 public:
  virtual void Take(const uint8_t* bytes, size_t count) = 0;

 protected:
  ~FileBytesSink() = default;
};

struct FileHandle {
  int64_t host_handle = -1;  // a file of the host system
  int64_t position = 0;
  bool IsOpen() const { return host_handle >= 0; }
};

// Opens an existing file for reading; failure is fatal (2 not found, 3 path not found, 5 access denied...).
FileHandle OpenFile(std::string_view name);
// The same, but a failure returns a closed handle and its error number in *error.
FileHandle TryOpenFile(std::string_view name, int* error);
int64_t FileSize(FileHandle& file);
void FileSeek(FileHandle& file, int64_t position);
// Reads exactly count bytes; fewer is error 100.
void FileRead(FileHandle& file, void* destination, size_t count);
// Reads up to count bytes and returns how many arrived (for reading large files in blocks).
size_t FileReadSome(FileHandle& file, void* destination, size_t count);
// The block FileScan reads into and hands over: half of a second-level cache of 1 MiB (the size of
// recent processors'; 64 KiB to 2 MiB measured, this best), so that the sink still finds its bytes there.
inline constexpr size_t kFileScanBlockBytes = size_t{512} << 10;
// Hands the next count bytes of the file to sink in order, read block by block (positioned reads into
// one page-aligned block of kFileScanBlockBytes). Fewer than count (the file ended, or it shrank while
// it was read) is error 100, as for FileRead.
void FileScan(FileHandle& file, int64_t count, FileBytesSink& sink);
void FileClose(FileHandle& file);

// What the end of a process does: closes every file still open (a run that ended through FatalError).
void CloseAllFiles();
