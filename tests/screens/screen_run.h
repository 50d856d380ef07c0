// Shared set-up for the screen tests: a synthetic program file whose release check passes or fails,
// and readings of a headless run's timeline.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

// The non-space characters of a text, each typed in 56 pauses of 1 ms.
inline int64_t TypingMs(std::string_view text) {
  int64_t ms = 0;
  for (const char c : text) ms += c == ' ' ? 0 : 56;
  return ms;
}
