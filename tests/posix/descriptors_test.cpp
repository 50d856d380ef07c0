// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed intro started with standard input, output or error closed, on an X display of the test's
// own: the descriptors are made valid before anything opens a file or the display, so a run that ends
// with a runtime error (a program file whose integrity picture lies past its end) ends with its code
// instead of writing its report into the display connection and waiting there for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

class ClosedDescriptorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path packed = fs::path(INTRO_RELEASE_DIR) / "quorvantis";
    if (!fs::exists(packed)) GTEST_SKIP() << "no packed intro at " << packed;
    if (server_.Display().empty()) GTEST_SKIP() << "no Xvfb to start";
    folder_ = fs::temp_directory_path() / ("closed-descriptors-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    broken_ = folder_ / "quorvantis";
    fs::copy_file(packed, broken_, fs::copy_options::overwrite_existing);
    // The trailer's first picture offset made to point past the end of the file.
    const int fd = open(broken_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const uint8_t all_ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(pwrite(fd, all_ones, 4, static_cast<off_t>(fs::file_size(broken_)) - 116 + 8), 4);
    close(fd);
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // Runs the broken copy through the shell with `redirections`; the exit status, or -1 when it was
  // still running after 10 s (it is then killed).
  int RunWith(const std::string& redirections, const std::string& environment) const {
    const std::string command = "cd '" + folder_.string() + "' && exec env DISPLAY=" + server_.Display() +
                                " SDL_VIDEODRIVER=x11 " + environment + " ./quorvantis " + redirections;
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }

  OwnXServer server_;
  fs::path folder_;
  fs::path broken_;
};

TEST_F(ClosedDescriptorsTest, ARunWithAStandardDescriptorClosedEndsWithItsOwnExitCode) {
  struct Case {
    const char* name;
    const char* redirections;
    const char* environment;
  };
  const Case cases[] = {
      {"standard input closed", "<&-", ""},
      {"standard output closed", ">&-", ""},
      {"standard error closed, stats asked for", "2>&-", "INTRO_WINDOW_STATS=1"},
      {"all three closed", "<&- >&- 2>&-", "INTRO_WINDOW_STATS=1"},
  };
  for (const Case& c : cases) {
    const int status = RunWith(c.redirections, c.environment);
    ASSERT_NE(status, -1) << c.name << ": still running after 10 s";
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 100) << c.name;
  }
}

}  // namespace
