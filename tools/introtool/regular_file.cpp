// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, reading and writing regular files without blocking on whatever else a path may name.
#include "introtool/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

// Opens paths read-only, refuses whatever is not a regular file, and moves bytes through open
// descriptors. OpenRegularFile runs fstat on the descriptor rather than the path, so the test
// applies to the very file that was opened, and then restores blocking mode. Its caller owns the
// descriptor and must close it, as RegularFileSize does. ReadAt and WriteAll loop over short
// transfers and retry after EINTR.
int OpenRegularFile(const std::string& path, std::string* why) {
  // Non-blocking, so that opening a FIFO returns at once; a terminal never becomes the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = S_ISDIR(info.st_mode) ? "is a folder, not a regular file" : "not a regular file";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::optional<uint64_t> RegularFileSize(const std::string& path, std::string* why) {
  const int fd = OpenRegularFile(path, why);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  ::fstat(fd, &info);
  ::close(fd);
  return static_cast<uint64_t>(info.st_size);
}

int64_t ReadAt(int fd, int64_t position, void* destination, size_t count, std::string* why) {
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count) {
    // pread takes its own offset, so the descriptor's file position neither matters nor moves.
    const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      return -1;
    }
    // End of file: asking for 100 bytes at position 80 of a 120-byte file returns 40.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool WriteAll(int fd, const uint8_t* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // With an error_code, equivalent reports a missing path there instead of throwing, which gives
  // false.
  return std::filesystem::equivalent(a, b, error) && !error;
}
