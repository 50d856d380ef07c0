// SPDX-License-Identifier: GPL-3.0-or-later
// What Windows gives the machine: read-only access to regular files by name, with the DOS error
// numbers the intro reports, and the offsets of code addresses in the program image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

// The DOS error number for a Win32 error code (GetLastError).
int DosErrorFromWin32(unsigned long win32_error);

// UTF-8 names to the UTF-16 ones Windows takes and back; an empty result when the text is not valid.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

class WindowsSystem : public HostSystem {
 public:
  int64_t OpenFile(std::string_view name, int* error) override;
  int64_t FileSize(int64_t handle, int* error) override;
  int64_t ReadFileAt(int64_t handle, int64_t position, void* destination, size_t count, int* error) override;
  int CloseFile(int64_t handle) override;
  std::string CurrentFolder() override;
  uint32_t CodeOffset(const void* address) override;
};

// The one instance, for the entry point and tests.
WindowsSystem& TheWindowsSystem();
