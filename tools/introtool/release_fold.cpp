// SPDX-License-Identifier: GPL-3.0-or-later
// The release files folded in list order, each opened as a regular file only.
#include "introtool/release_fold.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "introtool/regular_file.h"

namespace {

// Computes one checksum over a list of files, passing each through a single reused 1 MiB buffer
// into a fold that carries on from file to file. EndFile follows the last block of each file, an
// empty one included. The first file that fails ends the run with no value.
constexpr size_t kBlockBytes = 1 << 20;

}  // namespace

std::optional<ChecksumBytes> FoldReleaseFiles(const std::string& release_dir,
                                              const std::vector<std::string>& names, std::string* error) {
  ChecksumFold fold(kChecksumStart);
  std::vector<uint8_t> block(kBlockBytes);
  for (const std::string& name : names) {
    const std::string path = (std::filesystem::path(release_dir) / name).string();
    std::string why;
    const int fd = OpenRegularFile(path, &why);
    if (fd < 0) {
      *error = path + ": cannot be read: " + why;
      return std::nullopt;
    }
    for (int64_t position = 0;;) {
      const int64_t n = ReadAt(fd, position, block.data(), block.size(), &why);
      if (n < 0) {
        ::close(fd);
        *error = path + ": cannot be read: " + why;
        return std::nullopt;
      }
      // A file of 1.5 MiB takes reads of 1048576, 524288 and 0 bytes; the zero ends the loop.
      if (n == 0) break;
      fold.Update(block.data(), static_cast<size_t>(n));
      position += n;
    }
    fold.EndFile();
    ::close(fd);
  }
  return fold.Value();
}
