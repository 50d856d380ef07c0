// SPDX-License-Identifier: GPL-3.0-or-later
// introtool verify: the intro's release check of a program file, run over the release files in a folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "introtool/commands/command.h"
#include "introtool/intro_places.h"
#include "introtool/regular_file.h"
#include "introtool/release_fold.h"
#include "introtool/trailer_view.h"

namespace {

// The last two numbers before the exit-status text allow one or two operands, and RunVerify leans
// on that: it reads Operands()[0] without a check and takes the second only when there are two.
const CommandSyntax kSyntax = {
    "introtool verify",
    "FILE [DIR]",
    "Runs the release check of the program file FILE over the release files in DIR (default: the\n"
    "current folder), as the intro does on its integrity screen: each file named in the trailer is\n"
    "folded in list order and the result compared with the checksum in the trailer. Only regular\n"
    "files are opened; a missing one fails the check, as it does in the intro. A damaged texts block\n"
    "fails it too: the intro would stop on it. With --quiet only the exit status tells the verdict, as\n"
    "with `cmp -s`.\n"
    "\n"
    "FILE may be a folder that `introtool pack --target web` made: its program file is the one named\n"
    "after the folder, and DIR is that folder unless given.",
    {},
    "FILE [DIR]  the program file (or a packed web folder), and the folder of its release files",
    1,
    2,
    "0 passed (the release is unaltered), 1 failed (altered: a file changed or missing), 2 trouble\n"
    "(FILE or a release file cannot be read, DIR is no folder, or a bad command line)",
};

// Works in stages: settle FILE and DIR, read the trailer, list the release files, check the texts
// block, then fold. Trouble returns 2 at once and prints no verdict line; 0 and 1 are returned
// only after that line is printed.
int RunVerify(const ParsedArguments& arguments) {
  std::string file = arguments.Operands()[0];
  std::string dir = arguments.Operands().size() == 2 ? arguments.Operands()[1] : ".";
  std::error_code is_folder_error;
  // With an error_code a missing FILE counts as no folder instead of throwing, so it goes on to
  // ReadTrailerView, whose error is the one reported.
  if (std::filesystem::is_directory(file, is_folder_error)) {
    // A packed web folder: its program file and, unless another folder is given, its release files.
    const std::filesystem::path program = std::filesystem::path(file) / WebProgramName(file);
    std::error_code exists_error;
    // An empty name from WebProgramName leaves the path at the folder itself, which is not a
    // regular file, so that case ends here too.
    if (!std::filesystem::is_regular_file(program, exists_error)) {
      Problem(file +
              ": cannot be read: is a folder, not a regular file (a folder that pack --target web made "
              "holds its program file, " +
              program.filename().string() + ")");
      return 2;
    }
    // dir must take the folder before file is overwritten with the program's path. For `verify
    // web` this gives dir "web" and file "web/web".
    if (arguments.Operands().size() == 1) dir = file;
    file = program.string();
  }
  std::string error;
  const auto view = ReadTrailerView(file, &error);
  if (!view) {
    Problem(error);
    return 2;
  }
  // A folder, or one line: not a line for each release file that cannot be looked up in it.
  struct stat folder {};
  const bool found = ::stat(dir.c_str(), &folder) == 0;
  // st_mode is looked at only when stat succeeded and filled it in; errno is used only when it
  // failed.
  if (!found || !S_ISDIR(folder.st_mode)) {
    const std::string why = found ? "not a folder" : std::strerror(errno);
    Problem(dir + ": the release files cannot be looked up there: " + why);
    return 2;  // trouble, not a verdict
  }
  // Once false it stays false, but the loop goes on so that one run reports every file. With the
  // second of three files missing, the first is listed plainly, the second with its reason, the
  // third with its size and the note, and no fold is made.
  bool all_open = true;
  std::vector<std::string> folded;
  for (const auto& name : view->names.names) {
    const std::string path = (std::filesystem::path(dir) / name).string();
    std::string why;
    const auto size = RegularFileSize(path, &why);
    if (!size) {
      std::printf("%-12s  cannot be opened: %s\n", PrintableName(name).c_str(), why.c_str());
      all_open = false;
      continue;
    }
    std::printf("%-12s  %12llu bytes%s\n", PrintableName(name).c_str(),
                static_cast<unsigned long long>(*size),
                all_open ? "" : "  (not folded: an earlier file is missing)");
    if (all_open) folded.push_back(name);
  }
  // A malformed list fails the check whatever the checksum says; the fold is still computed and
  // printed below.
  bool passed = all_open && !view->names.malformed;
  std::string texts_problem;
  // Only the problem text matters here, so the texts returned are dropped. Damage lowers the
  // verdict without ending the run.
  ReadProgramTexts(file, *view, &texts_problem);
  if (!texts_problem.empty()) {
    std::printf("texts: damaged: %s\n", texts_problem.c_str());
    passed = false;
  }
  if (view->names.malformed) std::printf("the list holds a record longer than 12 characters\n");
  if (all_open) {
    // As all_open holds, folded is the trailer's whole list in its own order, which the comparison
    // with the expected checksum needs.
    const auto fold = FoldReleaseFiles(dir, folded, &error);
    if (!fold) {
      // A release file that cannot be read to its end: trouble, not a verdict.
      Problem(error);
      return 2;
    } else {
      std::printf("computed: %s\nexpected: %s\n", HexBytes(*fold).c_str(), HexBytes(view->expected).c_str());
      // A matching checksum cannot undo an earlier failure, because passed is carried into the
      // condition.
      passed = passed && *fold == view->expected;
    }
  }
  std::printf("verdict: %s\n", passed ? "passed" : "failed");
  return passed ? 0 : 1;
}

}  // namespace

const Command kVerifyCommand = {"verify",
                                "run the release check of a program file over the release files in a folder",
                                kSyntax, RunVerify};
