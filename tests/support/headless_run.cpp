// SPDX-License-Identifier: GPL-3.0-or-later
// Headless runs of the intro and their timelines; see headless_run.h.
#include "support/headless_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "intro/run_intro.h"
#include "support/program_file.h"

namespace {

// The value after "key": in a flat JSON object line, or nullopt; strings are unescaped.
std::optional<std::string> Field(const std::string& line, const std::string& key, bool is_string) {
  // The marker carries the closing quote, the colon and exactly one space, so it matches only that
  // spacing. A quote escaped inside a text value cannot complete it, because the backslash comes
  // before the quote.
  const std::string marker = "\"" + key + "\": ";
  const size_t at = line.find(marker);
  if (at == std::string::npos) return std::nullopt;
  size_t i = at + marker.size();
  std::string value;
  // Numbers are returned as raw text up to the next comma or brace, so `"ms": 56, ` yields "56";
  // converting them is left to the caller.
  if (!is_string) {
    while (i < line.size() && line[i] != ',' && line[i] != '}') value += line[i++];
    return value;
  }
  if (i >= line.size() || line[i] != '"') throw std::runtime_error("timeline: string expected in " + line);
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      value += line[i];
    } else if (line[i + 1] == 'u') {
      // The character, as UTF-8 (the timeline writes characters past U+007F as themselves).
      const auto c = static_cast<char32_t>(std::stoi(line.substr(i + 2, 4), nullptr, 16));
      if (c < 0x80) {
        value += static_cast<char>(c);
      } else if (c < 0x800) {
        // Two bytes: the top five bits, then the low six. U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 |
        // 0x29 = 0xA9.
        value += static_cast<char>(0xC0 | c >> 6);
        value += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        // Three bytes, split 4, 6 and 6 bits: U+2588 becomes E2 96 88.
        value += static_cast<char>(0xE0 | c >> 12);
        value += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        value += static_cast<char>(0x80 | (c & 0x3F));
      }
      // Skips the u and its four digits; the loop's own ++i then moves past the last digit.
      i += 5;
    } else {
      value += line[++i];
    }
  }
  return value;
}

// Inside single quotes the shell leaves everything but the quote itself alone, so each quote
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// Blank lines are skipped. A line that is not in braces, or that lacks t_ms or event, throws, so a
// malformed timeline fails the test instead of being read in part.
std::vector<TimelineLine> ParseTimeline(const std::string& json_lines) {
  std::vector<TimelineLine> timeline;
  std::istringstream in(json_lines);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.front() != '{' || line.back() != '}')
      throw std::runtime_error("timeline: not an object: " + line);
    TimelineLine entry;
    const auto t = Field(line, "t_ms", false);
    const auto event = Field(line, "event", true);
    if (!t || !event) throw std::runtime_error("timeline: t_ms or event missing: " + line);
    entry.t_ms = std::stod(*t);
    entry.event = *event;
    // The different number fields share one value; if a line had several of them, the one latest
    // in this list would win.
    for (const char* name : {"mode", "count", "ms", "frame", "code", "row"}) {
      if (const auto v = Field(line, name, false)) entry.value = std::stoll(*v);
    }
    if (const auto text = Field(line, "text", true)) entry.text = *text;
    timeline.push_back(std::move(entry));
  }
  return timeline;
}

std::vector<TimelineLine> TimelineOf(const HeadlessHost& host) {
  return ParseTimeline(host.TimelineJsonLines());
}

// Greedy search: each pattern takes the earliest match after the previous one, and other events
// may lie between. Patterns pause, pause against pause, mode, pause give {0, 2}. No patterns give
// an empty list, not nullopt.
std::optional<std::vector<size_t>> FindInOrder(const std::vector<TimelineLine>& timeline,
                                               const std::vector<EventPattern>& patterns) {
  std::vector<size_t> found;
  size_t next = 0;
  for (const EventPattern& pattern : patterns) {
    while (next < timeline.size() && !(timeline[next].event == pattern.event &&
                                       (!pattern.value || timeline[next].value == pattern.value))) {
      ++next;
    }
    if (next == timeline.size()) return std::nullopt;
    // Stepping past the match keeps one line from satisfying two patterns.
    found.push_back(next++);
  }
  return found;
}

std::vector<TimelineLine> EventsNamed(const std::vector<TimelineLine>& timeline, const std::string& event) {
  std::vector<TimelineLine> out;
  for (const TimelineLine& line : timeline) {
    if (line.event == event) out.push_back(line);
  }
  return out;
}

TempFolder::TempFolder() {
  std::random_device random;
  // Two random draws make a clash between test processes unlikely; create_directories would accept
  // an existing folder without complaint.
  path_ = std::filesystem::temp_directory_path() /
          ("intro-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload reports failure instead of throwing, which in a destructor would
  // terminate the process.
  std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here, since writing to an unopened stream leaves it failed.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as empty, without an error.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<uint8_t> SyntheticProgramFile() {
  ProgramFileParts parts;
  parts.pictures = MakeSlotPictures(1);
  return AssembleProgramFile(parts).bytes;
}

int RunIntroHeadless(HeadlessHost& host) {
  // The intro's state outlives a run, so it is reset first to let several runs in one process
  // start alike.
  ResetIntroState();
  return RunHeadless(host, [] { RunIntro(); });
}

// The shell changes to work_dir before it opens the redirections, while the results are read from
// the test's own directory. Pass out_dir as an absolute path, with its parent already present; a
// relative introtool path is resolved from work_dir.
RecordResult RunRecord(const std::string& introtool, const std::filesystem::path& work_dir,
                       const std::vector<std::string>& args, const std::filesystem::path& out_dir) {
  // The captured output goes beside out_dir, not in it, so out_dir need not exist before the tool
  // runs.
  const std::filesystem::path stdout_path = out_dir.parent_path() / (out_dir.filename().string() + ".stdout");
  const std::filesystem::path stderr_path = out_dir.parent_path() / (out_dir.filename().string() + ".stderr");
  std::string command = "cd " + ShellQuote(work_dir.string()) + " && " + ShellQuote(introtool) + " record";
  for (const std::string& arg : args) command.append(" ").append(ShellQuote(arg));
  command += " >" + ShellQuote(stdout_path.string()) + " 2>" + ShellQuote(stderr_path.string());
  const int status = std::system(command.c_str());
  RecordResult result;
  // -1 means the shell did not exit normally or could not be started.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.stdout_text = ReadTextFile(stdout_path);
  result.stderr_text = ReadTextFile(stderr_path);
  if (std::filesystem::exists(out_dir / "timeline.jsonl")) {
    result.timeline = ParseTimeline(ReadTextFile(out_dir / "timeline.jsonl"));
  }
  // Stays empty if the run left no text screen.
  result.text_screen = ReadTextFile(out_dir / "text-screen.txt");
  return result;
}
