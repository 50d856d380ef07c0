// SPDX-License-Identifier: GPL-3.0-or-later
// Read-only file access with DOS-style error numbers, through the host system. Positions are kept in the
// handle and every read is a positioned read, so a position before the start or past the end of a file
// gives a short read.
#include "platform/files.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "platform/host.h"
#include "platform/process.h"

namespace {

std::set<int64_t> open_host_handles;  // closed by CloseAllFiles when a run ends with files still open

[[noreturn]] void Fail(int number, const void* return_address) {
  FatalError(number, CallSiteLocation(return_address));
}

FileHandle OpenNamedFile(std::string_view name, int* error) {
  *error = 0;
  if (name.empty()) {
    *error = kErrorFileNotFound;
    return {};
  }
  const int64_t handle = CurrentSystem().OpenFile(name, error);
  if (handle < 0) return {};
  open_host_handles.insert(handle);
  return FileHandle{handle, 0};
}

// Reads up to count bytes at the handle's position; -1 with *error on a host error.
int64_t ReadAt(FileHandle& file, void* destination, size_t count, int* error) {
  if (file.position < 0) return 0;
  size_t done = 0;
  while (done < count) {
    const int64_t n = CurrentSystem().ReadFileAt(
        file.host_handle, file.position, static_cast<uint8_t*>(destination) + done, count - done, error);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
    file.position += n;
  }
  // Between reads the host may serve its window (a long release check reads block after block).
  HostBusy();
  return static_cast<int64_t>(done);
}

// FileScan's block, aligned to a page as the file's pages are: the kernel copies into a buffer aligned
// like its source about a fifth faster than into one 16 bytes off (where a plain allocation of this
// size lands).
constexpr size_t kPageBytes = 4096;
struct alignas(kPageBytes) ScanBlock {
  uint8_t bytes[kFileScanBlockBytes];
};

}  // namespace

__attribute__((noinline)) FileHandle OpenFile(std::string_view name) {
  int error = 0;
  FileHandle file = OpenNamedFile(name, &error);
  if (!file.IsOpen()) Fail(error, __builtin_return_address(0));
  return file;
}

FileHandle TryOpenFile(std::string_view name, int* error) {
  int ignored = 0;
  return OpenNamedFile(name, error != nullptr ? error : &ignored);
}

__attribute__((noinline)) int64_t FileSize(FileHandle& file) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  int error = 0;
  const int64_t size = CurrentSystem().FileSize(file.host_handle, &error);
  if (size < 0) Fail(error, __builtin_return_address(0));
  return size;
}

__attribute__((noinline)) void FileSeek(FileHandle& file, int64_t position) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  file.position = position;
}

__attribute__((noinline)) void FileRead(FileHandle& file, void* destination, size_t count) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  int error = 0;
  const int64_t n = ReadAt(file, destination, count, &error);
  if (n < 0) Fail(error, __builtin_return_address(0));
  if (static_cast<size_t>(n) != count) Fail(kErrorShortRead, __builtin_return_address(0));
}

__attribute__((noinline)) size_t FileReadSome(FileHandle& file, void* destination, size_t count) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  int error = 0;
  const int64_t n = ReadAt(file, destination, count, &error);
  if (n < 0) Fail(error, __builtin_return_address(0));
  return static_cast<size_t>(n);
}

__attribute__((noinline)) void FileScan(FileHandle& file, int64_t count, FileBytesSink& sink) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  int error = 0;
  static const std::unique_ptr<ScanBlock> block(new ScanBlock);  // its bytes left as they are
  int64_t done = 0;
  while (done < count) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, int64_t{kFileScanBlockBytes}));
    const int64_t n = ReadAt(file, block->bytes, want, &error);
    if (n < 0) Fail(error, __builtin_return_address(0));
    if (n > 0) sink.Take(block->bytes, static_cast<size_t>(n));
    done += n;
    if (static_cast<size_t>(n) < want) break;
  }
  if (done != count) Fail(kErrorShortRead, __builtin_return_address(0));
}

__attribute__((noinline)) void FileClose(FileHandle& file) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  const int64_t handle = file.host_handle;
  file = FileHandle{};
  open_host_handles.erase(handle);
  if (const int error = CurrentSystem().CloseFile(handle); error != 0)
    Fail(error, __builtin_return_address(0));
}

void CloseAllFiles() {
  for (const int64_t handle : open_host_handles) CurrentSystem().CloseFile(handle);
  open_host_handles.clear();
}
