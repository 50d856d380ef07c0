// SPDX-License-Identifier: GPL-3.0-or-later
// Regular files on the host, opened so that nothing waits on them: a FIFO, a device or a folder is
// refused before anything reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Opens a regular file read-only without waiting (a FIFO, a device or a folder is refused): the
// descriptor, or -1 with *why the operating system's reason or "not a regular file".
int OpenRegularFile(const std::string& path, std::string* why);
// The size of a regular file that can be opened; nothing with *why otherwise.
std::optional<uint64_t> RegularFileSize(const std::string& path, std::string* why);
// Up to count bytes at position (fewer at the end of the file); -1 with *why on a read error.
int64_t ReadAt(int fd, int64_t position, void* destination, size_t count, std::string* why);
// Writes all count bytes, retrying short writes; false with errno set on an error.
bool WriteAll(int fd, const uint8_t* data, size_t count);
// Whether two paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);
