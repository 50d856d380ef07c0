// introtool's habits as a Unix tool: --help and --version on standard output with exit 0, each
// command's own --help, and every bad command line refused with one usage line on standard error and
// exit 2, nothing on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace {

const std::vector<std::string> kCommands = {"init", "pack", "inspect", "verify", "texts", "record"};

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(IntrotoolCommandLine, HelpListsEveryCommandAndExits0) {
  for (const char* help : {"--help", "-h"}) {
    const ToolResult run = RunTool(kIntrotoolPath, {help});
    EXPECT_EQ(run.exit_code, 0) << help;
    EXPECT_TRUE(run.stdout_text.starts_with("usage: introtool COMMAND")) << run.stdout_text;
    for (const std::string& command : kCommands) {
      EXPECT_NE(run.stdout_text.find("\n  " + command + " "), std::string::npos) << command;
    }
    EXPECT_EQ(run.stderr_text, "");
  }
}

TEST(IntrotoolCommandLine, VersionIsOneLineWithTheProjectVersion) {
  const ToolResult run = RunTool(kIntrotoolPath, {"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(std::regex_match(run.stdout_text, std::regex("introtool [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << run.stdout_text;
}

TEST(IntrotoolCommandLine, EachCommandHasItsOwnHelpWithItsUsageAndOptions) {
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    // --help wins wherever it stands, even among arguments that would be refused.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"}, {command, "--no-such-option", "-h"}}) {
      const ToolResult run = RunTool(kIntrotoolPath, args);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_TRUE(run.stdout_text.starts_with("usage: introtool " + command + " ")) << run.stdout_text;
      EXPECT_NE(run.stdout_text.find("\noptions:\n"), std::string::npos);
      EXPECT_NE(run.stdout_text.find("\nexit status: "), std::string::npos);
      EXPECT_EQ(run.stderr_text, "");
    }
  }
}

struct BadLine {
  const char* name;
  std::vector<std::string> args;
  const char* prefix;  // how the one line on standard error starts
};

class IntrotoolBadCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(IntrotoolBadCommandLine, IsOneUsageLineOnStandardErrorAndExit2) {
  const ToolResult run = RunTool(kIntrotoolPath, GetParam().args);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.stdout_text, "");
  EXPECT_TRUE(run.stderr_text.starts_with(GetParam().prefix)) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("usage: introtool"), std::string::npos) << run.stderr_text;
  EXPECT_EQ(Lines(run.stderr_text), 1u) << run.stderr_text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntrotoolBadCommandLine,
    ::testing::Values(
        BadLine{"NoCommand", {}, "introtool: "},
        BadLine{"UnknownCommand", {"frobnicate"}, "introtool: unknown command frobnicate"},
        BadLine{"UnknownTopOption", {"--frob"}, "introtool: unknown option --frob"},
        BadLine{"TheStandInPicturesAreNoCommand", {"testart", "--out", "x"}, "introtool: unknown command"},
        BadLine{"PackUnknownOption", {"pack", "--bogus"}, "introtool pack: unknown option --bogus"},
        BadLine{"PackWithoutItsPictures", {"pack", "--out", "x"}, "introtool pack: "},
        BadLine{"PackOptionWithoutValue", {"pack", "--exe"}, "introtool pack: --exe needs a value"},
        BadLine{"PackOptionTwice", {"pack", "--out", "a", "--out", "b"}, "introtool pack: --out given twice"},
        BadLine{"InspectWithoutFile", {"inspect"}, "introtool inspect: "},
        BadLine{"InspectTwoFiles", {"inspect", "a", "b"}, "introtool inspect: unexpected operand b"},
        BadLine{"InspectFlagWithValue", {"inspect", "a", "--render"}, "introtool inspect: --render needs"},
        BadLine{"VerifyWithoutFile", {"verify"}, "introtool verify: "},
        BadLine{"VerifyThreeOperands", {"verify", "a", "b", "c"}, "introtool verify: unexpected operand c"},
        BadLine{"RecordWithoutOut", {"record", "x"}, "introtool record: --out DIR is required"},
        BadLine{"RecordSnapshotsWithAValue",
                {"record", "x", "--out", "y", "--snapshots=yes"},
                "introtool record: --snapshots takes no value"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
