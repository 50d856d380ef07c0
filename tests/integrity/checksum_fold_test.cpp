// SPDX-License-Identifier: GPL-3.0-or-later
// The fold itself: the edge cases of the 4-byte groups and the carried fourth byte, and the block fold
// against one 4-byte read per group.
#include <gtest/gtest.h>

#include <random>

#include "integrity/checksum.h"
#include "platform/vector_paths.h"
#include "support/program_file.h"

namespace {

using Files = std::vector<std::vector<uint8_t>>;
constexpr ChecksumBytes kStart = {0x10, 0x20, 0x30, 0x40};

ChecksumBytes BlockFold(const Files& files, size_t block) {
  ChecksumFold fold(kStart);
  for (const auto& file : files) {
    for (size_t at = 0; at < file.size(); at += block) {
      fold.Update(file.data() + at, std::min(block, file.size() - at));
    }
    fold.EndFile();
  }
  return fold.Value();
}

struct FoldCase {
  const char* name;
  Files files;
  ChecksumBytes expected;
};

class ChecksumFoldCases : public ::testing::TestWithParam<FoldCase> {};

TEST_P(ChecksumFoldCases, FoldingReleaseFilesGivesTheHandWorkedAccumulator) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(ReferenceFold(c.files, kStart), c.expected);
  for (size_t block : {1, 3, 4, 5, 8, 64})
    EXPECT_EQ(BlockFold(c.files, block), c.expected) << "block " << block;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksumFoldCases,
    ::testing::Values(
        FoldCase{"empty_file_changes_nothing", {{}}, kStart},
        FoldCase{"one_byte_changes_acc0_only", {{0x01}}, {0x11, 0x20, 0x30, 0x40}},
        FoldCase{"two_bytes_change_acc0_and_acc1", {{0x01, 0x02}}, {0x11, 0x22, 0x30, 0x40}},
        // The third byte never counts; acc2 takes the fourth byte of the buffer, still 0 here.
        FoldCase{"three_bytes_use_the_unread_fourth_byte", {{0x01, 0x02, 0x03}}, {0x11, 0x22, 0x30, 0x40}},
        // acc2 ^= 4 -> 0x34; acc3 = 0x34 ^ 4 = 0x30, the value acc2 held before the group.
        FoldCase{"four_bytes_are_one_group", {{0x01, 0x02, 0x03, 0x04}}, {0x11, 0x22, 0x34, 0x30}},
        FoldCase{"acc3_is_an_assignment", {{0, 0, 0, 0x0F}, {0, 0, 0, 0xF0}}, {0x10, 0x20, 0xCF, 0x3F}},
        // 7 bytes: the final 3-byte group XORs the first group's fourth byte (0x04) into acc2 again.
        FoldCase{"four_m_plus_three_cancels_the_fourth_byte",
                 {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
                 {0x14, 0x24, 0x30, 0x30}},
        // The 3-byte file takes the fourth byte of the previous file's last group (0x08).
        FoldCase{
            "fourth_byte_carried_from_the_previous_file",
            {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, {0xA0, 0xB0, 0xC0}},
            {0x10 ^ 0x01 ^ 0x05 ^ 0xA0, 0x20 ^ 0x02 ^ 0x06 ^ 0xB0, 0x30 ^ 0x04 ^ 0x08 ^ 0x08, 0x30 ^ 0x04}},
        FoldCase{"files_without_four_bytes_keep_acc3",
                 {{1}, {2, 3}, {4, 5, 6}},
                 {0x10 ^ 1 ^ 2 ^ 4, 0x20 ^ 3 ^ 5, 0x30, 0x40}},
        // A short last group leaves the first bytes of the buffer: a later 3-byte group still sees w3 = 4.
        FoldCase{"short_groups_keep_the_old_fourth_byte",
                 {{0, 0, 0, 0x04}, {0xAA}, {0, 0, 0}},
                 {0x10 ^ 0xAA, 0x20, 0x30, 0x30}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChecksumFoldBlocks, FoldingInBlocksOfAnySizeEqualsFourByteReads) {
  // In 64-byte lanes where the processor has them and in 16-byte ones.
  for (const bool wide : {true, false}) {
    UseVectorPath(VectorPath::kAvx512, wide);
    std::mt19937 random(1234);
    for (int trial = 0; trial < 200; ++trial) {
      Files files(1 + random() % 5);
      for (auto& file : files) file = PatternBytes(random() % 1100, random());
      const size_t block = 1 + random() % 600;
      ASSERT_EQ(BlockFold(files, block), ReferenceFold(files, kStart))
          << "trial " << trial << " block " << block << (wide ? "" : ", 16-byte lanes");
    }
  }
  UseVectorPath(VectorPath::kAvx512, true);
}

TEST(ChecksumFoldBlocks, UnevenReadsKeepGroupsAlignedToTheFileStart) {
  const auto file = PatternBytes(1'000'003, 7);
  ChecksumFold fold(kStart);
  std::mt19937 random(99);
  for (size_t at = 0; at < file.size();) {
    const size_t n = std::min<size_t>(random() % 5000, file.size() - at);
    fold.Update(file.data() + at, n);
    at += n;
  }
  fold.EndFile();
  EXPECT_EQ(fold.Value(), ReferenceFold({file}, kStart));
}

}  // namespace
