// SPDX-License-Identifier: GPL-3.0-or-later
// A POSIX file descriptor that closes itself, and the one way this program opens a file to read it.
#pragma once

#include <string>
#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and holds fd instead.
  void Reset(int fd = -1);
  // Closes the descriptor now: 0, or the errno value of a failed close (EINTR counts as closed).
  int Close();

 private:
  int fd_ = -1;
};

// Opens path read-only without blocking (a FIFO or a device cannot hold the open) and without becoming
// the controlling terminal, close-on-exec, and keeps it only when it is a regular file. On failure the
// descriptor is closed and *error is the errno value (EACCES for anything
// that cannot be seen to be a regular file).
UniqueFd OpenRegularFile(const std::string& path, int* error);
