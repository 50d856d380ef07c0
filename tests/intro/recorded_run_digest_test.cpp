// What the recorder writes for the default release stays the same to the byte: the timeline, frames
// 1-1000, the snapshots and the text screen of a run from the release folder (the check passes) and of
// one from an empty folder (the altered picture), each reduced to one 64-bit digest per output file.
// A change to any pass, pause, palette upload or the recorder's encoding shows up here; when a change is
// meant, the new digests are printed by the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRelease = INTRO_RELEASE_DIR;
const fs::path kProgram = kRelease / "quorvantis";
const std::string kIntrotool = INTRO_BINARY_DIR "/tools/introtool";

// 64-bit FNV-1a over the file's bytes.
uint64_t Digest(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t h = 14695981039346656037ull;
  for (auto it = std::istreambuf_iterator<char>(in); it != std::istreambuf_iterator<char>(); ++it) {
    h = (h ^ static_cast<uint8_t>(*it)) * 1099511628211ull;
  }
  return h;
}

// One digest over every file the run wrote, in the order of their relative paths.
uint64_t DigestOfRun(const fs::path& out, size_t* files) {
  std::map<std::string, uint64_t> digests;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_regular_file()) digests[fs::relative(entry.path(), out).string()] = Digest(entry.path());
  }
  *files = digests.size();
  uint64_t h = 14695981039346656037ull;
  for (const auto& [name, digest] : digests) {
    for (const char c : name) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) h = (h ^ ((digest >> (8 * i)) & 0xFF)) * 1099511628211ull;
  }
  return h;
}

struct Verdict {
  const char* name;
  bool from_release_folder;
  uint64_t digest;
  size_t files;  // timeline, text screen, 1000 frames and the snapshots
};

class RecordedRunDigest : public ::testing::TestWithParam<Verdict> {};

TEST_P(RecordedRunDigest, TheRecorderWritesTheSameBytesAsBefore) {
  if (!fs::exists(kProgram)) GTEST_SKIP() << kProgram << " is not packed yet (make test packs it)";
  const Verdict& v = GetParam();
  TempFolder empty, out;
  const RecordResult run = RunRecord(kIntrotool, v.from_release_folder ? kRelease : empty.path(),
                                     {kProgram.string(), "--out", out.path().string(), "--key-at-frame",
                                      "1000", "--frames", "1-1000", "--snapshots"},
                                     out.path());
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  size_t files = 0;
  const uint64_t digest = DigestOfRun(out.path(), &files);
  EXPECT_EQ(files, v.files);
  EXPECT_EQ(digest, v.digest) << "digest now 0x" << std::hex << digest;
}

INSTANTIATE_TEST_SUITE_P(BothVerdicts, RecordedRunDigest,
                         ::testing::Values(Verdict{"Passed", true, 0x96bdf9d93ad5b124, 1005},
                                           Verdict{"Altered", false, 0x684c7eecef235cea, 1006}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
