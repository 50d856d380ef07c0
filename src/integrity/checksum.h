// SPDX-License-Identifier: GPL-3.0-or-later
// The release checksum: a 4-byte XOR fold over the listed release files, compared with the value the
// trailer carries.
//
// The fold takes each file in groups of 4 bytes w0..w3 (the last group of a file has 1 to 4 bytes and
// leaves the buffer's other bytes as they were, even from an earlier file) and folds a group of n bytes:
// acc0 ^= w0; n >= 2: acc1 ^= w1; n >= 3: acc2 ^= w3 (the fourth byte); n == 4: acc3 = acc2 ^ w3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The accumulator's value when the program starts; the packer starts its fold from the same bytes.
inline constexpr std::array<uint8_t, 4> kChecksumStart = {0x51, 0x56, 0x4B, 0x21};

using ChecksumBytes = std::array<uint8_t, 4>;
extern ChecksumBytes ChecksumAccumulator;

// The fold over a run of files, fed in blocks of any size: the result equals one 4-byte read per group.
// The group buffer starts as zeros and is carried from file to file.
class ChecksumFold {
 public:
  explicit ChecksumFold(ChecksumBytes start = kChecksumStart) : acc_(start) {}

  // The next bytes of the current file.
  void Update(const uint8_t* data, size_t count);
  // The current file ends: a pending group of 1 to 3 bytes is folded. Starts the next file.
  void EndFile();
  // A whole file at once: Update then EndFile.
  void FoldFile(const uint8_t* data, size_t count) {
    Update(data, count);
    EndFile();
  }

  const ChecksumBytes& Value() const { return acc_; }

 private:
  void FoldGroup(int n);

  ChecksumBytes acc_;
  uint8_t group_[4] = {0, 0, 0, 0};
  int pending_ = 0;  // bytes of the current, incomplete group already in group_
};

// Reads the list and the expected value from the program file's trailer and folds every listed release
// file from the current directory into ChecksumAccumulator. False when the fold differs, as soon as a
// listed file cannot be opened, or when a name record's length byte exceeds 12.
bool VerifyRelease();
void ResetChecksum();
