// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/posix/posix_system.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "hosts/posix/unique_fd.h"
#include "platform/process.h"

namespace {

// ENOENT means "path not found" when the directory part of the name does not exist.
int MissingFileError(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // No slash means the current folder, and a slash at index 0 the root, so only the file itself
  // can be missing.
  if (slash == std::string::npos || slash == 0) return kErrorFileNotFound;
  struct stat info;
  const std::string directory = path.substr(0, slash);
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kErrorPathNotFound;
  return kErrorFileNotFound;
}

}  // namespace

// ENOENT alone cannot tell a missing file from a missing folder; OpenFile settles that with
// MissingFileError before it comes here.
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

int64_t PosixSystem::OpenFile(std::string_view name, int* error) {
  const std::string path(name);
  int open_error = 0;
  UniqueFd fd = OpenRegularFile(path, &open_error);
  if (!fd.IsOpen()) {
    *error = open_error == ENOENT ? MissingFileError(path) : DosErrorFromErrno(open_error);
    return -1;
  }
  // The caller owns the descriptor from here on and must hand it to CloseFile.
  return fd.Release();
}

int64_t PosixSystem::FileSize(int64_t handle, int* error) {
  struct stat info;
  if (::fstat(static_cast<int>(handle), &info) != 0) {
    *error = DosErrorFromErrno(errno);
    return -1;
  }
  return static_cast<int64_t>(info.st_size);
}

// May return fewer bytes than count, and 0 at the end of the file, so callers loop as
// ThreadReadAhead::Read does. The descriptor's own offset is neither used nor moved.
int64_t PosixSystem::ReadFileAt(int64_t handle, int64_t position, void* destination, size_t count,
                                int* error) {
  while (true) {
    const ssize_t n = ::pread(static_cast<int>(handle), destination, count, static_cast<off_t>(position));
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    *error = DosErrorFromErrno(errno);
    return -1;
  }
}

int PosixSystem::CloseFile(int64_t handle) {
  // The temporary takes the handle over, so it is given up even when closing reports an error.
  const int close_error = UniqueFd(static_cast<int>(handle)).Close();
  return close_error != 0 ? DosErrorFromErrno(close_error) : 0;
}

std::string PosixSystem::CurrentFolder() {
  std::string folder(4096, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    // Only a buffer too small is tried again: the size doubles from 4096 up to 2 MiB, and a
    // failure there gives an empty string.
    if (errno != ERANGE || folder.size() > (1u << 20)) return {};
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  return folder;
}

uint32_t PosixSystem::CodeOffset(const void* address) {
  Dl_info info;
  const auto value = reinterpret_cast<uintptr_t>(address);
  // Subtracting the module's load address keeps the offset the same wherever the loader put it:
  // 0x7f0000401234 in a module at 0x7f0000400000 gives 0x1234.
  if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    return static_cast<uint32_t>(value - reinterpret_cast<uintptr_t>(info.dli_fbase));
  }
  // With no module found, the address's low 32 bits stand in.
  return static_cast<uint32_t>(value);
}

PosixSystem& ThePosixSystem() {
  static PosixSystem system;
  return system;
}
