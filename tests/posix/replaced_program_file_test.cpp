// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed intro whose program file's path no longer holds the file it was started from (deleted,
// or replaced by another file, as a package upgrade does mid-run): every use of the program file still
// reads the running executable's own bytes, so the run goes on as it began. The intro is started from
// a descriptor of the file after its path was changed, which is the state a later use meets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct PathChange {
  const char* name;
  void (*change)(const fs::path& program);
};

void Delete(const fs::path& program) { fs::remove(program); }
// Another file renamed over the path, as a package manager installs a new version.
void ReplaceWithAnother(const fs::path& program) {
  const fs::path other = program.string() + ".new";
  std::ofstream(other, std::ios::binary) << std::string(4096, 'x');
  fs::rename(other, program);
}

const PathChange kChanges[] = {{"deleted", Delete}, {"replaced by another file", ReplaceWithAnother}};

TEST(ReplacedProgramFileTest, TheRunReadsTheFileItWasStartedFromWhateverItsPathHoldsNow) {
  const fs::path packed = fs::path(INTRO_RELEASE_DIR) / "quorvantis";
  if (!fs::exists(packed)) GTEST_SKIP() << "no packed intro at " << packed;
  if (!fs::exists("/proc/self/exe")) GTEST_SKIP() << "no /proc to read the running executable through";
  for (const PathChange& c : kChanges) {
    const fs::path folder = fs::temp_directory_path() / ("replaced-program-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const char* name : {"quorvantis", "QUORVANT.NFO", "FILE_ID.DIZ"}) {
      fs::copy_file(fs::path(INTRO_RELEASE_DIR) / name, folder / name, fs::copy_options::overwrite_existing);
    }
    const fs::path program = folder / "quorvantis";
    const int executable = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(executable, 0) << c.name;
    c.change(program);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      char* const argv[] = {const_cast<char*>("quorvantis"), nullptr};
      fexecve(executable, argv, environ);
      _exit(127);
    }
    close(out[1]);
    close(executable);
    // Well into the integrity check screen, whose picture and trailer come from the program file.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    const bool still_running = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGKILL);
    if (still_running) waitpid(pid, &status, 0);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    fs::remove_all(folder);
    EXPECT_TRUE(still_running) << c.name << ": ended with status " << status << ": " << said;
    EXPECT_EQ(said.find("Runtime error"), std::string::npos) << c.name << ": " << said;
  }
}

}  // namespace
