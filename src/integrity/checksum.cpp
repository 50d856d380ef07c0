// The release check: the trailer's list of release files, each read whole in large blocks and folded
// into ChecksumAccumulator, and the comparison with the expected bytes.
#include "integrity/checksum.h"

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "resources/trailer.h"

ChecksumBytes ChecksumAccumulator = kChecksumStart;

namespace {

constexpr size_t kReadBlockBytes = 1 << 20;

uint64_t LoadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

void ChecksumFold::FoldGroup(int n) {
  acc_[0] ^= group_[0];
  if (n >= 2) acc_[1] ^= group_[1];
  if (n >= 3) acc_[2] ^= group_[3];
  if (n == 4) acc_[3] = acc_[2] ^ group_[3];
}

void ChecksumFold::Update(const uint8_t* data, size_t count) {
  // Finish a group begun by the previous block.
  while (pending_ > 0 && pending_ < 4 && count > 0) {
    group_[pending_++] = *data++;
    --count;
    if (pending_ == 4) {
      FoldGroup(4);
      pending_ = 0;
    }
  }
  const size_t groups = count / 4;
  if (groups > 0) {
    // Over whole groups acc0, acc1 and acc2 take the XOR of every group's bytes 0, 1 and 3; acc3 ends
    // as acc2 just after the last group XOR that group's fourth byte.
    uint64_t wide = 0;
    size_t i = 0;
    const size_t wide_groups = groups & ~static_cast<size_t>(1);
    for (; i + 32 <= wide_groups * 4; i += 32) {
      wide ^= LoadU64(data + i) ^ LoadU64(data + i + 8) ^ LoadU64(data + i + 16) ^ LoadU64(data + i + 24);
    }
    for (; i < wide_groups * 4; i += 8) wide ^= LoadU64(data + i);
    uint8_t x[4];
    for (int b = 0; b < 4; ++b) x[b] = static_cast<uint8_t>((wide >> (8 * b)) ^ (wide >> (8 * b + 32)));
    for (; i < groups * 4; i += 4) {
      for (int b = 0; b < 4; ++b) x[b] ^= data[i + b];
    }
    const uint8_t* last = data + (groups - 1) * 4;
    acc_[0] ^= x[0];
    acc_[1] ^= x[1];
    acc_[2] ^= x[3];
    acc_[3] = acc_[2] ^ last[3];
    std::memcpy(group_, last, 4);
    data += groups * 4;
    count -= groups * 4;
  }
  for (size_t i = 0; i < count; ++i) group_[pending_++] = data[i];
}

void ChecksumFold::EndFile() {
  if (pending_ > 0) FoldGroup(pending_);
  pending_ = 0;
}

bool VerifyRelease() {
  FileHandle program = OpenProgramFile();
  const ReleaseTrailer trailer = ReadReleaseTrailer(program);
  FileClose(program);

  const ReleaseNames list = ParseReleaseList(trailer.plain_list);
  // A length byte above 12 never comes from the packer: the list was damaged, and so is the release.
  if (list.malformed) return false;

  static std::vector<uint8_t> block(kReadBlockBytes);
  ChecksumFold fold(ChecksumAccumulator);
  for (const std::string& name : list.names) {
    int error = 0;
    FileHandle file = TryOpenFile(name, &error);
    if (!file.IsOpen()) return false;
    // 64-bit sizes: a file of 2 GiB or more is folded like any other.
    int64_t remaining = FileSize(file);
    while (remaining > 0) {
      const size_t n =
          remaining < static_cast<int64_t>(block.size()) ? static_cast<size_t>(remaining) : block.size();
      FileRead(file, block.data(), n);
      fold.Update(block.data(), n);
      remaining -= static_cast<int64_t>(n);
    }
    fold.EndFile();
    FileClose(file);
    ChecksumAccumulator = fold.Value();
  }
  return ChecksumAccumulator == trailer.expected;
}

void ResetChecksum() { ChecksumAccumulator = kChecksumStart; }
