// SPDX-License-Identifier: GPL-3.0-or-later
// What `make package` gives a group: the .deb's contents (cpack run into a temporary folder), its man
// pages as man renders them, the release zip, and the bash completion of introtool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;

// The three INTRO_ macros have to expand to string literals, set by the build. kIntrotool is built
// from kBinaryDir, so it has to stay below it: constants of one source file are initialised in the
// order they are written.
const std::string kBinaryDir = INTRO_BINARY_DIR;
const std::string kSourceDir = INTRO_SOURCE_DIR;
const std::string kReleaseDir = INTRO_RELEASE_DIR;
const std::string kIntrotool = kBinaryDir + "/tools/introtool";

// The code stays -1 when the shell could not be started or did not exit normally, so a check for 0
// fails in those cases too.
struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error
};

// Makes `text` one literal word for the shell. Nothing can be escaped inside single quotes, so a
// quote in the text closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Paths can be passed directly because they convert to std::string on Linux.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs `command` through the shell.
CommandResult RunShell(const std::string& command) {
  CommandResult result;
  // The redirection is appended as text, so in a pipeline or a list it belongs to the last command
  // alone. A caller that needs the messages of an earlier stage redirects them there, as the man
  // page test does before its pipe to col.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
  // pclose waits for the shell and returns a wait status, not an exit code, so it has to be
  // unpacked: a command ending with exit 3 gives 3, one whose shell was killed by a signal gives
  // -1. In a pipeline the status is that of the last stage.
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// `command -v` is built into the shell and fails when it finds nothing under that name. The name
// goes in unquoted, so pass a plain program name.
bool OnPath(const std::string& program) { return RunShell("command -v " + program).exit_code == 0; }

// Splits at newlines without keeping them. The newline that ends the text adds no empty last
// entry: "a\n\nb\n" gives "a", "" and "b", and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file that cannot be opened counts as different, so a missing file fails the test instead of
// comparing as empty. The stream buffer iterators read raw bytes without skipping white space, and
// with both ends given to std::equal a file that is merely the beginning of the other is not equal
// to it.
bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  return std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {});
}

// Returns the first tool in the list that is not found, for use in a skip message, or an empty
// string when they are all there.
std::string MissingTool(const std::vector<std::string>& tools) {
  for (const auto& tool : tools) {
    if (!OnPath(tool)) return tool;
  }
  return "";
}

// ---------------------------------------------------------------------------------------------------
// The .deb, made once for the suite by cpack into a temporary folder and unpacked there.

class DebPackage : public ::testing::Test {
 protected:
  // Ends in one of three ways that SetUp tells apart: skip_reason_ is set when this machine lacks
  // something the suite needs, deb_ is left empty with cpack's output kept when packaging failed,
  // or deb_ is set and the packages lie unpacked under Root(). The tools are checked first so that
  // a missing one skips the tests instead of failing them.
  static void SetUpTestSuite() {
    skip_reason_.clear();
    cpack_failure_.clear();
    deb_.clear();
    const std::string missing = MissingTool({"cpack", "dpkg-deb", "dpkg-shlibdeps", "man"});
    if (!missing.empty()) {
      skip_reason_ = missing + " is not installed (scripts/install-deps --package)";
      return;
    }
    if (!fs::exists(kBinaryDir + "/man/introtool.1.gz")) {
      skip_reason_ = "no man pages were built (pandoc was missing when the build was configured)";
      return;
    }
    folder_ = std::make_unique<TempFolder>();
    const CommandResult cpack = RunShell("cpack --config " + Quoted(kBinaryDir + "/CPackConfig.cmake") +
                                         " -B " + Quoted(folder_->path().string()));
    for (const auto& entry : fs::directory_iterator(folder_->path())) {
      if (entry.path().extension() != ".deb") continue;
      debs_.push_back(entry.path());
      // The underscore ends the package name in a .deb's file name, and it is what keeps the
      // packages apart: "quorvantis-tools-dbgsym_..." does not match "quorvantis-tools_", and
      // neither of those starts with "quorvantis_".
      if (entry.path().filename().string().starts_with("quorvantis-tools_")) deb_ = entry.path();
      if (entry.path().filename().string().starts_with("quorvantis_")) game_deb_ = entry.path();
    }
    // An exit code of 0 is not enough: the game, the tools and the debug symbols make three
    // packages, and a different number counts as a failure too. Clearing deb_ is what signals it
    // to SetUp.
    if (cpack.exit_code != 0 || deb_.empty() || game_deb_.empty() || debs_.size() != 3) {
      cpack_failure_ = cpack.output;
      deb_.clear();
      return;
    }
    // The three packages unpacked into one root, as installing them all would.
    for (const fs::path& deb : debs_)
      RunShell("dpkg-deb -x " + Quoted(deb.string()) + " " + Quoted((folder_->path() / "root").string()));
  }
  // The packages and the unpacked root live in this folder, so it has to last until the suite's
  // last test. After a skip the pointer is still null, and resetting it does nothing.
  static void TearDownTestSuite() { folder_.reset(); }
  // Runs before each test of the suite. A skip or a failed ASSERT here keeps the test body from
  // running, which is why the bodies use Root() and the packages without checking them again.
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_FALSE(deb_.empty()) << "cpack wrote no .deb:\n" << cpack_failure_;
  }
  // Dereferences folder_, so it may be called only once SetUpTestSuite has made the folder and
  // before TearDownTestSuite drops it.
  static fs::path Root() { return folder_->path() / "root"; }

  // Static because googletest makes a new fixture object for each test, while the packages are
  // built once and shared. The tests read this state and do not change it, so they can run in any
  // order or alone.
  static inline std::unique_ptr<TempFolder> folder_;
  static inline fs::path deb_;       // quorvantis-tools' .deb; empty when cpack did not write all three
  static inline fs::path game_deb_;  // quorvantis' .deb
  static inline std::vector<fs::path> debs_;  // with quorvantis-tools-dbgsym's
  static inline std::string skip_reason_;
  static inline std::string cpack_failure_;
};

// Checks that the listed paths are there with their mode and owner. It looks up what is expected
// rather than comparing whole listings, so a further file in a package does not fail it.
TEST_F(DebPackage, InstallsTheGameTheToolTheBareIntroManPagesCompletionReadmesAndExample) {
  // path under the root -> the permissions dpkg-deb -c lists for it
  const std::map<std::string, std::string> expected = {
      {"./usr/bin/introtool", "-rwxr-xr-x"},
      {"./usr/lib/quorvantis-tools/intro", "-rwxr-xr-x"},
      {"./usr/share/man/man1/introtool.1.gz", "-rw-r--r--"},
      {"./usr/share/man/man6/quorvantis.6.gz", "-rw-r--r--"},
      {"./usr/share/bash-completion/completions/introtool", "-rw-r--r--"},
      {"./usr/games/quorvantis", "-rwxr-xr-x"},
      {"./usr/lib/games/quorvantis/quorvantis", "-rwxr-xr-x"},
      {"./usr/lib/games/quorvantis/QUORVANT.NFO", "-rw-r--r--"},
      {"./usr/lib/games/quorvantis/FILE_ID.DIZ", "-rw-r--r--"},
  };
  // Each package's doc folder: the copyright, the changelog and the user README.
  std::map<std::string, std::string> docs = expected;
  // Two packages with three files each add six paths to the nine above, so fifteen are looked up.
  for (const char* package : {"quorvantis", "quorvantis-tools"}) {
    for (const char* file : {"copyright", "changelog.gz", "README.md"})
      docs[std::string("./usr/share/doc/") + package + "/" + file] = "-rw-r--r--";
  }
  std::string all;
  for (const fs::path& deb : debs_) all += "dpkg-deb -c " + Quoted(deb.string()) + "; ";
  const CommandResult listing = RunShell(all);
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  std::map<std::string, std::string> listed;  // path -> permissions and owner
  // A listing line has six fields: mode, owner/group, size, date, time and path. Reading with >>
  // stops at white space, so a path containing a space would be cut short. The paths keep the
  // leading "./" that the keys of the expected map have too.
  for (const auto& line : Lines(listing.output)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    listed[path] = mode + " " + owner;
  }
  for (const auto& [path, mode] : docs) {
    ASSERT_TRUE(listed.count(path)) << path << " is not in the package:\n" << listing.output;
    EXPECT_EQ(listed[path], mode + " root/root") << path;
  }
}

// The program is verified against the folder it was unpacked into, so a packaging step that
// changed it or a release file beside it, by stripping the program for example, would show up
// here.
TEST_F(DebPackage, KeepsThePackedExampleWholeSoItPassesVerify) {
  const fs::path example = Root() / "usr/lib/games/quorvantis";
  const CommandResult verify = RunShell(Quoted(kIntrotool) + " verify " +
                                        Quoted((example / "quorvantis").string()) + " " + Quoted(example));
  EXPECT_EQ(verify.exit_code, 0) << verify.output;
}

// Stripped as the build strips them, their debug info in the debug-symbols package by build ID.
TEST_F(DebPackage, ShipsStrippedBinariesWithTheirDebugInfoBesideThem) {
  // Comparing with the build's own stripped files shows that packaging changed no byte of them.
  EXPECT_TRUE(SameBytes(Root() / "usr/bin/introtool", kBinaryDir + "/stripped/introtool"));
  EXPECT_TRUE(SameBytes(Root() / "usr/lib/quorvantis-tools/intro", kBinaryDir + "/stripped/intro"));
  for (const char* binary : {"usr/bin/introtool", "usr/lib/quorvantis-tools/intro"}) {
    const CommandResult kind = RunShell("file -b " + Quoted((Root() / binary).string()));
    // The comma matters: `file` reports an unstripped binary as ", not stripped", which contains
    // "stripped" but not ", stripped".
    EXPECT_NE(kind.output.find(", stripped"), std::string::npos) << binary << ": " << kind.output;
    const CommandResult id =
        RunShell("readelf -n " + Quoted((Root() / binary).string()) + " | sed -n 's/.*Build ID: //p'");
    // Keeps the first line in case more than one is printed. Debug files are filed by build ID,
    // the first two digits naming the folder: ab12cd is looked for as .build-id/ab/12cd.debug. The
    // length check below comes first because substr(2) throws on a shorter string.
    const std::string build_id = id.output.substr(0, id.output.find('\n'));
    ASSERT_GT(build_id.size(), 2u) << binary;
    EXPECT_TRUE(fs::exists(Root() / "usr/lib/debug/.build-id" / build_id.substr(0, 2) /
                           (build_id.substr(2) + ".debug")))
        << binary << " " << build_id;
  }
}

// The Linux intros start on any desktop: the loader maps only the C library before main (SDL, libstdc++
// and libgcc are linked in, the display libraries loaded by the intro itself).
TEST_F(DebPackage, TheLinuxIntrosNeedOnlyTheCLibraryToStart) {
#ifndef INTRO_HARDENED
  GTEST_SKIP() << "a sanitizer or debug build, whose sanitizer runtimes need the shared C++ library";
#endif
  const std::set<std::string> allowed = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"};
  for (const char* binary : {"usr/lib/quorvantis-tools/intro", "usr/lib/games/quorvantis/quorvantis"}) {
    // The sed expression keeps the name in brackets from the NEEDED lines and drops the rest, so
    // "(NEEDED) Shared library: [libc.so.6]" becomes "libc.so.6".
    const CommandResult needed = RunShell("readelf -d " + Quoted((Root() / binary).string()) +
                                          " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'");
    ASSERT_EQ(needed.exit_code, 0) << needed.output;
    const std::vector<std::string> libraries = Lines(needed.output);
    // The exit code above is that of sed, the last stage of the pipe. If readelf fails, it shows
    // here as an empty list, which the loop below would otherwise accept without checking
    // anything.
    EXPECT_FALSE(libraries.empty()) << binary;
    for (const std::string& library : libraries)
      EXPECT_TRUE(allowed.count(library)) << binary << " needs " << library << " to start";
    // The newest C library symbol version it takes is the one the README names (glibc 2.36).
    const CommandResult versions = RunShell("objdump -T " + Quoted((Root() / binary).string()) +
                                            " | grep -o 'GLIBC_2\\.[0-9]*' | sort -u -V | tail -n 1");
    // The version sort puts 2.4 before 2.36, where a plain sort would put it last and make it look
    // the newest. The comparison is exact, so a lower version fails as well, and the expected text
    // has to change together with the README.
    EXPECT_EQ(versions.output, "GLIBC_2.36\n") << binary;
  }
}

// lintian, where it is installed, finds neither an error nor a warning in the three packages.
TEST_F(DebPackage, LintianFindsNoErrorOrWarning) {
  if (!OnPath("lintian")) GTEST_SKIP() << "lintian is not installed (scripts/install-deps --package)";
#ifndef INTRO_HARDENED
  GTEST_SKIP() << "a sanitizer or debug build, without the hardening flags the packages are built with";
#endif
  std::string debs;
  for (const fs::path& deb : debs_) debs += " " + Quoted(deb.string());
  // By --fail-on, lintian's exit code reports errors and warnings, so the output need not be
  // searched. The packages go into one call, each name with its own leading space.
  const CommandResult lintian = RunShell("lintian --fail-on error,warning" + debs);
  EXPECT_EQ(lintian.exit_code, 0) << lintian.output;
}

TEST_F(DebPackage, DependsOnTheLibrariesItsProgramsLoad) {
  // The intro carries SDL, libstdc++ and libgcc and loads the display libraries itself: the game
  // depends on the C library alone and recommends the display libraries; introtool links the rest.
  struct Field {
    const fs::path* deb;
    const char* field;
    const char* library;
    bool named;
    bool hardened_only = false;  // a sanitizer's runtime needs the shared C++ library
  };
  const Field fields[] = {
      {&deb_, "Depends", "libc6", true},
      {&deb_, "Depends", "libstdc++6", true},
      {&deb_, "Depends", "libpng16-16", true},
      {&deb_, "Depends", "libsdl2", false},
      {&game_deb_, "Depends", "libc6", true},
      {&game_deb_, "Depends", "libsdl2", false},
      {&game_deb_, "Depends", "libstdc++6", false, true},
      {&game_deb_, "Depends", "libx11", false},
      {&game_deb_, "Recommends", "libx11-6", true},
      {&game_deb_, "Recommends", "libxrandr2", true},
      {&game_deb_, "Recommends", "libwayland-client0", true},
      {&game_deb_, "Recommends", "libxkbcommon0", true},
  };
  for (const Field& f : fields) {
#ifndef INTRO_HARDENED
    if (f.hardened_only) continue;
#endif
    const CommandResult value = RunShell("dpkg-deb -f " + Quoted(f.deb->string()) + " " + f.field);
    ASSERT_EQ(value.exit_code, 0) << value.output;
    // This is a substring search, so a row that must not match can use a short stem: "libsdl2"
    // also catches a package name such as libsdl2-2.0-0, and "libx11" catches libx11-6.
    EXPECT_EQ(value.output.find(f.library) != std::string::npos, f.named)
        << f.deb->filename() << " " << f.field << (f.named ? " does not name " : " names ") << f.library
        << ": " << value.output;
  }
}

TEST_F(DebPackage, ManPagesRenderWithTheirSections) {
  struct Page {
    const char* path;
    // Matched as plain substrings of the rendered text, so a phrase of several words is found only
    // if the formatter keeps it on one line.
    std::vector<std::string> wanted;  // what the rendered page must say
  };
  const Page pages[] = {
      {"usr/share/man/man1/introtool.1.gz",
       {"INTROTOOL(1)", "NAME", "SYNOPSIS", "EXIT STATUS", "FILES", "EXAMPLES", "introtool pack", "verify",
        "inspect", "convert", "record", "--dither", "--release-dir", "--snapshots", "--video", "--help",
        "--version", "/usr/lib/quorvantis-tools/intro", "quorvantis(6)"}},
      {"usr/share/man/man6/quorvantis.6.gz",
       {"QUORVANTIS(6)", "NAME", "KEYS", "EXIT STATUS", "FILES", "ENVIRONMENT", "INTRO_WINDOW_STATS", "255",
        "203", "100", "Alt+Enter", "introtool(1)"}},
  };
  // The fixed width keeps line breaks independent of the terminal. `col -b` removes the backspace
  // overstrikes that stand for bold and underline, which would otherwise split the words being
  // searched for.
  for (const Page& page : pages) {
    // man -l renders a local file; warnings of the formatter go to standard error.
    const CommandResult rendered = RunShell("MANWIDTH=100 MAN_KEEP_FORMATTING= man -l " +
                                            Quoted((Root() / page.path).string()) + " 2>&1 | col -b");
    ASSERT_EQ(rendered.exit_code, 0) << page.path << ":\n" << rendered.output;
    // The formatter's warnings can be seen here because standard error is joined to the output
    // before the pipe to col. It also means that a page using the word "warning" in its own text
    // would fail.
    EXPECT_EQ(rendered.output.find("warning"), std::string::npos) << page.path << ":\n" << rendered.output;
    for (const auto& text : page.wanted) {
      EXPECT_NE(rendered.output.find(text), std::string::npos) << page.path << " does not say " << text;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// The release zip, made by the script `make package` uses.

class ReleaseZip : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingTool({"zip", "zipinfo", "unzip"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/install-deps --package)";
  }
  // Runs the script in cmake's -P mode. cmake requires the -D definitions to come before -P, so
  // `extra` is placed ahead of it. `extra` is not quoted and may hold several options; the caller
  // quotes what needs it.
  CommandResult Zip(const fs::path& release_dir, const fs::path& out, const std::string& extra = "") {
    return RunShell("cmake -DRELEASE_DIR=" + Quoted(release_dir) + " -DOUT=" + Quoted(out) +
                    " -DZIP=zip -DINTROTOOL=" + Quoted(kIntrotool) + " -DPROGRAM=quorvantis " + extra +
                    " -P " + Quoted(kSourceDir + "/cmake/ZipRelease.cmake"));
  }
  // Not static, unlike the folder of DebPackage: each test gets its own, so an archive made by one
  // test cannot be seen by another.
  TempFolder folder_;
};

TEST_F(ReleaseZip, HoldsTheReleaseFilesAtTheTopWithUnixPermissions) {
  const fs::path zip = folder_.path() / "release.zip";
  const CommandResult made = Zip(kReleaseDir, zip);
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const CommandResult listing = RunShell("zipinfo " + Quoted(zip));
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  std::map<std::string, std::string> entries;  // name -> permissions and the system that made them
  for (const auto& line : Lines(listing.output)) {
    std::istringstream fields(line);
    std::string mode, version, system, size, kind, method, date, time, name;
    // Lines of zipinfo that describe a regular file start with "-". This passes over the header,
    // the totals and entries for folders.
    if (line.starts_with("-") &&
        fields >> mode >> version >> system >> size >> kind >> method >> date >> time >> name) {
      entries[name] = mode + " " + system;
    }
  }
  const std::map<std::string, std::string> expected = {{"quorvantis", "-rwxr-xr-x unx"},
                                                       {"QUORVANT.NFO", "-rw-r--r-- unx"},
                                                       {"FILE_ID.DIZ", "-rw-r--r-- unx"}};
  // Whole maps are compared, so an extra file, a missing one, or a name with a folder in front
  // fails the test.
  EXPECT_EQ(entries, expected) << listing.output;
}

TEST_F(ReleaseZip, UnzipsIntoAnIntroThatPassesVerify) {
  const fs::path zip = folder_.path() / "release.zip";
  ASSERT_EQ(Zip(kReleaseDir, zip).exit_code, 0);
  const fs::path unpacked = folder_.path() / "unpacked";
  ASSERT_EQ(RunShell("unzip -q " + Quoted(zip) + " -d " + Quoted(unpacked)).exit_code, 0);
  EXPECT_TRUE(SameBytes(unpacked / "quorvantis", kReleaseDir + "/quorvantis"));
  // The mask picks out the owner's execute bit, so the other permission bits, which can depend on
  // the umask when unzipping, play no part.
  EXPECT_EQ(fs::status(unpacked / "quorvantis").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  const CommandResult verify =
      RunShell(Quoted(kIntrotool) + " verify " + Quoted(unpacked / "quorvantis") + " " + Quoted(unpacked));
  EXPECT_EQ(verify.exit_code, 0) << verify.output;
}

TEST_F(ReleaseZip, ReplacesAnOldArchiveInsteadOfAddingToIt) {
  const fs::path zip = folder_.path() / "release.zip";
  const fs::path stale = folder_.path() / "STALE.TXT";
  std::ofstream(stale) << "from an earlier release\n";
  // Changing into the folder first stores the entry under its bare name. zip adds to an archive
  // that exists already, so if the script left the old one in place, STALE.TXT would still be
  // listed next to the new files.
  ASSERT_EQ(RunShell("cd " + Quoted(folder_.path()) + " && zip -q release.zip STALE.TXT").exit_code, 0);
  ASSERT_EQ(Zip(kReleaseDir, zip).exit_code, 0);
  const CommandResult names = RunShell("zipinfo -1 " + Quoted(zip));
  EXPECT_EQ(names.output.find("STALE.TXT"), std::string::npos) << names.output;
}

TEST_F(ReleaseZip, RefusesAReleaseWhoseFilesWereAltered) {
  const fs::path release = folder_.path() / "release";
  fs::create_directory(release);
  for (const char* name : {"quorvantis", "QUORVANT.NFO", "FILE_ID.DIZ"}) {
    fs::copy_file(kReleaseDir + "/" + name, release / name);
  }
  // Append mode keeps the original text and makes the file one line longer. The temporary stream
  // closes at the end of this statement, so the change is on disk before the script reads it.
  std::ofstream(release / "FILE_ID.DIZ", std::ios::app) << "one more line\n";
  const fs::path zip = folder_.path() / "release.zip";
  const CommandResult made = Zip(release, zip);
  EXPECT_NE(made.exit_code, 0);
  EXPECT_NE(made.output.find("does not pass"), std::string::npos) << made.output;
  // A refusal must leave no archive behind, so that nobody can pick up a zip of a release that
  // failed the check.
  EXPECT_FALSE(fs::exists(zip));
}

// The same missing folder is tried twice: with OPTIONAL=ON the script succeeds and writes no zip,
// without it the script fails. Both halves are needed, or a script that ignored missing folders
// altogether would pass.
TEST_F(ReleaseZip, WritesNothingForAnOptionalFolderThatIsMissing) {
  const fs::path zip = folder_.path() / "windows.zip";
  const CommandResult made = Zip(folder_.path() / "no-such-folder", zip, "-DOPTIONAL=ON");
  EXPECT_EQ(made.exit_code, 0) << made.output;
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_NE(Zip(folder_.path() / "no-such-folder", zip).exit_code, 0);
}

// ---------------------------------------------------------------------------------------------------
// Bash completion, run in a folder with one picture, one release file and one sub-folder.

struct CompletionCase {
  const char* name;
  const char* line;  // the words before the cursor; a trailing space starts a new, empty word
  std::vector<std::string> wanted;
  std::vector<std::string> unwanted;
};

class BashCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(BashCompletion, OffersWhatTheWordBeforeTheCursorTakes) {
  if (!OnPath("bash")) GTEST_SKIP() << "no bash";
  const CompletionCase& c = GetParam();
  TempFolder folder;
  std::ofstream(folder.path() / "logo.png") << "";
  std::ofstream(folder.path() / "FILE_ID.DIZ") << "";
  fs::create_directory(folder.path() / "art");
  // Sets up by hand what bash gives a completion function. `read` drops trailing blanks, so an
  // empty word is added when the line ends in a space: "introtool re" gives two words with the
  // cursor on "re", and "introtool " gives two with the cursor on the empty one. The steps are
  // joined with &&, so a failure in one of them shows in the exit code.
  const std::string script =
      "cd " + Quoted(folder.path()) + " && source " +
      Quoted(kSourceDir + "/tools/completion/introtool.bash") + " && read -ra COMP_WORDS <<< " +
      Quoted(c.line) + " && " + (std::string(c.line).ends_with(" ") ? "COMP_WORDS+=('') && " : "") +
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _introtool && printf '%s\\n' \"${COMPREPLY[@]}\"";
  // popen starts sh, but the arrays and <<< in the script need bash, so bash is called by name.
  // Quoting the whole script escapes the quotes already inside it once more.
  const CommandResult result = RunShell("bash -c " + Quoted(script));
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::vector<std::string> offered = Lines(result.output);
  for (const auto& word : c.wanted) {
    EXPECT_NE(std::find(offered.begin(), offered.end(), word), offered.end())
        << "'" << c.line << "' does not offer " << word << "; offered:\n"
        << result.output;
  }
  for (const auto& word : c.unwanted) {
    EXPECT_EQ(std::find(offered.begin(), offered.end(), word), offered.end())
        << "'" << c.line << "' offers " << word;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Introtool, BashCompletion,
    ::testing::Values(
        CompletionCase{
            "Commands", "introtool ", {"pack", "inspect", "verify", "record", "convert", "--help"}, {}},
        CompletionCase{"CommandPrefix", "introtool re", {"record"}, {"pack", "verify"}},
        CompletionCase{"PackOptions",
                       "introtool pack --",
                       {"--exe", "--farewell", "--altered", "--integrity", "--logo", "--out", "--release-dir",
                        "--dither", "--help"},
                       {"--snapshots"}},
        CompletionCase{"RecordOptions",
                       "introtool record intro --k",
                       {"--key-at-frame", "--key-at-ms", "--key"},
                       {"--out"}},
        CompletionCase{"PictureFiles", "introtool pack --logo ", {"logo.png", "art"}, {}},
        CompletionCase{"ReleaseFileNames", "introtool pack --out intro F", {"FILE_ID.DIZ"}, {}},
        CompletionCase{"ReleaseFolder", "introtool pack --release-dir ", {"art"}, {"logo.png"}},
        CompletionCase{"RecordOutputFolder", "introtool record intro --out ", {"art"}, {"logo.png"}},
        CompletionCase{"VerifyFolderAfterTheProgram", "introtool verify intro ", {"art"}, {"FILE_ID.DIZ"}},
        CompletionCase{"ConvertSlots",
                       "introtool convert a.png a.bmp --slot ",
                       {"farewell", "altered", "integrity", "logo"},
                       {"logo.png"}},
        CompletionCase{"BreakKey", "introtool record intro --key b", {"break"}, {}},
        CompletionCase{
            "NothingForANumber", "introtool record intro --key-at-frame ", {}, {"logo.png", "art"}}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

}  // namespace
