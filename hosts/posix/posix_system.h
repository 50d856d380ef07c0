// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's files and code offsets on a POSIX system: regular files opened read-only (non-blocking,
// so that a FIFO cannot hold the open), positioned reads, and errno values turned into DOS error numbers.
#pragma once

#include "platform/host.h"

class PosixSystem : public HostSystem {
 public:
  int64_t OpenFile(std::string_view name, int* error) override;
  int64_t FileSize(int64_t handle, int* error) override;
  int64_t ReadFileAt(int64_t handle, int64_t position, void* destination, size_t count, int* error) override;
  int CloseFile(int64_t handle) override;
  uint32_t CodeOffset(const void* address) override;
};

// The one instance, for entry points and tests.
PosixSystem& ThePosixSystem();

// The DOS-style error number for an errno value.
int DosErrorFromErrno(int host_errno);
