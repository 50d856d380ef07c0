// SPDX-License-Identifier: GPL-3.0-or-later
// The program file taken away or spoilt between two of its uses (the intro opens it anew for every
// picture and for the release list, and caches nothing): the next use ends the run with that use's
// error; a change after the last use changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "intro/run_intro.h"
#include "platform/files.h"
#include "platform/process.h"
#include "reliability_support.h"
#include "support/memory_files.h"
#include "support/without_root.h"

namespace reliability {
namespace {

// The long pauses of a passing run, in order: 1 the integrity picture shown (the release list is read
// next), 2 the verdict shown (the logo next), 3 the farewell screen (the closing page's texts next),
// 4 the closing page (no use follows).
struct BetweenUsesCase {
  const char* name;
  int at_long_pause;
  std::function<void(const fs::path& program)> change;
  int exit_code;
  bool needs_denied_reads;  // only where file modes deny reads (not as root)
};

const BetweenUsesCase kBetweenUsesCases[] = {
    {"DeletedBeforeTheReleaseList", 1, [](const fs::path& p) { fs::remove(p); }, 2, false},
    {"RenamedBeforeTheReleaseList", 1, [](const fs::path& p) { fs::rename(p, p.string() + ".old"); }, 2,
     false},
    {"AFolderInItsPlaceBeforeTheReleaseList", 1,
     [](const fs::path& p) {
       fs::remove(p);
       fs::create_directory(p);
     },
     5, false},
    {"CutToLessThanATrailerBeforeTheReleaseList", 1, [](const fs::path& p) { fs::resize_file(p, 100); }, 100,
     false},
    {"MadeUnreadableBeforeTheReleaseList", 1, [](const fs::path& p) { fs::permissions(p, fs::perms::none); },
     5, true},
    {"DeletedBeforeTheLogo", 2, [](const fs::path& p) { fs::remove(p); }, 2, false},
    {"DeletedBeforeTheClosingPage", 3, [](const fs::path& p) { fs::remove(p); }, 2, false},
    {"DeletedAfterTheLastUse", 4, [](const fs::path& p) { fs::remove(p); }, 0, false},
};

class BetweenUses : public ::testing::TestWithParam<BetweenUsesCase> {
 protected:
  void TearDown() override {
    UnmountMemoryFiles();
    ResetIntroState();
  }
  TempFolder folder_;
};

int RunChangingAtLongPause(int at_long_pause, const std::function<void()>& change, std::string* report,
                           size_t* presents) {
  KeyScript keys;
  keys.after_frame = 3;
  HeadlessHost host(keys);
  int long_pauses = 0;
  host.on_long_pause = [&](uint16_t) {
    if (++long_pauses == at_long_pause) change();
  };
  ::testing::internal::CaptureStdout();
  const int code = RunIntroHeadless(host);
  *report = ::testing::internal::GetCapturedStdout();
  *presents = CountEvents(TimelineOf(host), "present");
  EXPECT_EQ(OpenFileCount(), 0);
  return code;
}

TEST_P(BetweenUses, TheNextUseEndsTheRunWithItsError) {
  const BetweenUsesCase& c = GetParam();
  const fs::path program = folder_.path() / "quorvantis.exe";
  WriteBytes(program, SyntheticProgramFile());
  SetProgramPath(program.string());

  const auto run = [&] {
    std::string report;
    size_t presents = 0;
    const int code = RunChangingAtLongPause(
        c.at_long_pause, [&] { c.change(program); }, &report, &presents);
    EXPECT_EQ(code, c.exit_code);
    if (c.exit_code == 0) {
      EXPECT_EQ(report, "");
    } else {
      EXPECT_TRUE(IsFatalReport(report, c.exit_code));
    }
    EXPECT_EQ(presents > 0, c.at_long_pause >= 3);
  };
  // Root reads a file whatever its mode: the cases that take the read permission away run without it.
  if (c.needs_denied_reads) {
    RunWithoutRoot(folder_.path(), run);
  } else {
    run();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BetweenUses, ::testing::ValuesIn(kBetweenUsesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BetweenUses, AMemoryFileUnmountedBeforeTheReleaseListIsNotFound) {
  // Mounted in a folder that exists, so that the host's answer is "file not found".
  const std::string path = (folder_.path() / "memory.exe").string();
  MountProgramFile(SyntheticProgramFile(), path);
  std::string report;
  size_t presents = 0;
  EXPECT_EQ(RunChangingAtLongPause(
                1, [] { UnmountMemoryFiles(); }, &report, &presents),
            2);
  EXPECT_TRUE(IsFatalReport(report, 2));
}

}  // namespace
}  // namespace reliability
