// Read-only file access with DOS-style error numbers. Positions are kept in the handle and every read is
// a positioned read, so a position before the start or past the end of a file gives a short read.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "platform/process.h"

namespace {

std::map<std::string, std::vector<uint8_t>, std::less<>> memory_files;
int open_files = 0;
std::set<int> open_host_fds;  // closed by CloseAllFiles when a run ends with files still open

// ENOENT means "path not found" when the directory part of the name does not exist.
int MissingFileError(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return kErrorFileNotFound;
  struct stat info;
  const std::string directory = path.substr(0, slash);
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kErrorPathNotFound;
  return kErrorFileNotFound;
}

[[noreturn]] void Fail(int number, const void* return_address) {
  FatalError(number, CallSiteLocation(return_address));
}

FileHandle OpenHostFile(std::string_view name, int* error) {
  *error = 0;
  if (const auto it = memory_files.find(name); it != memory_files.end()) {
    ++open_files;
    return FileHandle{-1, &it->second, 0};
  }
  if (name.empty()) {
    *error = kErrorFileNotFound;
    return {};
  }
  const std::string path(name);
  // Non-blocking, so that a FIFO cannot hold the open; only regular files are accepted.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *error = errno == ENOENT ? MissingFileError(path) : DosErrorFromErrno(errno);
    return {};
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    *error = kErrorAccessDenied;
    return {};
  }
  ++open_files;
  open_host_fds.insert(fd);
  return FileHandle{fd, nullptr, 0};
}

// Reads up to count bytes at the handle's position; -1 with errno on a host error.
ssize_t ReadAt(FileHandle& file, void* destination, size_t count) {
  if (file.position < 0) return 0;
  if (file.memory != nullptr) {
    const auto size = static_cast<int64_t>(file.memory->size());
    if (file.position >= size) return 0;
    const size_t available = static_cast<size_t>(size - file.position);
    const size_t n = count < available ? count : available;
    std::copy_n(file.memory->data() + file.position, n, static_cast<uint8_t*>(destination));
    file.position += static_cast<int64_t>(n);
    return static_cast<ssize_t>(n);
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::pread(file.fd, static_cast<uint8_t*>(destination) + done, count - done, file.position);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    file.position += n;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

int DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case EIO: return kErrorDeviceReadFault;
    case ENXIO:
    case ENODEV: return kErrorDeviceBase + 2;  // drive not ready
    default: return kErrorDeviceBase + 12;     // hardware failure
  }
}

__attribute__((noinline)) FileHandle OpenFile(std::string_view name) {
  int error = 0;
  FileHandle file = OpenHostFile(name, &error);
  if (!file.IsOpen()) Fail(error, __builtin_return_address(0));
  return file;
}

FileHandle TryOpenFile(std::string_view name, int* error) {
  int ignored = 0;
  return OpenHostFile(name, error != nullptr ? error : &ignored);
}

__attribute__((noinline)) int64_t FileSize(FileHandle& file) {
  if (file.memory != nullptr) return static_cast<int64_t>(file.memory->size());
  struct stat info;
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  if (::fstat(file.fd, &info) != 0) Fail(DosErrorFromErrno(errno), __builtin_return_address(0));
  return static_cast<int64_t>(info.st_size);
}

__attribute__((noinline)) void FileSeek(FileHandle& file, int64_t position) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  file.position = position;
}

__attribute__((noinline)) void FileRead(FileHandle& file, void* destination, size_t count) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  const ssize_t n = ReadAt(file, destination, count);
  if (n < 0) Fail(DosErrorFromErrno(errno), __builtin_return_address(0));
  if (static_cast<size_t>(n) != count) Fail(kErrorShortRead, __builtin_return_address(0));
}

__attribute__((noinline)) size_t FileReadSome(FileHandle& file, void* destination, size_t count) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  const ssize_t n = ReadAt(file, destination, count);
  if (n < 0) Fail(DosErrorFromErrno(errno), __builtin_return_address(0));
  return static_cast<size_t>(n);
}

__attribute__((noinline)) void FileClose(FileHandle& file) {
  if (!file.IsOpen()) Fail(kErrorInvalidHandle, __builtin_return_address(0));
  const int fd = file.fd;
  file = FileHandle{};
  --open_files;
  if (fd >= 0) open_host_fds.erase(fd);
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
    Fail(DosErrorFromErrno(errno), __builtin_return_address(0));
}

void MountMemoryFile(std::string name, std::vector<uint8_t> bytes) {
  memory_files[std::move(name)] = std::move(bytes);
}

void UnmountMemoryFiles() { memory_files.clear(); }

int OpenFileCount() { return open_files; }

void CloseAllFiles() {
  for (const int fd : open_host_fds) ::close(fd);
  open_host_fds.clear();
  open_files = 0;
}
