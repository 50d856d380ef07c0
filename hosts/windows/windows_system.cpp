// SPDX-License-Identifier: GPL-3.0-or-later
// File access through CreateFileW and positioned ReadFile calls (64-bit offsets in an OVERLAPPED, on a
// handle opened for synchronous access), so no file pointer is kept or moved. Only regular disk files
// are opened: a folder, a device (CON, NUL, COM1) or a pipe is refused as access denied, as on Linux.
#include "hosts/windows/windows_system.h"

#include <windows.h>

#include <algorithm>

#include "platform/process.h"

namespace {

HANDLE HandleFrom(int64_t handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

int64_t Fail(int* error, int number) {
  *error = number;
  return -1;
}

}  // namespace

int DosErrorFromWin32(unsigned long win32_error) {
  switch (win32_error) {
    case ERROR_FILE_NOT_FOUND: return kErrorFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return kErrorPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kErrorTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return kErrorAccessDenied;
    case ERROR_INVALID_HANDLE: return kErrorInvalidHandle;
    case ERROR_INVALID_DRIVE: return 15;  // invalid drive
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return kErrorDeviceBase + 2;  // drive not ready
    case ERROR_CRC: return kErrorDeviceBase + 4;            // data error
    case ERROR_SEEK: return kErrorDeviceBase + 6;           // seek error
    case ERROR_SECTOR_NOT_FOUND: return kErrorDeviceBase + 8;
    case ERROR_READ_FAULT: return kErrorDeviceReadFault;
    default: return kErrorDeviceBase + 12;  // hardware failure
  }
}

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(std::min<size_t>(text.size(), 0x7FFFFFFF));
  const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wide_size <= 0) return {};
  std::wstring wide(static_cast<size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wide_size);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(std::min<size_t>(text.size(), 0x7FFFFFFF));
  const int narrow_size =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (narrow_size <= 0) return {};
  std::string narrow(static_cast<size_t>(narrow_size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), narrow_size, nullptr,
                      nullptr);
  return narrow;
}

int64_t WindowsSystem::OpenFile(std::string_view name, int* error) {
  *error = 0;
  // A name with a NUL in it would be cut short by Windows: no such file, as for a name that is not UTF-8.
  const std::wstring wide = WideFromUtf8(name);
  if (wide.empty() || wide.find(L'\0') != std::wstring::npos) return Fail(error, kErrorFileNotFound);
  // Others may go on reading, writing and renaming the file while it is open, as on Linux.
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(error, DosErrorFromWin32(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return Fail(error, kErrorAccessDenied);
  }
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(file));
}

int64_t WindowsSystem::FileSize(int64_t handle, int* error) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(HandleFrom(handle), &size)) return Fail(error, DosErrorFromWin32(GetLastError()));
  return size.QuadPart;
}

int64_t WindowsSystem::ReadFileAt(int64_t handle, int64_t position, void* destination, size_t count,
                                  int* error) {
  if (position < 0) return 0;
  auto* bytes = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count) {
    const uint64_t offset = static_cast<uint64_t>(position) + done;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(HandleFrom(handle), bytes + done, chunk, &got, &at)) {
      const DWORD failure = GetLastError();
      if (failure == ERROR_HANDLE_EOF) break;  // at or past the end: what was read so far
      return Fail(error, DosErrorFromWin32(failure));
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

int WindowsSystem::CloseFile(int64_t handle) {
  if (!CloseHandle(HandleFrom(handle))) return DosErrorFromWin32(GetLastError());
  return 0;
}

std::string WindowsSystem::CurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const DWORD written = GetCurrentDirectoryW(size, folder.data());
  if (written == 0 || written >= size) return {};
  folder.resize(written);
  return Utf8FromWide(folder);
}

uint32_t WindowsSystem::CodeOffset(const void* address) {
  HMODULE module = nullptr;
  const auto value = reinterpret_cast<uintptr_t>(address);
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module) &&
      module != nullptr) {
    return static_cast<uint32_t>(value - reinterpret_cast<uintptr_t>(module));
  }
  return static_cast<uint32_t>(value);
}

WindowsSystem& TheWindowsSystem() {
  static WindowsSystem system;
  return system;
}
