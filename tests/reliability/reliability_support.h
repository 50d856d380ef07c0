// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the reliability tests: a work folder with a program file and release files on disk, a
// listing of a folder to show that a run wrote nothing, `introtool record` runs, and the fatal report.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "support/headless_run.h"
#include "support/program_file.h"

namespace reliability {

namespace fs = std::filesystem;

inline const std::string kIntroTool = INTRO_BINARY_DIR "/tools/introtool";

// Every entry under a folder with its type, size and modification time; equal listings mean nothing
// was created, removed, grown or touched.
using Listing = std::map<std::string, std::tuple<int, uintmax_t, int64_t>>;
inline Listing ListFolder(const fs::path& folder) {
  Listing listing;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    listing[entry.path().lexically_relative(folder).string()] = {
        static_cast<int>(info.st_mode & S_IFMT), static_cast<uintmax_t>(info.st_size),
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
  }
  return listing;
}

// The one report line of a fatal error with this number, and nothing else on standard output.
inline ::testing::AssertionResult IsFatalReport(const std::string& stdout_text, int number) {
  char pattern[80];
  std::snprintf(pattern, sizeof pattern, "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.\n", number);
  if (std::regex_match(stdout_text, std::regex(pattern))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "standard output is \"" << stdout_text << "\", not the report of error " << number;
}

inline size_t CountEvents(const std::vector<TimelineLine>& timeline, const std::string& event) {
  return static_cast<size_t>(std::count_if(timeline.begin(), timeline.end(),
                                           [&](const TimelineLine& line) { return line.event == event; }));
}

// A program file on disk among release files: `work` is the current folder of the run, `out` is where
// the recorder writes (outside `work`, so that `work` must stay as it was).
class RecordFixture : public ::testing::Test {
 protected:
  fs::path Work() const { return folder_.path() / "work"; }
  fs::path Out() const { return folder_.path() / "out"; }
  fs::path ProgramPath() const { return Work() / "quorvantis.exe"; }

  void SetUp() override { fs::create_directories(Work()); }

  // Valid pictures in slot order; the release list and checksum as given.
  static ProgramFileParts Parts(std::vector<std::string> names = {},
                                ChecksumBytes checksum = kChecksumStart) {
    ProgramFileParts parts;
    parts.pictures = MakeSlotPictures(40);
    parts.release_names = std::move(names);
    parts.checksum = checksum;
    return parts;
  }

  // Records a run in Work() and checks that it left Work() exactly as it was and wrote only the
  // recorder's own two files.
  RecordResult Record(std::vector<std::string> extra_args = {}) {
    const Listing before = ListFolder(Work());
    std::vector<std::string> args = {ProgramPath().string(), "--out", Out().string(), "--key-at-frame", "2"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    fs::remove_all(Out());
    RecordResult result = RunRecord(kIntroTool, Work(), args, Out());
    EXPECT_EQ(ListFolder(Work()), before) << "the run changed its folder";
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(Out()))
      written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"text-screen.txt", "timeline.jsonl"}));
    EXPECT_EQ(result.stderr_text, "");
    return result;
  }

  TempFolder folder_;
};

}  // namespace reliability
