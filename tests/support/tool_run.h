// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of the built tools with arguments, their exit status and both outputs collected: a tool that
// blocks is ended after a time limit (exit status 124), so that it fails its test instead of hanging it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The built introtool (test binaries get INTRO_BINARY_DIR from CMake).
#ifdef INTRO_BINARY_DIR
inline const std::string kIntrotoolPath = INTRO_BINARY_DIR "/tools/introtool";
#endif

struct ToolResult {
  int exit_code = -1;  // 124 when the time limit ended it, -1 when a signal did
  std::string stdout_text;
  std::string stderr_text;
};

// Runs `program args...` in work_dir with standard input from /dev/null.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& work_dir = std::filesystem::temp_directory_path(),
                   int time_limit_s = 60);

std::string ShellWord(const std::string& text);
