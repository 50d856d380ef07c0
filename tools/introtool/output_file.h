// SPDX-License-Identifier: GPL-3.0-or-later
// The files introtool makes, written whole or not at all and only ever as regular files: through a
// temporary file beside the file written, renamed over it once every byte is on the disk. A symlink is
// followed and its target written (the link stays); a device, FIFO, socket or folder is never replaced.
// What a run makes as it goes (record's outputs) is staged the same way and put in place at its end.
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

// An output that a run makes as it goes and that is put in place only when the run succeeded: written
// under a new name beside the regular file (or the free name) its path stands for, keeping the name's
// extension, and renamed over it by Keep(). Until then the path is untouched; a run that ends
// otherwise drops the new file and leaves the path as it was. A device or a FIFO (/dev/null, a pipe to
// a player) holds nothing to keep: it is written as it stands. A folder or socket is refused.
class StagedOutput {
 public:
  // The new file made beside path's file (or path itself when it is a device or FIFO); nothing, with
  // *why the reason, when neither can be.
  static std::optional<StagedOutput> Make(const std::string& path, mode_t mode, std::string* why);
  StagedOutput(StagedOutput&& other) noexcept;
  StagedOutput& operator=(StagedOutput&& other) noexcept;
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  ~StagedOutput() { Drop(); }

  // Where the run writes.
  const std::string& WritePath() const { return write_path_; }
  // Whether the path is a device or FIFO, written as it stands.
  bool IsStream() const { return final_path_.empty(); }
  // Puts the new file in place once its bytes are on the disk: "" or the operating system's reason
  // (the new file is dropped then).
  std::string Keep();
  // Removes the new file; the path stays as it was.
  void Drop();

 private:
  StagedOutput() = default;
  std::string write_path_;
  std::string final_path_;  // the regular file (or free name) renamed over; empty for a stream
};
