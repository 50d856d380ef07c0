// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up for the screen tests: a synthetic program file whose release check passes or fails,
// and readings of a headless run's timeline.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "intro/run_intro.h"
#include "platform/display.h"
#include "platform/files.h"
#include "support/memory_files.h"
#include "support/program_file.h"

enum class Verdict { kPassed, kAltered };

inline constexpr std::string_view kReleaseFileName = "QVNFO.TXT";

// Mounts a program file listing one release file. kPassed mounts that file with the matching checksum;
// kAltered leaves it missing, so the check fails at its open.
inline ProgramFileParts MountRelease(Verdict verdict) {
  ProgramFileParts parts;
  parts.pictures = MakeSlotPictures(3);
  parts.release_names = {std::string(kReleaseFileName)};
  const std::vector<uint8_t> release = PatternBytes(1001, 7);
  parts.checksum = ReferenceFold({release});
  if (verdict == Verdict::kPassed) MountMemoryFile(std::string(kReleaseFileName), release);
  MountProgramFile(AssembleProgramFile(parts).bytes);
  return parts;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnmountMemoryFiles();
    ResetIntroState();
  }
  void TearDown() override {
    UnmountMemoryFiles();
    ResetIntroState();
  }
};

// The pauses of a run in order, in ms.
inline std::vector<int64_t> PausesOf(const std::vector<TimelineEvent>& timeline) {
  std::vector<int64_t> pauses;
  for (const TimelineEvent& e : timeline) {
    if (e.event == "pause") pauses.push_back(e.value);
  }
  return pauses;
}

inline int CountEvents(const std::vector<TimelineEvent>& timeline, std::string_view event) {
  int n = 0;
  for (const TimelineEvent& e : timeline) n += e.event == event ? 1 : 0;
  return n;
}

// The text of a text-screen row, trailing blanks removed.
inline std::string TextRow(int row) {
  std::string text;
  for (int column = 0; column < kTextColumns; ++column) {
    text += static_cast<char>(TextMemory[row * kTextColumns + column].ch);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The lines of a golden text file of tests/data/ (what the default intro shows), without their line
// breaks; empty when the file cannot be read (which fails the test that compares with it).
inline std::vector<std::string> GoldenLines(std::string_view name) {
  std::ifstream in(std::string(INTRO_SOURCE_DIR "/tests/data/") + std::string(name));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The farewell screen's lines (tests/data/farewell_lines.txt): where each starts and its text.
struct FarewellLine {
  int16_t x = 0;
  int16_t y = 0;
  std::string text;
};
inline std::vector<FarewellLine> GoldenFarewellLines() {
  std::vector<FarewellLine> lines;
  for (const std::string& line : GoldenLines("farewell_lines.txt")) {
    const size_t x_end = line.find(' ');
    const size_t y_end = line.find(' ', x_end + 1);
    if (x_end == std::string::npos || y_end == std::string::npos) continue;
    lines.push_back(FarewellLine{static_cast<int16_t>(std::stoi(line.substr(0, x_end))),
                                 static_cast<int16_t>(std::stoi(line.substr(x_end + 1, y_end - x_end - 1))),
                                 line.substr(y_end + 1)});
  }
  return lines;
}

// The non-space characters of a text, each typed in 56 pauses of 1 ms.
inline int64_t TypingMs(std::string_view text) {
  int64_t ms = 0;
  for (const char c : text) ms += c == ' ' ? 0 : 56;
  return ms;
}
