// introtool record: the whole intro run headless on the virtual clock, with its timeline, chosen frames,
// snapshots of the long pauses and the text screen at exit written into a folder.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "intro/run_intro.h"
#include "introtool/commands.h"
#include "introtool/png_writer.h"
#include "introtool/video.h"
#include "platform/display.h"
#include "platform/process.h"

namespace {

// Runs the intro once from command-line options and saves what it showed. ParseRecordArgs fills a
// RecordOptions, then RunRecordCommand creates the folders, hangs the picture and video callbacks
// on a HeadlessHost and starts RecordedProgram through it. The callbacks work during the run; the
// timeline and the text screen are written after it, and the video is finished last. The order
// matters: callbacks, program path and heap limit must be in place before RunHeadless is called.
constexpr const char* kUsage =
    "usage: introtool record PROGRAM_FILE --out DIR [--key-at-frame N | --key-at-ms T] [--key K] "
    "[--frames A-B] [--snapshots] [--heap-limit BYTES] [--video FILE]";

struct RecordOptions {
  std::string program_file;
  std::filesystem::path out_dir;
  KeyScript keys;  // default: a space, pending after frame 700
  bool key_trigger_given = false;
  // 0 can stand for "no frames" because ParseFrameRange refuses a range that starts below 1.
  uint32_t first_frame = 0;  // frames first_frame..last_frame are written; none when 0
  uint32_t last_frame = 0;
  bool snapshots = false;
  // Optional rather than 0 for "none", so that `--heap-limit 0` is still passed on as a limit.
  std::optional<size_t> heap_limit_bytes;
  std::string video_file;  // what the monitor shows, through ffmpeg; none when empty
};

// Accepts the text only when all of it is one number in the type's range: "12x", "+5", " 5" and an
// empty text are refused, and so is a minus sign for an unsigned type. `value` may have changed
// even when the result is false.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty();
}

// Milliseconds to nanoseconds, rounded: "1.5" gives 1500000. from_chars also reads "inf" and
// "nan", hence the isfinite test, and the cap of 1e12 ms keeps the product at 1e18, within
// int64_t.
bool ParseMs(const std::string& text, int64_t& t_ns) {
  double ms = 0;
  if (!ParseNumber(text, ms) || !std::isfinite(ms) || ms < 0 || ms > 1e12) return false;
  t_ns = std::llround(ms * 1e6);
  return true;
}

// Splits at the first dash and includes both ends: "7-7" is one frame, while "5", "0-3" and "9-4"
// are refused.
bool ParseFrameRange(const std::string& text, uint32_t& first, uint32_t& last) {
  const size_t dash = text.find('-');
  return dash != std::string::npos && ParseNumber(text.substr(0, dash), first) &&
         ParseNumber(text.substr(dash + 1), last) && first >= 1 && first <= last;
}

// Fills options from the arguments; on a bad argument returns what is wrong with it.
std::optional<std::string> ParseRecordArgs(const std::vector<std::string>& args, RecordOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    // Bound before value() moves `i` on, so it still names the option when the key branch compares
    // it again after taking the time.
    const std::string& arg = args[i];
    // The value of an option that takes one; nullptr when it is missing.
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (arg == "--out") {
      const std::string* dir = value();
      if (dir == nullptr || dir->empty()) return "--out needs a folder";
      options.out_dir = *dir;
    } else if (arg == "--key-at-frame" || arg == "--key-at-ms") {
      // The two triggers exclude each other, and a repeat of either is refused too instead of the
      // last one winning.
      if (options.key_trigger_given) return "give one of --key-at-frame and --key-at-ms, once";
      options.key_trigger_given = true;
      const std::string* when = value();
      if (arg == "--key-at-frame") {
        options.keys.trigger = KeyScript::Trigger::kAfterFrame;
        if (when == nullptr || !ParseNumber(*when, options.keys.after_frame))
          return "--key-at-frame needs a frame number";
      } else {
        options.keys.trigger = KeyScript::Trigger::kAtMs;
        if (when == nullptr || !ParseMs(*when, options.keys.at_ns)) return "--key-at-ms needs a time in ms";
      }
    } else if (arg == "--key") {
      const std::string* key = value();
      if (key != nullptr && *key == "break") {
        options.keys.is_break = true;
      } else if (key != nullptr && key->size() == 1) {
        // Clears what an earlier `--key break` set, so the last --key counts. The size is in
        // bytes: a character that takes several in UTF-8 is refused.
        options.keys.is_break = false;
        options.keys.ch = static_cast<uint8_t>((*key)[0]);
      } else {
        return "--key needs one character or 'break'";
      }
    } else if (arg == "--frames") {
      const std::string* range = value();
      if (range == nullptr || !ParseFrameRange(*range, options.first_frame, options.last_frame)) {
        return "--frames needs a range A-B of frames, 1 <= A <= B";
      }
    } else if (arg == "--snapshots") {
      options.snapshots = true;
    } else if (arg == "--heap-limit") {
      const std::string* bytes = value();
      size_t limit = 0;
      if (bytes == nullptr || !ParseNumber(*bytes, limit)) return "--heap-limit needs a number of bytes";
      options.heap_limit_bytes = limit;
    } else if (arg == "--video") {
      const std::string* file = value();
      if (file == nullptr || file->empty()) return "--video needs a file name";
      options.video_file = *file;
    } else if (arg.starts_with("--")) {
      // Reached only by names no branch above knows. An argument with a single dash, such as "-x",
      // is not caught here and counts as the program file.
      return "unknown option " + arg;
    } else if (options.program_file.empty()) {
      options.program_file = arg;
    } else {
      return "more than one program file";
    }
  }
  // Checked after the loop because the program file and --out may come in either order.
  if (options.program_file.empty()) return "no program file";
  if (options.out_dir.empty()) return "no --out folder";
  return std::nullopt;
}

// The text screen as lines of characters, trailing spaces stripped.
std::string TextScreenLines() {
  std::string out;
  // Every row gives one line, blank or not, so line n of the file is row n of the screen.
  for (int row = 0; row < kTextRows; ++row) {
    std::string line;
    for (int column = 0; column < kTextColumns; ++column)
      line += static_cast<char>(TextMemory[row * kTextColumns + column].ch);
    // On a row of spaces find_last_not_of returns npos, and npos + 1 wraps to 0, which empties the
    // line.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + '\n';
  }
  return out;
}

bool WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // Closed before the test, so that an error in flushing the last bytes counts as a failure as
  // well.
  file.close();
  return !file.fail();
}

// `format` needs exactly one conversion for a long long, such as %06lld, where frame 700 gives
// "frame-000700.png". Narrower numbers are widened by the parameter.
std::string NumberedName(const char* format, long long number) {
  char name[64];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

// The run reads these from a plain function (RunHeadless takes a function pointer).
std::optional<size_t> run_heap_limit;

// The limit is set inside the run, just before the intro starts; without the option SetHeapLimit
// is not called at all.
void RecordedProgram() {
  if (run_heap_limit) SetHeapLimit(*run_heap_limit);
  RunIntro();
}

}  // namespace

// Returns 2 when the run cannot be started (arguments, folders, video), 1 when an output fails
// after it, and otherwise the exit code of the run itself.
int RunRecordCommand(const std::vector<std::string>& args) {
  RecordOptions options;
  if (const auto problem = ParseRecordArgs(args, options)) {
    std::fprintf(stderr, "introtool record: %s; %s\n", problem->c_str(), kUsage);
    return 2;
  }

  const std::filesystem::path frames_dir = options.out_dir / "frames";
  const std::filesystem::path snapshots_dir = options.out_dir / "snapshots";
  std::error_code error;
  std::filesystem::create_directories(options.out_dir, error);
  // Each step is skipped after an error, since a later create_directories that succeeds would
  // clear the code and hide it. A folder that already exists is no error.
  if (!error && options.first_frame > 0) std::filesystem::create_directories(frames_dir, error);
  if (!error && options.snapshots) std::filesystem::create_directories(snapshots_dir, error);
  if (error) {
    std::fprintf(stderr, "introtool record: cannot create %s: %s\n", options.out_dir.c_str(),
                 error.message().c_str());
    return 2;
  }

  HeadlessHost host(options.keys);
  std::vector<std::string> unwritten;  // outputs that could not be written
  const auto write_screen = [&](const std::filesystem::path& path) {
    if (!WriteIndexedPng(path, kScreenWidth, kScreenHeight, ScreenMemory, CurrentPalette()))
      unwritten.push_back(path);
  };
  if (options.first_frame > 0) {
    host.on_present = [&](uint32_t frame) {
      if (frame >= options.first_frame && frame <= options.last_frame) {
        write_screen(frames_dir / NumberedName("frame-%06lld.png", frame));
      }
    };
  }
  if (options.snapshots) {
    host.on_long_pause = [&](uint16_t) {
      // Named by the host's clock in whole milliseconds: 2345678901 ns gives "pause-00002345.png".
      write_screen(snapshots_dir / NumberedName("pause-%08lld.png", host.NowNs() / 1'000'000));
    };
  }

  // Declared outside the branch because the refresh callback holds a reference to it and uses it
  // throughout the run.
  std::unique_ptr<VideoRecorder> video;
  if (!options.video_file.empty()) {
    std::string problem;
    video = VideoRecorder::Start(options.video_file, problem);
    if (video == nullptr) {
      std::fprintf(stderr, "introtool record: %s\n", problem.c_str());
      return 2;
    }
    host.on_refresh = [&video](int64_t refresh_index) { video->AddRefresh(refresh_index); };
  }

  ResetIntroState();
  // Made absolute from the current folder, with "." and ".." folded by text alone: "a/../b" run in
  // /work becomes /work/b, and links are not resolved.
  SetProgramPath(std::filesystem::absolute(options.program_file).lexically_normal().string());
  run_heap_limit = options.heap_limit_bytes;
  const int exit_code = RunHeadless(host, RecordedProgram);

  // The exit code is not looked at first, so a run that ends with an error still leaves its
  // timeline and text screen.
  if (!WriteTextFile(options.out_dir / "timeline.jsonl", host.TimelineJsonLines())) {
    unwritten.push_back(options.out_dir / "timeline.jsonl");
  }
  if (!WriteTextFile(options.out_dir / "text-screen.txt", TextScreenLines())) {
    unwritten.push_back(options.out_dir / "text-screen.txt");
  }
  if (video != nullptr) {
    std::string problem;
    // Comes after the text files, which are therefore attempted even when the video fails.
    if (!video->Finish(problem)) {
      std::fprintf(stderr, "introtool record: could not write the video %s: %s\n", options.video_file.c_str(),
                   problem.c_str());
      return 1;
    }
  }
  if (!unwritten.empty()) {
    // Names the first output and counts the rest: three failures read "(and 2 more)", a single one
    // "(and 0 more)".
    std::fprintf(stderr, "introtool record: could not write %s (and %zu more)\n", unwritten.front().c_str(),
                 unwritten.size() - 1);
    return 1;
  }
  return exit_code;
}
