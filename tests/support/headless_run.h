// SPDX-License-Identifier: GPL-3.0-or-later
// Running the intro headless and reading what it did: the timeline parsed back from its JSON lines,
// looking for events in order, temporary folders and program files on disk, and runs of the built
// `introtool record` with its outputs collected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"

// One line of timeline.jsonl.
struct TimelineLine {
  double t_ms = 0;
  std::string event;
  std::optional<int64_t> value;  // mode, count, ms, frame, code or row
  std::string text;              // text events
};
// Parses timeline.jsonl as HeadlessHost::TimelineJsonLines writes it; throws std::runtime_error on a
// line it cannot read.
std::vector<TimelineLine> ParseTimeline(const std::string& json_lines);
std::vector<TimelineLine> TimelineOf(const HeadlessHost& host);

// What to look for: an event, and optionally its value.
struct EventPattern {
  std::string event;
  std::optional<int64_t> value;
};
// The indexes of the first lines matching the patterns in order (other lines may come between);
// nullopt when they do not all occur in that order.
std::optional<std::vector<size_t>> FindInOrder(const std::vector<TimelineLine>& timeline,
                                               const std::vector<EventPattern>& patterns);
// The lines with this event, in order.
std::vector<TimelineLine> EventsNamed(const std::vector<TimelineLine>& timeline, const std::string& event);

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
std::string ReadTextFile(const std::filesystem::path& path);

// A whole program file (the test executable, four synthetic pictures, no release files listed) in memory.
std::vector<uint8_t> SyntheticProgramFile();

// Runs the intro in this process on a headless host with the key script, the program file at
// ProgramPath (e.g. mounted by MountProgramFile) and the intro state reset first; returns the exit code.
int RunIntroHeadless(HeadlessHost& host);

// A run of `introtool record` (INTRO_BINARY_DIR "/tools/introtool") in `work_dir` (the current folder of
// the run, where release files are looked up).
struct RecordResult {
  int exit_code = -1;
  std::string stdout_text;
  std::string stderr_text;
  std::vector<TimelineLine> timeline;  // empty when timeline.jsonl was not written
  std::string text_screen;             // text-screen.txt
};
RecordResult RunRecord(const std::string& introtool, const std::filesystem::path& work_dir,
                       const std::vector<std::string>& args, const std::filesystem::path& out_dir);
