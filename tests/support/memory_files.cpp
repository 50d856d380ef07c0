// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/memory_files.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "hosts/posix/posix_system.h"

// Serves reads from byte vectors held by name and passes names it does not hold to the system
// beneath. An open shares ownership of the bytes, so its handle goes on reading the same contents
// after the name is mounted again or unmounted. Handles from beneath are remembered only to be
// counted; sizes, reads and closes try the memory handles first and otherwise go down. The free
// functions at the end work on one shared instance.
class MemoryFilesSystem final : public HostSystem {
 public:
  explicit MemoryFilesSystem(HostSystem& beneath) : beneath_(beneath) {}

  void Mount(std::string name, std::vector<uint8_t> bytes) {
    files_[std::move(name)] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  }
  void UnmountAll() { files_.clear(); }

  int64_t OpenFile(std::string_view name, int* error) override {
    const auto it = files_.find(name);
    if (it == files_.end()) {
      const int64_t handle = beneath_.OpenFile(name, error);
      if (handle >= 0) open_beneath_.insert(handle);
      return handle;
    }
    // A memory open leaves *error as it was, and a handle number is not used again after its
    // close.
    const int64_t handle = next_handle_++;
    open_[handle] = it->second;
    return handle;
  }
  int64_t FileSize(int64_t handle, int* error) override {
    if (const auto it = open_.find(handle); it != open_.end())
      return static_cast<int64_t>(it->second->size());
    return beneath_.FileSize(handle, error);
  }
  int64_t ReadFileAt(int64_t handle, int64_t position, void* destination, size_t count, int* error) override {
    const auto it = open_.find(handle);
    if (it == open_.end()) return beneath_.ReadFileAt(handle, position, destination, count, error);
    const std::vector<uint8_t>& bytes = *it->second;
    // Reads stop at the end of the bytes: 4 wanted at position 8 of a 10-byte file give 2, and a
    // position at or past the end gives 0.
    if (position < 0 || static_cast<uint64_t>(position) >= bytes.size()) return 0;
    const size_t n = std::min(count, bytes.size() - static_cast<size_t>(position));
    std::copy_n(bytes.data() + position, n, static_cast<uint8_t*>(destination));
    return static_cast<int64_t>(n);
  }
  // A handle from beneath leaves the count even when the close below fails.
  int CloseFile(int64_t handle) override {
    if (open_.erase(handle) != 0) return 0;
    open_beneath_.erase(handle);
    return beneath_.CloseFile(handle);
  }
  uint32_t CodeOffset(const void* address) override { return beneath_.CodeOffset(address); }

  int OpenCount() const { return static_cast<int>(open_.size() + open_beneath_.size()); }

 private:
  // Far above any descriptor number, so that a memory handle is never one of the system's.
  static constexpr int64_t kFirstHandle = int64_t{1} << 40;

  HostSystem& beneath_;
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>, std::less<>> files_;
  std::map<int64_t, std::shared_ptr<const std::vector<uint8_t>>> open_;
  std::set<int64_t> open_beneath_;
  int64_t next_handle_ = kFirstHandle;
};

MemoryFilesSystem& TheMemoryFiles() {
  static MemoryFilesSystem system(ThePosixSystem());
  return system;
}

HostSystem& TheMemoryFilesSystem() { return TheMemoryFiles(); }

void MountMemoryFile(std::string name, std::vector<uint8_t> bytes) {
  TheMemoryFiles().Mount(std::move(name), std::move(bytes));
  InstallSystem(&TheMemoryFiles());
}

// The memory system stays installed, and files still open go on counting in OpenFileCount.
void UnmountMemoryFiles() { TheMemoryFiles().UnmountAll(); }

int OpenFileCount() { return TheMemoryFiles().OpenCount(); }
