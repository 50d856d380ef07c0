// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX descriptor wrapper and the one way files are opened to be read: descriptors closed when
// their owner goes, moved and released without closing, and only regular files kept (a FIFO, a folder
// or a device neither blocks the open nor stays open).
#include "hosts/posix/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

bool IsOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

int OpenDevNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFdTest, ClosesWhatItHoldsWhenItGoesAndNotWhatItGaveUp) {
  int fd = OpenDevNull();
  ASSERT_GE(fd, 0);
  { UniqueFd owner(fd); }
  EXPECT_FALSE(IsOpenDescriptor(fd)) << "closed with its owner";

  fd = OpenDevNull();
  int released = -1;
  {
    UniqueFd owner(fd);
    released = owner.Release();
    EXPECT_FALSE(owner.IsOpen());
  }
  EXPECT_EQ(released, fd);
  EXPECT_TRUE(IsOpenDescriptor(fd)) << "released, so left open";
  ::close(fd);

  fd = OpenDevNull();
  {
    UniqueFd first(fd);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): what a move leaves is the test
    EXPECT_EQ(second.Get(), fd);
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(IsOpenDescriptor(fd)) << "a move closes nothing";
    const int other = OpenDevNull();
    third.Reset(other);
    EXPECT_FALSE(IsOpenDescriptor(fd)) << "reset closes the one held before";
    EXPECT_EQ(third.Close(), 0);
    EXPECT_FALSE(IsOpenDescriptor(other));
    EXPECT_EQ(third.Close(), 0) << "closing nothing is no error";
  }
}

class OpenRegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("unique-fd-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "file") << "bytes";
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(OpenRegularFileTest, KeepsRegularFilesOnlyAndNeverBlocks) {
  struct Case {
    const char* name;
    std::string path;
    int error;  // 0: opened
  };
  const Case cases[] = {
      {"a regular file", (dir_ / "file").string(), 0},
      {"a FIFO with no writer", (dir_ / "fifo").string(), EACCES},
      {"a folder", (dir_ / "folder").string(), EACCES},
      {"a device", "/dev/null", EACCES},
      {"a missing file", (dir_ / "missing").string(), ENOENT},
      {"a file below a file", (dir_ / "file" / "x").string(), ENOTDIR},
  };
  for (const Case& c : cases) {
    int error = -1;
    const UniqueFd fd = OpenRegularFile(c.path, &error);
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(fd.IsOpen(), c.error == 0) << c.name;
    if (fd.IsOpen()) {
      EXPECT_NE(fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0) << c.name << ": close-on-exec";
    }
  }
}

}  // namespace
