// SPDX-License-Identifier: GPL-3.0-or-later
// The whole seam between the emulated machine and what it runs on. A Host runs the intro: its clock, its
// waits, its input, and the hooks through which it sees what the intro does (the window, the browser page,
// the headless recorder). A HostSystem is what the operating system gives the machine: read-only access
// to regular files and where code lies in the program image. Each is installed by the host's entry point;
// using the machine with none installed is an error that stops the program at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class Host {
 public:
  virtual ~Host() = default;

  // Nanoseconds since the run started, on this host's clock.
  virtual int64_t NowNs() = 0;
  // Returns once the clock has reached t_ns (at once if it has).
  virtual void WaitUntilNs(int64_t t_ns) = 0;
  // Moves host input into the key queue (PostKey / PostBreak).
  virtual void PumpInput() {}
  // TakeKey found the queue empty: block until a key has been posted.
  virtual void WaitForKey() = 0;

  // What the intro did, for timelines, recording and what a monitor shows.
  virtual void OnVideoMode(uint8_t /*mode*/) {}
  virtual void OnDacIndexSet() {}
  virtual void OnDacEntryWritten() {}
  virtual void OnPause(uint16_t /*ms*/) {}
  virtual void OnPresent(uint32_t /*frame*/) {}
  virtual void OnKeyTaken(uint8_t /*code*/) {}
  // Console text as it is written (row 1-based: the cursor's row when the write began).
  virtual void OnText(int /*row*/, std::string_view /*text*/, bool /*line_break*/) {}
  virtual void OnExit(int /*code*/) {}
  // The intro is busy without waiting (between the blocks of a long read): a host that serves a window
  // in the waits may serve it now. Called often; a host does as little as it can here.
  virtual void Busy() {}
};

class HostSystem {
 public:
  virtual ~HostSystem() = default;

  // Opens an existing regular file read-only: a handle >= 0, or -1 with the DOS error number in *error
  // (2 not found, 3 path not found, 4 too many open files, 5 access denied, ...). Nothing that is not a
  // regular file is opened, so that no open can block.
  virtual int64_t OpenFile(std::string_view name, int* error) = 0;
  // The file's size in bytes, or -1 with the DOS error number in *error.
  virtual int64_t FileSize(int64_t handle, int* error) = 0;
  // Up to count bytes from position on: the number read (0 at the end), or -1 with *error.
  virtual int64_t ReadFileAt(int64_t handle, int64_t position, void* destination, size_t count,
                             int* error) = 0;
  // 0, or a DOS error number.
  virtual int CloseFile(int64_t handle) = 0;
  // The offset of a code address in the program image, for runtime error reports.
  virtual uint32_t CodeOffset(const void* address) = 0;
};

// The host and system in use; asking for one that is not installed ends the process with a message.
Host& CurrentHost();
void InstallHost(Host* host);
// The installed host's Busy, when a host is installed.
void HostBusy();
HostSystem& CurrentSystem();
void InstallSystem(HostSystem* system);
