// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/web/web_system.h"

#include <emscripten.h>

#include <cstdint>

namespace {

// The page side (web_files.js): a handle >= 1, or minus the DOS error number. Opening may have to wait
// for the page's fetch of the file, so it suspends the intro like any other wait.
EM_ASYNC_JS(double, web_open_file, (const char* name, size_t length),
            { return await Module.introHost.openFile(UTF8ToString(name, length)); });
EM_JS(double, web_file_size, (double handle), { return Module.introHost.fileSize(handle); });
// Reading may have to wait for the transfer (release files are read as they arrive).
EM_ASYNC_JS(double, web_read_file_at, (double handle, double position, void* destination, size_t count),
            { return await Module.introHost.readFileAt(handle, position, destination, count); });
EM_JS(int, web_close_file, (double handle), { return Module.introHost.closeFile(handle); });

// A page-side result: the value, or -1 with the error number.
int64_t Result(double value, int* error) {
  if (value >= 0) return static_cast<int64_t>(value);
  *error = static_cast<int>(-value);
  return -1;
}

}  // namespace

int64_t WebSystem::OpenFile(std::string_view name, int* error) {
  return Result(web_open_file(name.data(), name.size()), error);
}

int64_t WebSystem::FileSize(int64_t handle, int* error) {
  return Result(web_file_size(static_cast<double>(handle)), error);
}

int64_t WebSystem::ReadFileAt(int64_t handle, int64_t position, void* destination, size_t count, int* error) {
  return Result(
      web_read_file_at(static_cast<double>(handle), static_cast<double>(position), destination, count),
      error);
}

int WebSystem::CloseFile(int64_t handle) { return web_close_file(static_cast<double>(handle)); }

// Return addresses are offsets in the WebAssembly module already (the browser's stack trace gives them).
uint32_t WebSystem::CodeOffset(const void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

WebSystem& TheWebSystem() {
  static WebSystem system;
  return system;
}
