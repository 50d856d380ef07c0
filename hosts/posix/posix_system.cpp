// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/posix/posix_system.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "hosts/posix/unique_fd.h"
#include "platform/process.h"

namespace {

// ENOENT means "path not found" when the directory part of the name does not exist.
int MissingFileError(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return kErrorFileNotFound;
  struct stat info;
  const std::string directory = path.substr(0, slash);
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kErrorPathNotFound;
  return kErrorFileNotFound;
}

constexpr int64_t kMapWindowBytes = int64_t{16} << 20;

// The window being read, for the bus error handler: its addresses, and whether a page of it was gone.
struct MappedWindow {
  uintptr_t from = 0;
  uintptr_t to = 0;
  volatile sig_atomic_t shrank = 0;
};
MappedWindow current_window;
uintptr_t page_bytes = 4096;
struct sigaction bus_error_before;

// A page of the window beyond the file's new end: a page of zeros goes in its place and the read is
// reported short. Any other bus error gets the action there was before, when the instruction runs again.
void OnBusError(int /*signal*/, siginfo_t* info, void* /*context*/) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (at >= current_window.from && at < current_window.to) {
    // The page's start, from the faulting address.
    void* page = reinterpret_cast<void*>(at & ~(page_bytes - 1));  // NOLINT(performance-no-int-to-ptr)
    if (::mmap(page, page_bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      current_window.shrank = 1;
      return;
    }
  }
  ::sigaction(SIGBUS, &bus_error_before, nullptr);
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

int64_t PosixSystem::OpenFile(std::string_view name, int* error) {
  const std::string path(name);
  int open_error = 0;
  UniqueFd fd = OpenRegularFile(path, &open_error);
  if (!fd.IsOpen()) {
    *error = open_error == ENOENT ? MissingFileError(path) : DosErrorFromErrno(open_error);
    return -1;
  }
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

int64_t PosixSystem::MapFileAt(int64_t handle, int64_t position, int64_t count, FileBytesSink& sink,
                               int* error) {
#ifdef MAP_POPULATE
  const int fd = static_cast<int>(handle);
  struct stat info;
  if (position < 0 || count < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return kCannotMap;
  page_bytes = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const int64_t end = std::min(position + count, static_cast<int64_t>(info.st_size));
  struct sigaction on_bus_error = {};
  on_bus_error.sa_sigaction = OnBusError;
  on_bus_error.sa_flags = SA_SIGINFO;
  sigemptyset(&on_bus_error.sa_mask);
  ::sigaction(SIGBUS, &on_bus_error, &bus_error_before);
  int64_t done = 0;
  while (position + done < end) {
    // Windows begin on a page boundary of the file.
    const int64_t at = position + done;
    const int64_t start = at & ~static_cast<int64_t>(page_bytes - 1);
    const auto length = static_cast<size_t>(std::min(end - start, kMapWindowBytes));
    void* mapped =
        ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(start));
    if (mapped == MAP_FAILED) {
      const int map_errno = errno;
      ::sigaction(SIGBUS, &bus_error_before, nullptr);
      if (done == 0) return kCannotMap;
      *error = DosErrorFromErrno(map_errno);
      return -1;
    }
    current_window.from = reinterpret_cast<uintptr_t>(mapped);
    current_window.to = current_window.from + length;
    current_window.shrank = 0;
    const auto skip = static_cast<size_t>(at - start);
    sink.Take(static_cast<const uint8_t*>(mapped) + skip, length - skip);
    const bool shrank = current_window.shrank != 0;
    current_window.from = current_window.to = 0;
    ::munmap(mapped, length);
    if (shrank) break;
    done += static_cast<int64_t>(length - skip);
  }
  ::sigaction(SIGBUS, &bus_error_before, nullptr);
  return done;
#else
  return kCannotMap;
#endif
}

int PosixSystem::CloseFile(int64_t handle) {
  const int close_error = UniqueFd(static_cast<int>(handle)).Close();
  return close_error != 0 ? DosErrorFromErrno(close_error) : 0;
}

std::string PosixSystem::CurrentFolder() {
  std::string folder(4096, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE || folder.size() > (1u << 20)) return {};
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  return folder;
}

uint32_t PosixSystem::CodeOffset(const void* address) {
  Dl_info info;
  const auto value = reinterpret_cast<uintptr_t>(address);
  if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    return static_cast<uint32_t>(value - reinterpret_cast<uintptr_t>(info.dli_fbase));
  }
  return static_cast<uint32_t>(value);
}

PosixSystem& ThePosixSystem() {
  static PosixSystem system;
  return system;
}
