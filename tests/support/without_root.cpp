// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/without_root.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Gives the folder to user and group 65534, then forks a child that drops root and runs the body.
// The child reports only through its exit status: 0 or 1 for the body, 3 or 4 when the set-up
// fails.
constexpr uid_t kNobody = 65534;
constexpr int kCannotDropRoot = 3;
constexpr int kCannotReachAProgram = 4;

}  // namespace

void RunWithoutRoot(const std::filesystem::path& folder, const std::function<void()>& body,
                    const std::vector<std::filesystem::path>& runs) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  ASSERT_EQ(::lchown(folder.c_str(), kNobody, kNobody), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }
  // Output still buffered here would be copied into the child and printed twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: after setuid the process no longer has the right to change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      _exit(kCannotDropRoot);
    for (const auto& program : runs) {
      if (::access(program.c_str(), X_OK) != 0) _exit(kCannotReachAProgram);
    }
    body();
    std::fflush(nullptr);
    // _exit keeps the child from returning into the test runner and carrying on with the remaining
    // tests.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), kCannotDropRoot) << "cannot become the user nobody";
  if (WEXITSTATUS(status) == kCannotReachAProgram)
    GTEST_SKIP() << "the user nobody cannot reach the programs the test runs";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the body failed as the user nobody (its failures are printed above)";
}
