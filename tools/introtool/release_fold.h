// SPDX-License-Identifier: GPL-3.0-or-later
// The release check's fold over release files on the host, read in large blocks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "integrity/checksum.h"

// Folds the named files, read from release_dir, from kChecksumStart. Nothing when a file cannot be read,
// with *error naming it and the reason.
std::optional<ChecksumBytes> FoldReleaseFiles(const std::string& release_dir,
                                              const std::vector<std::string>& names, std::string* error);
