// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's files in the browser: the program file and the release files, fetched by the page from
// the release folder by their names or taken from files the visitor chose (a missing one is absent:
// error 2, as on disk); release files are read as they arrive, never held whole.
// Code offsets are offsets in the WebAssembly module.
#pragma once

#include "platform/host.h"

class WebSystem : public HostSystem {
 public:
  int64_t OpenFile(std::string_view name, int* error) override;
  int64_t FileSize(int64_t handle, int* error) override;
  int64_t ReadFileAt(int64_t handle, int64_t position, void* destination, size_t count, int* error) override;
  int CloseFile(int64_t handle) override;
  uint32_t CodeOffset(const void* address) override;
};

// The one instance, for the entry point.
WebSystem& TheWebSystem();
