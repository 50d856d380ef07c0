// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed intro started from another folder (cd .. && rel/quorvantis): the release files are
// looked up in the current folder, so the check fails as it always has, and one line on standard error
// names the folder looked in and the intro's own folder to start it from.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Runs `program` from `folder` under SDL's dummy video driver until a line arrives on standard error
// or 20 s pass, then ends it; what it wrote there.
std::string StandardErrorOfARunFrom(const fs::path& folder, const std::string& program) {
  const fs::path err = folder / "err.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0 || freopen(err.c_str(), "w", stderr) == nullptr ||
        freopen("/dev/null", "w", stdout) == nullptr)
      _exit(126);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string said;
  for (int waited_ms = 0; waited_ms < 20'000; waited_ms += 50) {
    std::ifstream in(err);
    said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (said.find('\n') != std::string::npos) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return said + "(ended with status " + std::to_string(status) + ")";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return said;
}

TEST(StartedElsewhereTest, FromTheParentFolderOneLineNamesTheFolderLookedInAndTheIntrosOwn) {
  const fs::path packed = fs::path(INTRO_RELEASE_DIR) / "quorvantis";
  if (!fs::exists(packed)) GTEST_SKIP() << "no packed intro at " << packed;
  const fs::path parent = fs::temp_directory_path() / ("started-elsewhere-" + std::to_string(getpid()));
  const fs::path own = parent / "rel";
  fs::create_directories(own);
  for (const char* name : {"quorvantis", "QUORVANT.NFO", "FILE_ID.DIZ"})
    fs::copy_file(fs::path(INTRO_RELEASE_DIR) / name, own / name, fs::copy_options::overwrite_existing);
  const std::string said = StandardErrorOfARunFrom(parent, "rel/quorvantis");
  fs::remove_all(parent);
  EXPECT_EQ(said, "quorvantis: QUORVANT.NFO is not in " + parent.string() +
                      ", where the intro looks for its release files, but beside the program file: start the "
                      "intro from its own folder, " +
                      own.string() + "\n");
}

}  // namespace
