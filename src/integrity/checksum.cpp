// SPDX-License-Identifier: GPL-3.0-or-later
// The release check: the trailer's list of release files, each folded into ChecksumAccumulator as
// FileScan hands its bytes over (block by block, each while it is in the processor's cache), and the
// comparison with the expected bytes.
#include "integrity/checksum.h"

#include <cstring>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/process.h"
#include "platform/vector_paths.h"
#include "resources/trailer.h"

ChecksumBytes ChecksumAccumulator = kChecksumStart;

namespace {

uint64_t LoadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The XOR of `words` 8-byte words at data, in four independent lanes of 16 bytes so that the loads,
// not one chain of XORs, set the pace (64 bytes a step).
using Lane = uint64_t __attribute__((vector_size(16)));
inline Lane LoadLane(const uint8_t* p) {
  Lane v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline __attribute__((always_inline)) uint64_t XorWordsOf(const uint8_t* data, size_t words) {
  Lane a = {}, b = {}, c = {}, d = {};
  size_t i = 0;
  for (; i + 8 <= words; i += 8) {
    const uint8_t* p = data + i * 8;
    a ^= LoadLane(p);
    b ^= LoadLane(p + 16);
    c ^= LoadLane(p + 32);
    d ^= LoadLane(p + 48);
  }
  const Lane all = (a ^ b) ^ (c ^ d);
  uint64_t x = all[0] ^ all[1];
  for (; i < words; ++i) x ^= LoadU64(data + i * 8);
  return x;
}
#if defined(__x86_64__) && !defined(_WIN32)
// The same in two lanes of 64 bytes, for processors with AVX-512 (platform/vector_paths.h): the block
// just read is folded in a tenth less time.
using WideLane = uint64_t __attribute__((vector_size(64)));
__attribute__((target("avx512f"))) uint64_t XorWordsWide(const uint8_t* data, size_t words) {
  WideLane a = {}, b = {};
  size_t i = 0;
  for (; i + 16 <= words; i += 16) {
    WideLane u, v;
    std::memcpy(&u, data + i * 8, sizeof u);
    std::memcpy(&v, data + i * 8 + 64, sizeof v);
    a ^= u;
    b ^= v;
  }
  const WideLane all = a ^ b;
  uint64_t x = 0;
  for (int k = 0; k < 8; ++k) x ^= all[k];
  for (; i < words; ++i) x ^= LoadU64(data + i * 8);
  return x;
}
#else
uint64_t XorWordsWide(const uint8_t* data, size_t words) { return XorWordsOf(data, words); }
#endif

uint64_t XorWords(const uint8_t* data, size_t words) {
  return VectorPathUsed(VectorPath::kAvx512) ? XorWordsWide(data, words) : XorWordsOf(data, words);
}

class FoldSink final : public FileBytesSink {
 public:
  explicit FoldSink(ChecksumFold& fold) : fold_(fold) {}
  void Take(const uint8_t* bytes, size_t count) override { fold_.Update(bytes, count); }

 private:
  ChecksumFold& fold_;
};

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
    const size_t wide_groups = groups & ~static_cast<size_t>(1);
    const uint64_t wide = XorWords(data, wide_groups / 2);
    size_t i = wide_groups * 4;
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

namespace {

// The release files are looked up in the current folder, as the intro has always done: started from
// another folder it shows the altered verdict. When the first of them is missing there but lies beside
// the program file, whoever started it is told where it looked and where to start it from.
// A system with no current folder to name (the page's, whose files are requests) is asked nothing more.
void NoteReleaseBesideProgram(const std::string& name) {
  const std::string current = CurrentSystem().CurrentFolder();
  const std::string folder = ProgramFolder();
  if (current.empty() || folder.empty()) return;
  FileHandle beside = TryOpenFile(folder + "/" + name, nullptr);
  if (!beside.IsOpen()) return;
  FileClose(beside);
  CurrentHost().OnNote(name + " is not in " + current +
                       ", where the intro looks for its release files, but beside the program file: start "
                       "the intro from its own folder, " +
                       folder);
}

}  // namespace

bool VerifyRelease() {
  FileHandle program = OpenProgramFile();
  const ReleaseTrailer trailer = ReadReleaseTrailer(program);
  FileClose(program);

  const ReleaseNames list = ParseReleaseList(trailer.plain_list);
  // A length byte above 12 never comes from the packer: the list was damaged, and so is the release.
  if (list.malformed) return false;

  ChecksumFold fold(ChecksumAccumulator);
  FoldSink sink(fold);
  for (const std::string& name : list.names) {
    int error = 0;
    FileHandle file = TryOpenFile(name, &error);
    if (!file.IsOpen()) {
      if (&name == &list.names.front() && error == kErrorFileNotFound) NoteReleaseBesideProgram(name);
      return false;
    }
    // 64-bit sizes: a file of 2 GiB or more is folded like any other.
    FileScan(file, FileSize(file), sink);
    fold.EndFile();
    FileClose(file);
    ChecksumAccumulator = fold.Value();
  }
  return ChecksumAccumulator == trailer.expected;
}

void ResetChecksum() { ChecksumAccumulator = kChecksumStart; }
