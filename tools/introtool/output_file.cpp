// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs written through a temporary file, after the path is followed to the regular file (or the
// free name) it stands for.
#include "introtool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "introtool/regular_file.h"

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

}  // namespace

// Links are followed by hand because the callers rename a finished file over the result: renaming
// over a link would replace the link and leave its target unchanged. A dangling link yields the
// free name it points to.
std::optional<std::string> RegularOutputPath(const std::string& path, std::string* why) {
  std::filesystem::path at = path;
  for (int links = 0;; ++links) {
    struct stat info {};
    // lstat looks at the link itself, not at its target. ENOENT also covers a missing parent
    // folder; that shows up later, when the temporary file cannot be made.
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno == ENOENT) return at.string();  // a new file
      *why = std::strerror(errno);
      return std::nullopt;
    }
    if (S_ISREG(info.st_mode)) return at.string();
    if (!S_ISLNK(info.st_mode)) {
      *why = KindOf(info.st_mode) + ", and only a regular file is written";
      return std::nullopt;
    }
    // What the whole chain leads to decides first: a link of /proc/self/fd names a pipe or a terminal
    // by no path.
    struct stat followed {};
    // A failing stat is no error here: a dangling link is followed to its free name, and a loop is
    // stopped by the link count.
    if (::stat(at.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode)) {
      *why = KindOf(followed.st_mode) + ", and only a regular file is written";
      return std::nullopt;
    }
    // links counts those already followed, so 40 are followed and a 41st is refused.
    if (links == kMostLinks) {
      *why = std::strerror(ELOOP);
      return std::nullopt;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    // readlink cuts a long target short without an error and adds no terminator, so a completely
    // filled buffer is taken as too long.
    if (n < 0 || static_cast<size_t>(n) >= target.size()) {
      *why = n < 0 ? std::strerror(errno) : std::strerror(ENAMETOOLONG);
      return std::nullopt;
    }
    target.resize(static_cast<size_t>(n));
    const std::filesystem::path next = target;
    // A relative target counts from the folder of the link, not the current one: out/a pointing to
    // ../b becomes out/../b.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
}

std::string OutputProblem(const std::string& path) {
  std::string why;
  return RegularOutputPath(path, &why) ? std::string() : why;
}

// The temporary file lies in the target's own folder, so the rename stays on one file system and
// swaps the name in one step. A failure before that leaves the old file as it was.
std::string WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode) {
  std::string why;
  const std::optional<std::string> file = RegularOutputPath(path, &why);
  if (!file) return why;
  std::string temp = *file + ".partXXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::string("no temporary file can be made beside it: ") + std::strerror(errno);
  int error = 0;
  // mkstemp creates the file for its owner only, so the wanted mode is set here. The fsync comes
  // before the rename, so that the name does not pass to a file whose bytes are not yet on the
  // disk.
  if (!WriteAll(fd, bytes.data(), bytes.size()) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) error = errno;
  // The first error is the one reported; a failing close counts only when nothing failed before
  // it.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), file->c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return std::strerror(error);
  }
  return {};
}

std::optional<StagedOutput> StagedOutput::Make(const std::string& path, mode_t mode, std::string* why) {
  StagedOutput staged;
  const std::optional<std::string> file = RegularOutputPath(path, why);
  if (!file) {
    struct stat info {};
    // A character device or a FIFO is accepted although RegularOutputPath refused it; for anything
    // else its reason stays in *why.
    if (::stat(path.c_str(), &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
      return std::nullopt;
    }
    why->clear();
    staged.write_path_ = path;  // a stream: written as it stands
    return staged;
  }
  const std::filesystem::path final_path = *file;
  const std::string extension = final_path.extension().string();
  // The extension stays last, and mkstemps is told its length to find the X's: movie.mp4 gives
  // movie.partXXXXXX.mp4 with a suffix of 4.
  std::string temp = (final_path.parent_path() / final_path.stem()).string() + ".partXXXXXX" + extension;
  const int fd = ::mkstemps(temp.data(), static_cast<int>(extension.size()));
  if (fd < 0) {
    *why = std::string("no temporary file can be made beside it: ") + std::strerror(errno);
    return std::nullopt;
  }
  // The file is only created and given its mode here; the caller opens WritePath() itself. errno
  // is saved because close may change it.
  const bool made = ::fchmod(fd, mode) == 0;
  const int error = errno;
  ::close(fd);
  if (!made) {
    ::unlink(temp.c_str());
    *why = std::strerror(error);
    return std::nullopt;
  }
  staged.write_path_ = temp;
  staged.final_path_ = final_path.string();
  return staged;
}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : write_path_(std::move(other.write_path_)), final_path_(std::move(other.final_path_)) {
  // A moved-from string has no guaranteed content. Cleared, it cannot lead a later Drop of other
  // to the file this object now owns.
  other.write_path_.clear();
  other.final_path_.clear();
}

StagedOutput& StagedOutput::operator=(StagedOutput&& other) noexcept {
  if (this != &other) {
    // The file held so far is removed first, or nothing would own it any more. The check for
    // self-assignment keeps this from deleting the object's own file.
    Drop();
    write_path_ = std::move(other.write_path_);
    final_path_ = std::move(other.final_path_);
    other.write_path_.clear();
    other.final_path_.clear();
  }
  return *this;
}

// The writer must have flushed its buffers before this call, since fsync reaches only what the
// system has been given. If syncing or renaming fails, the temporary file is removed and the final
// path keeps what it had.
std::string StagedOutput::Keep() {
  if (IsStream()) return {};
  // Every byte on the disk before the name is taken over, as for WriteWholeFile.
  const int fd = ::open(write_path_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  const int sync_error = errno;
  if (fd >= 0) ::close(fd);
  if (!synced) {
    Drop();
    return std::strerror(sync_error);
  }
  if (std::rename(write_path_.c_str(), final_path_.c_str()) != 0) {
    // Saved before Drop, whose unlink may change errno.
    const int error = errno;
    Drop();
    return std::strerror(error);
  }
  write_path_.clear();
  final_path_.clear();
  return {};
}

// A stream's path belongs to the user, so it is forgotten but not unlinked.
void StagedOutput::Drop() {
  if (!IsStream()) ::unlink(write_path_.c_str());
  write_path_.clear();
  final_path_.clear();
}
