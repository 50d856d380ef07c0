// SPDX-License-Identifier: GPL-3.0-or-later
// What the recorder writes for the default release stays the same: the timeline, frames 1-1000, the
// snapshots and the text screen of a run from the release folder (the check passes) and of one from an
// empty folder (the altered picture), each file reduced to a 64-bit digest and compared with the digests
// pinned in tests/data/recorded-run/. A picture's digest is taken over what it decodes to (size, colour
// type, palette and rows), so it does not depend on how zlib compressed it; a difference names the
// files that differ, in order, so that the first frame that changed is the first one named. When a
// change is meant, INTRO_PIN_DIGESTS=1 writes the new digests over the pinned ones (CONTRIBUTING.md).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/png_reader.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRelease = INTRO_RELEASE_DIR;
const fs::path kProgram = kRelease / "quorvantis";
const std::string kIntrotool = INTRO_BINARY_DIR "/tools/introtool";
const fs::path kPinned = INTRO_SOURCE_DIR "/tests/data/recorded-run";

// 64-bit FNV-1a, continued over more bytes.
struct Fnv {
  uint64_t h = 14695981039346656037ull;
  void Add(const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
  }
  void Add(int value) { Add(&value, sizeof value); }
};

// A PNG by what it decodes to; any other file by its bytes.
uint64_t Digest(const fs::path& path) {
  Fnv fnv;
  if (path.extension() == ".png") {
    const DecodedPng png = ReadIndexedPng(path);
    fnv.Add(png.width);
    fnv.Add(png.height);
    fnv.Add(png.bit_depth);
    fnv.Add(png.colour_type);
    for (const png_color& c : png.palette) fnv.Add(&c, sizeof c);
    fnv.Add(png.pixels.data(), png.pixels.size());
    return fnv.h;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fnv.Add(bytes.data(), bytes.size());
  return fnv.h;
}

using Digests = std::map<std::string, uint64_t>;  // by path relative to the output folder

Digests DigestsOfRun(const fs::path& out) {
  Digests digests;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_regular_file()) digests[fs::relative(entry.path(), out).string()] = Digest(entry.path());
  }
  return digests;
}

// The pinned file: one "path digest" line per output file.
Digests ReadPinned(const fs::path& path) {
  Digests digests;
  std::ifstream in(path);
  std::string name, hex;
  while (in >> name >> hex) digests[name] = std::stoull(hex, nullptr, 16);
  return digests;
}

void WritePinned(const fs::path& path, const Digests& digests) {
  std::ofstream out(path);
  for (const auto& [name, digest] : digests)
    out << name << ' ' << std::hex << std::setw(16) << std::setfill('0') << digest << '\n';
}

// The files that differ, are missing or are new, in the order of their names (frames in frame order).
std::vector<std::string> Differences(const Digests& pinned, const Digests& now) {
  std::vector<std::string> differences;
  for (const auto& [name, digest] : pinned) {
    const auto it = now.find(name);
    if (it == now.end()) {
      differences.push_back(name + " (not written)");
    } else if (it->second != digest) {
      differences.push_back(name);
    }
  }
  for (const auto& [name, digest] : now) {
    if (pinned.find(name) == pinned.end()) differences.push_back(name + " (new)");
  }
  return differences;
}

struct Verdict {
  const char* name;
  bool from_release_folder;
  size_t files;  // timeline, text screen, 1000 frames and the snapshots
};

class RecordedRunDigest : public ::testing::TestWithParam<Verdict> {};

TEST_P(RecordedRunDigest, TheRecorderWritesWhatItWroteBefore) {
  if (!fs::exists(kProgram)) GTEST_SKIP() << kProgram << " is not packed yet (make test packs it)";
  const Verdict& v = GetParam();
  TempFolder empty, out;
  const RecordResult run = RunRecord(kIntrotool, v.from_release_folder ? kRelease : empty.path(),
                                     {kProgram.string(), "--out", out.path().string(), "--key-at-frame",
                                      "1000", "--frames", "1-1000", "--snapshots"},
                                     out.path());
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const Digests now = DigestsOfRun(out.path());
  EXPECT_EQ(now.size(), v.files);
  const fs::path pinned_path = kPinned / (std::string(v.name) + ".txt");
  const char* pin = std::getenv("INTRO_PIN_DIGESTS");
  if (pin != nullptr && std::string(pin) == "1") {
    WritePinned(pinned_path, now);
    GTEST_SKIP() << "pinned " << now.size() << " digests in " << pinned_path;
  }
  const Digests pinned = ReadPinned(pinned_path);
  ASSERT_FALSE(pinned.empty()) << "no pinned digests in " << pinned_path;
  const std::vector<std::string> differences = Differences(pinned, now);
  std::ostringstream named;
  for (size_t i = 0; i < differences.size() && i < 10; ++i) named << "\n  " << differences[i];
  if (differences.size() > 10) named << "\n  ... and " << differences.size() - 10 << " more";
  EXPECT_TRUE(differences.empty()) << differences.size() << " of the outputs differ, first "
                                   << differences.front() << ":" << named.str();
}

INSTANTIATE_TEST_SUITE_P(BothVerdicts, RecordedRunDigest,
                         ::testing::Values(Verdict{"Passed", true, 1005}, Verdict{"Altered", false, 1006}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
