// SPDX-License-Identifier: GPL-3.0-or-later
// introtool's habits as a Unix tool: --help and --version on standard output with exit 0, each
// command's own --help, and every bad command line refused with one usage line on standard error and
// exit 2, nothing on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/headless_run.h"
#include "support/program_file.h"
#include "support/tool_run.h"

namespace {

// Runs the built introtool as a separate process and checks what a shell would see: exit status,
// standard output and standard error. The help, version and bad command line tests need no files
// of their own. The verify test packs a small release with introtool itself, changes it and then
// verifies it twice, while the record test hides ffmpeg from the search path. This list drives
// both help tests, so a new command is covered only once it is added here.
const std::vector<std::string> kCommands = {"init", "pack", "inspect", "verify", "texts", "record"};

TEST(IntrotoolCommandLine, HelpListsEveryCommandAndExits0) {
  for (const char* help : {"--help", "-h"}) {
    const ToolResult run = RunTool(kIntrotoolPath, {help});
    EXPECT_EQ(run.exit_code, 0) << help;
    EXPECT_TRUE(run.stdout_text.starts_with("usage: introtool COMMAND")) << run.stdout_text;
    for (const std::string& command : kCommands) {
      // The line break, two blanks and trailing blank match an entry of the command list, so a
      // command merely mentioned in running text does not count.
      EXPECT_NE(run.stdout_text.find("\n  " + command + " "), std::string::npos) << command;
    }
    EXPECT_EQ(run.stderr_text, "");
  }
}

TEST(IntrotoolCommandLine, VersionIsOneLineWithTheProjectVersion) {
  const ToolResult run = RunTool(kIntrotoolPath, {"--version"});
  EXPECT_EQ(run.exit_code, 0);
  // regex_match must match the whole output: "introtool 1.2.3" and its line break pass, while
  // "introtool 1.2", a suffix after the last number or a second line fails.
  EXPECT_TRUE(std::regex_match(run.stdout_text, std::regex("introtool [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << run.stdout_text;
}

TEST(IntrotoolCommandLine, EachCommandHasItsOwnHelpWithItsUsageAndOptions) {
  for (const std::string& command : kCommands) {
    // Adds the command's name to each failure message below, since the checks themselves do not
    // all show it.
    SCOPED_TRACE(command);
    // --help wins wherever it stands, even among arguments that would be refused.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"}, {command, "--no-such-option", "-h"}}) {
      const ToolResult run = RunTool(kIntrotoolPath, args);
      EXPECT_EQ(run.exit_code, 0);
      // The blank after the command makes sure the usage line is the one for this command, not the
      // general one that starts with "usage: introtool COMMAND".
      EXPECT_TRUE(run.stdout_text.starts_with("usage: introtool " + command + " ")) << run.stdout_text;
      EXPECT_NE(run.stdout_text.find("\noptions:\n"), std::string::npos);
      EXPECT_NE(run.stdout_text.find("\nexit status: "), std::string::npos);
      EXPECT_EQ(run.stderr_text, "");
    }
  }
}

// A bad command line, as GNU tools refuse it: the problem on one line prefixed with the program's
// name, then where the help is, exit 2 (64 for record, whose 2 is the intro's own), nothing on
// standard output.
struct BadLine {
  // Becomes the last part of the test's name, so it must be unique among the cases and use only
  // letters, digits and underscores.
  const char* name;
  // The arguments after the program's name; empty for a call of introtool alone.
  std::vector<std::string> args;
  const char* problem;  // the first line, whole
  const char* help;     // where the second line points
};

// One test per BadLine, so each refused command line passes or fails under its own name.
class IntrotoolBadCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(IntrotoolBadCommandLine, IsTheProblemThenWhereTheHelpIs) {
  const BadLine& line = GetParam();
  const ToolResult run = RunTool(kIntrotoolPath, line.args);
  // The check for empty arguments comes first because args[0] does not exist in the NoCommand
  // case. {"record", "x"} expects 64, {"pack", "-x"} expects 2.
  EXPECT_EQ(run.exit_code, !line.args.empty() && line.args[0] == "record" ? 64 : 2);
  EXPECT_EQ(run.stdout_text, "");
  // Standard error is compared whole, so an extra warning or a second problem fails the case. For
  // InspectWithoutFile it must be "introtool: missing operand" and then "Try 'introtool inspect
  // --help' for more information."
  EXPECT_EQ(run.stderr_text,
            std::string(line.problem) + "\nTry '" + line.help + " --help' for more information.\n");
}

// The expected texts fix some finer rules. An unknown option is named without its value (--frob=1
// gives '--frob'), and one inside a cluster is named alone (-qx gives '-x'). A repeated option is
// reported under its long name even when one use was short. With -qv and --help-me together the
// unknown option is the one reported, and --help-me does not count as --help.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntrotoolBadCommandLine,
    ::testing::Values(
        BadLine{"NoCommand", {}, "introtool: no command given", "introtool"},
        BadLine{"UnknownCommand", {"frobnicate"}, "introtool: unknown command 'frobnicate'", "introtool"},
        BadLine{"UnknownTopOption", {"--frob=1"}, "introtool: unknown option '--frob'", "introtool"},
        BadLine{"TheStandInPicturesAreNoCommand",
                {"testart", "--out", "x"},
                "introtool: unknown command 'testart'",
                "introtool"},
        BadLine{"PackUnknownShortOption", {"pack", "-x"}, "introtool: unknown option '-x'", "introtool pack"},
        BadLine{"PackUnknownShortOptionInACluster",
                {"pack", "-qx"},
                "introtool: unknown option '-x'",
                "introtool pack"},
        BadLine{"PackUnknownLongOption",
                {"pack", "--bogus"},
                "introtool: unknown option '--bogus'",
                "introtool pack"},
        BadLine{"RecordAmbiguousAbbreviation",
                {"record", "x", "-o", "y", "--key-at", "5"},
                "introtool: option '--key-at' is ambiguous; possibilities: '--key-at-frame' '--key-at-ms'",
                "introtool record"},
        BadLine{"PackWithoutItsPictures",
                {"pack", "-o", "x"},
                "introtool: option '--farewell PICTURE' is required",
                "introtool pack"},
        BadLine{"PackLongOptionWithoutValue",
                {"pack", "--exe"},
                "introtool: option '--exe' needs a value (EXE)",
                "introtool pack"},
        BadLine{"PackShortOptionWithoutValue",
                {"pack", "-o"},
                "introtool: option '-o' needs a value (FILE)",
                "introtool pack"},
        BadLine{"PackOptionTwiceShortAndLong",
                {"pack", "-o", "a", "--out=b"},
                "introtool: option '--out' given twice",
                "introtool pack"},
        BadLine{"PackQuietAndVerbose",
                {"pack", "-qv", "--help-me"},
                "introtool: unknown option '--help-me'",
                "introtool pack"},
        BadLine{"InspectWithoutFile", {"inspect"}, "introtool: missing operand", "introtool inspect"},
        BadLine{
            "InspectTwoFiles", {"inspect", "a", "b"}, "introtool: extra operand 'b'", "introtool inspect"},
        BadLine{"InspectOptionWithoutValue",
                {"inspect", "a", "--render"},
                "introtool: option '--render' needs a value (DIR)",
                "introtool inspect"},
        BadLine{"VerifyWithoutFile", {"verify"}, "introtool: missing operand", "introtool verify"},
        BadLine{"VerifyThreeOperands",
                {"verify", "a", "b", "c"},
                "introtool: extra operand 'c'",
                "introtool verify"},
        BadLine{"VerifyQuietAndVerbose",
                {"verify", "-q", "-v", "a"},
                "introtool: give one of --quiet and --verbose",
                "introtool verify"},
        BadLine{"RecordWithoutOut",
                {"record", "x"},
                "introtool: option '--out DIR' is required",
                "introtool record"},
        BadLine{"RecordSnapshotsWithAValue",
                {"record", "x", "-o", "y", "--snapshots=yes"},
                "introtool: option '--snapshots' takes no value",
                "introtool record"}),
    [](const auto& info) { return std::string(info.param.name); });

// Operands after "--" are operands even when they look like options; "-" alone is an operand.
TEST(IntrotoolCommandLine, OperandsAfterTheEndOfOptionsAreNotOptions) {
  // Both a refused option and an unreadable file end with 2, so the exit status cannot tell them
  // apart. The messages do: "-x" has to be reported as a file that cannot be read.
  const ToolResult run = RunTool(kIntrotoolPath, {"verify", "--", "-x"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.stderr_text.find("unknown option"), std::string::npos) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("-x: cannot be read"), std::string::npos) << run.stderr_text;
}

// verify's exit status is cmp's and diff's: 0 the same (unaltered), 1 different (altered), 2 trouble;
// --quiet leaves the verdict to the exit status alone. The program file is packed with -o.
struct VerifyCase {
  const char* name;
  // Called after packing with the folder that holds the release. A plain function pointer is
  // enough because the lambdas below capture nothing.
  void (*alter)(const std::filesystem::path& folder);
  std::string file;  // the program file verify is given
  int exit_code;
};

class IntrotoolVerifyStatus : public ::testing::TestWithParam<VerifyCase> {};

// Packs a release of two files, applies the case's change, then runs verify once with its normal
// output and once with --quiet. Both runs see the same folder and must end with the same status.
TEST_P(IntrotoolVerifyStatus, IsZeroUnalteredOneAlteredTwoTrouble) {
  TempFolder folder;
  WriteSlotPictureFiles(folder.path().string(), 3);
  WriteBytes(folder.path() / "intro.exe", MakePeExecutable(4096));
  // The two release files are listed by name at the end of the pack command. Their names have 9
  // and 11 characters, within the 12 a list record can hold.
  WriteBytes(folder.path() / "GROUP.NFO", {'h', 'i', '\r', '\n'});
  WriteBytes(folder.path() / "FILE_ID.DIZ", {'o', 'k'});
  std::vector<std::string> pack = {"pack", "-q", "--exe", "intro.exe", "-o", "packed"};
  // Adds pairs such as --logo logo.bmp; the file names are the ones WriteSlotPictureFiles has just
  // written.
  for (const char* slot : {"farewell", "altered", "integrity", "logo"})
    pack.insert(pack.end(), {std::string("--") + slot, std::string(slot) + ".bmp"});
  pack.insert(pack.end(), {"GROUP.NFO", "FILE_ID.DIZ"});
  // Runs inside the folder because all the file names in the command are relative to it; the
  // verify runs below do the same.
  const ToolResult packed = RunTool(kIntrotoolPath, pack, folder.path());
  // Stops here when packing fails, since the verify results would then say nothing about the case.
  ASSERT_EQ(packed.exit_code, 0) << packed.stderr_text;
  EXPECT_EQ(packed.stdout_text, "");  // -q
  // The change has to follow the packing; made earlier, it would be packed as part of the
  // unaltered release.
  GetParam().alter(folder.path());
  const ToolResult loud = RunTool(kIntrotoolPath, {"verify", GetParam().file}, folder.path());
  EXPECT_EQ(loud.exit_code, GetParam().exit_code) << loud.stdout_text << loud.stderr_text;
  // Trouble is told by a message on standard error, while statuses 0 and 1 come with a verdict on
  // standard output.
  if (GetParam().exit_code == 2) {
    EXPECT_TRUE(loud.stderr_text.starts_with("introtool: ")) << loud.stderr_text;
  } else {
    EXPECT_NE(loud.stdout_text.find(GetParam().exit_code == 0 ? "verdict: passed" : "verdict: failed"),
              std::string::npos);
  }
  // Standard output must stay empty for all three statuses; standard error is not checked here.
  const ToolResult quiet = RunTool(kIntrotoolPath, {"verify", "--quiet", GetParam().file}, folder.path());
  EXPECT_EQ(quiet.exit_code, GetParam().exit_code);
  EXPECT_EQ(quiet.stdout_text, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, IntrotoolVerifyStatus,
                         ::testing::Values(VerifyCase{"Unaltered", [](const std::filesystem::path&) {},
                                                      "packed", 0},
                                           VerifyCase{"AReleaseFileChanged",
                                                      [](const std::filesystem::path& f) {
                                                        // Same name and same length, only one letter in
                                                        // another case, so the change can be noticed only
                                                        // through the contents.
                                                        WriteBytes(f / "FILE_ID.DIZ", {'o', 'K'});
                                                      },
                                                      "packed", 1},
                                           VerifyCase{"AReleaseFileMissing",
                                                      [](const std::filesystem::path& f) {
                                                        // A listed file that is gone counts as an altered
                                                        // release, status 1, not as trouble; status 2 is
                                                        // expected when the program file itself cannot be
                                                        // used.
                                                        std::filesystem::remove(f / "GROUP.NFO");
                                                      },
                                                      "packed", 1},
                                           VerifyCase{"TheProgramFileMissing",
                                                      [](const std::filesystem::path&) {}, "nothing-here", 2},
                                           VerifyCase{"TheProgramFileShorterThanItsTrailer",
                                                      [](const std::filesystem::path& f) {
                                                        // Three bytes cannot hold even the first of a
                                                        // trailer's four 4-byte offsets, so there is no list
                                                        // or checksum to compare with.
                                                        WriteBytes(f / "short", {1, 2, 3});
                                                      },
                                                      "short", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// record ends with the intro's own exit status when the run completes, and with a sysexits.h code
// (64-78, which no intro status is) for its own failures.
TEST(IntrotoolRecordStatus, IsSixtyNineWhenTheVideoNeedsAnFfmpegThatIsNotThere) {
  TempFolder folder;
  WriteBytes(folder.path() / "program", SyntheticProgramFile());
  // env replaces PATH for introtool alone, with a folder that holds just the program file, so no
  // ffmpeg can be found there. The shell and timeout still use the normal PATH, and introtool is
  // started by its path, without a search.
  const ToolResult run = RunTool("/usr/bin/env",
                                 {"PATH=" + folder.path().string(), kIntrotoolPath, "record", "program", "-o",
                                  "out", "--video", "v.mp4"},
                                 folder.path());
  EXPECT_EQ(run.exit_code, 69);  // EX_UNAVAILABLE
  EXPECT_TRUE(run.stderr_text.starts_with("introtool: --video needs the ffmpeg command")) << run.stderr_text;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "v.mp4"));
  // With neither the video nor the timeline present, the missing ffmpeg must have been noticed
  // before any recording was written.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "out" / "timeline.jsonl"));
}

}  // namespace
