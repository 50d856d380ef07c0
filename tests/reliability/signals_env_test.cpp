// SPDX-License-Identifier: GPL-3.0-or-later
// The real windowed intro, packed with stand-in pictures, under SDL's dummy or offscreen video driver:
// SIGINT and SIGTERM end it within 100 ms with exit code 255 and no text; without a display it says so
// in one line that names the headless way and exits 1; started from a folder whose path has spaces and
// non-ASCII characters, or through a symbolic link, it still finds its program file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.h"

extern char** environ;

namespace reliability {
namespace {

const std::string kBareIntro = INTRO_BARE_EXE;

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  fs::path stdout_path;
  fs::path stderr_path;
};

// Starts program in cwd with the environment changed by `set` (an empty value removes the variable).
Child Start(const fs::path& program, const fs::path& cwd, const std::map<std::string, std::string>& set,
            const fs::path& logs) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (set.count(name) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : set) {
    if (!value.empty()) env.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  Child child;
  child.stdout_path = logs / "stdout";
  child.stderr_path = logs / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, child.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, child.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  if (posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// The exit status once the child has ended, waiting at most `limit`; nothing if it is still running.
std::optional<int> WaitFor(const Child& child, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    int status = 0;
    if (::waitpid(child.pid, &status, WNOHANG) == child.pid) return status;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void KillAndReap(const Child& child) {
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, nullptr, 0);
}

class WindowedIntro : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program file: the bare intro with stand-in pictures and one release file.
    const fs::path art = folder_.path() / "art";
    const fs::path release = folder_.path() / "release";
    fs::create_directories(release);
    WriteBytes(release / "README.TXT", PatternBytes(300, 5));
    WriteSlotPictureFiles(art, 1);
    const std::string pack = ShellQuote(kIntroTool) + " pack --exe " + ShellQuote(kBareIntro) +
                             " --farewell " + ShellQuote((art / "farewell.bmp").string()) + " --altered " +
                             ShellQuote((art / "altered.bmp").string()) + " --integrity " +
                             ShellQuote((art / "integrity.bmp").string()) + " --logo " +
                             ShellQuote((art / "logo.bmp").string()) + " --out " +
                             ShellQuote((release / "quorvantis").string()) + " --release-dir " +
                             ShellQuote(release.string()) + " README.TXT >/dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
    program_ = release / "quorvantis";
    release_ = release;
    fs::create_directories(folder_.path() / "logs");
  }

  static std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  // A video driver under which the intro opens its window, or nothing (the test is then skipped).
  std::optional<std::string> WorkingDriver() {
    for (const char* driver : {"dummy", "offscreen"}) {
      const Child child = Start(program_, release_, {{"SDL_VIDEODRIVER", driver}}, Logs());
      if (child.pid < 0) return std::nullopt;
      const auto status = WaitFor(child, std::chrono::milliseconds(700));
      if (!status) {
        KillAndReap(child);
        return std::string(driver);
      }
    }
    return std::nullopt;
  }

  fs::path Logs() const { return folder_.path() / "logs"; }

  TempFolder folder_;
  fs::path program_;
  fs::path release_;
};

TEST_F(WindowedIntro, SigintAndSigtermEndItWithin100MsWithExitCode255AndNoText) {
  const auto driver = WorkingDriver();
  if (!driver) GTEST_SKIP() << "neither SDL's dummy nor its offscreen video driver opens a window here";
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    const Child child = Start(program_, release_, {{"SDL_VIDEODRIVER", *driver}}, Logs());
    ASSERT_GT(child.pid, 0);
    // Into the integrity screen: the window is up and the intro is pausing.
    ASSERT_FALSE(WaitFor(child, std::chrono::milliseconds(800))) << "the intro ended on its own";
    const auto sent = Clock::now();
    ::kill(child.pid, signal_number);
    const auto status = WaitFor(child, std::chrono::seconds(5));
    const auto took = Clock::now() - sent;
    if (!status) KillAndReap(child);
    ASSERT_TRUE(status) << "still running 5 s after the signal";
    EXPECT_LT(took, std::chrono::milliseconds(100))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by a signal, not by an exit";
    EXPECT_EQ(WEXITSTATUS(*status), 255);
    EXPECT_EQ(ReadTextFile(child.stdout_path), "");
  }
}

TEST_F(WindowedIntro, WithoutADisplayItSaysSoInOneLineAndExits1) {
  const Child child = Start(program_, release_,
                            {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, Logs());
  ASSERT_GT(child.pid, 0);
  const auto status = WaitFor(child, std::chrono::seconds(10));
  if (!status) KillAndReap(child);
  ASSERT_TRUE(status) << "still running without a display";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_EQ(ReadTextFile(child.stdout_path), "");
  const std::string message = ReadTextFile(child.stderr_path);
  ASSERT_FALSE(message.empty());
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  EXPECT_NE(message.find("display"), std::string::npos) << message;
  EXPECT_NE(message.find("introtool record"), std::string::npos) << message;
}

TEST_F(WindowedIntro, WithoutADisplayOrAChosenDriverItExits1InsteadOfRunningUnseen) {
  // SDL's own choice: with no display it falls back to its offscreen driver, which shows nothing.
  if (fs::exists("/dev/dri")) GTEST_SKIP() << "a DRM device is here: SDL could show the intro on it";
  const Child child = Start(
      program_, release_,
      {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""}}, Logs());
  ASSERT_GT(child.pid, 0);
  const auto status = WaitFor(child, std::chrono::seconds(10));
  if (!status) KillAndReap(child);
  ASSERT_TRUE(status) << "still running without a display";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_EQ(ReadTextFile(child.stdout_path), "");
  // Whatever the display libraries say as they fail (Wayland's of XDG_RUNTIME_DIR), the intro's own
  // line is the only one, begun with the name it was started as.
  const std::string message = ReadTextFile(child.stderr_path);
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  EXPECT_TRUE(message.starts_with(fs::path(program_).filename().string() + ": no display available"))
      << message;
  EXPECT_NE(message.find("introtool record"), std::string::npos) << message;
}

TEST_F(WindowedIntro, RefusesADriverThatShowsNothingUnlessNamedAlone) {
  // A driver that shows nothing as a fallback in a list, or one SDL reaches by itself, is refused in
  // one line; kmsdrm, which the SDL built for the intro does not have, is said to be unavailable.
  struct Case {
    const char* drivers;
    const char* said;
  };
  const Case cases[] = {
      {"x11,offscreen", "shows nothing"},
      {"kmsdrm", "no display available (kmsdrm not available)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drivers);
    const Child child = Start(program_, release_, {{"SDL_VIDEODRIVER", c.drivers}, {"DISPLAY", ""}}, Logs());
    ASSERT_GT(child.pid, 0);
    const auto status = WaitFor(child, std::chrono::seconds(10));
    if (!status) KillAndReap(child);
    ASSERT_TRUE(status) << "still running unseen";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string message = ReadTextFile(child.stderr_path);
    const size_t last_line = message.rfind('\n', message.size() >= 2 ? message.size() - 2 : 0);
    const std::string last = message.substr(last_line == std::string::npos ? 0 : last_line + 1);
    EXPECT_NE(last.find(c.said), std::string::npos) << message;
  }
}

TEST_F(WindowedIntro, RunsOnSdlsOffscreenDriverWhenTheUserNamesIt) {
  const Child child = Start(program_, release_, {{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ""}}, Logs());
  ASSERT_GT(child.pid, 0);
  // It runs (until the signal) rather than refusing the driver.
  EXPECT_FALSE(WaitFor(child, std::chrono::milliseconds(1500))) << ReadTextFile(child.stderr_path);
  kill(child.pid, SIGTERM);
  const auto status = WaitFor(child, std::chrono::seconds(5));
  if (!status) KillAndReap(child);
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 255);
}

// Found means running past the first picture load; a program file that is not found, or whose first
// picture cannot be read, ends at once with its fatal error.
TEST_F(WindowedIntro, FindsItsProgramFileFromAnyPathOrThroughALink) {
  const auto driver = WorkingDriver();
  if (!driver) GTEST_SKIP() << "neither SDL's dummy nor its offscreen video driver opens a window here";
  const fs::path odd = folder_.path() / "a folder with spaces" / "r\xC3\xA9lease \xE2\x80\x94 \xC3\xBC";
  fs::create_directories(odd);
  fs::copy_file(program_, odd / "quorvantis intro");
  fs::permissions(odd / "quorvantis intro", fs::perms::owner_all);
  fs::create_directories(folder_.path() / "links");
  fs::create_symlink(odd / "quorvantis intro", folder_.path() / "links" / "intro");

  {
    SCOPED_TRACE("a copy whose integrity picture lies past its end");
    const fs::path broken = folder_.path() / "broken";
    fs::copy_file(program_, broken);
    const int fd = ::open(broken.c_str(), O_WRONLY);
    const uint8_t all_ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(::pwrite(fd, all_ones, 4, static_cast<off_t>(fs::file_size(broken)) - 116 + 8), 4);
    ::close(fd);
    const Child child = Start(broken, release_, {{"SDL_VIDEODRIVER", *driver}}, Logs());
    const auto status = WaitFor(child, std::chrono::seconds(5));
    if (!status) KillAndReap(child);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 100);
    EXPECT_TRUE(IsFatalReport(ReadTextFile(child.stdout_path), 100));
  }
  for (const fs::path& program : {odd / "quorvantis intro", folder_.path() / "links" / "intro"}) {
    SCOPED_TRACE(program.string());
    const Child child = Start(program, release_, {{"SDL_VIDEODRIVER", *driver}}, Logs());
    ASSERT_GT(child.pid, 0);
    EXPECT_FALSE(WaitFor(child, std::chrono::milliseconds(1500))) << ReadTextFile(child.stdout_path);
    ::kill(child.pid, SIGTERM);
    const auto status = WaitFor(child, std::chrono::seconds(5));
    if (!status) KillAndReap(child);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 255);
    EXPECT_EQ(ReadTextFile(child.stdout_path), "");
  }
}

}  // namespace
}  // namespace reliability
