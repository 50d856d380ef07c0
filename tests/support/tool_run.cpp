// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Runs a program through the shell with both outputs sent to files in the temporary folder, then
// reads the files back and deletes them. Each path and argument is quoted before it joins the
// command line.
std::string ReadAllText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string ShellWord(const std::string& text) {
  std::string out = "'";
  // A quote inside the text closes the word, adds an escaped quote and opens the word again, so
  // a'b becomes 'a'\''b'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& work_dir, int time_limit_s) {
  // The process id keeps the output files of parallel test processes apart, the counter those of
  // runs within one process.
  static std::atomic<int> runs{0};
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("tool-run-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
  std::string command = "cd " + ShellWord(work_dir.string()) + " && timeout " + std::to_string(time_limit_s) +
                        " " + ShellWord(program);
  for (const std::string& arg : args) command.append(" ").append(ShellWord(arg));
  command += " </dev/null >" + ShellWord(base.string() + ".out") + " 2>" + ShellWord(base.string() + ".err");
  const int status = std::system(command.c_str());
  ToolResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.stdout_text = ReadAllText(base.string() + ".out");
  result.stderr_text = ReadAllText(base.string() + ".err");
  std::filesystem::remove(base.string() + ".out");
  std::filesystem::remove(base.string() + ".err");
  return result;
}
