// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/posix/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

void UniqueFd::Reset(int fd) {
  // Resetting to the descriptor already held must not close it, or the object would keep a dead
  // number.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() {
  // Given up before closing, so the destructor cannot close the number a second time, even after a
  // failure.
  const int fd = Release();
  if (fd < 0) return 0;
  return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

UniqueFd OpenRegularFile(const std::string& path, int* error) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.IsOpen()) {
    *error = errno;
    return fd;
  }
  struct stat info;
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = EACCES;
    return UniqueFd();
  }
  *error = 0;
  return fd;
}
