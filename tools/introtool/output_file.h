// SPDX-License-Identifier: GPL-3.0-or-later
// The files introtool makes, written whole or not at all and only ever as regular files: through a
// temporary file beside the file written, renamed over it once every byte is on the disk. A symlink is
// followed and its target written (the link stays); a device, FIFO, socket or folder is never replaced.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The regular file (or the free name) that writing path writes once its links are followed; nothing,
// with *why saying what stands there (a device, a FIFO, a folder) or the operating system's reason,
// when it is anything else. Checked before an output is made, so that nothing is read for nothing.
std::optional<std::string> RegularOutputPath(const std::string& path, std::string* why);
// The same as a check: "" when path can be written, else *why above.
std::string OutputProblem(const std::string& path);
// Writes bytes as the regular file at path with the given permission bits. "" when written, else the
// reason in a few words (the operating system's, or what stands at the path), for "PATH: cannot be
// written: REASON".
std::string WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode);
