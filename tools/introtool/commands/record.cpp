// SPDX-License-Identifier: GPL-3.0-or-later
// introtool record: the whole intro run headless on the virtual clock, with its timeline, chosen frames,
// snapshots of the long pauses, the text screen at exit and optionally a video written into a folder.
// The first output that cannot be written ends the run: one line names it with the reason, and the
// exit status is one of sysexits.h's (64-78), which no run of the intro gives.
#include <fcntl.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "intro/run_intro.h"
#include "introtool/commands/command.h"
#include "introtool/output_file.h"
#include "introtool/png_writer.h"
#include "introtool/video.h"
#include "platform/code_page_437.h"
#include "platform/display.h"
#include "platform/process.h"

namespace {

// Key times past a day of intro time are refused: a run that long is never what was meant, and its
// timeline would fill a disk.
constexpr double kMaxKeyMs = 86'400'000;
// A day is 86400 s, and 86400 x 70.086 = 6055430.4, rounded down here. The help and the error text
// in TakeOptions spell the number out, so a change here has to be made there too.
constexpr uint32_t kMaxKeyFrame = 6'055'430;  // a day at 70.086 frames per second

const CommandSyntax kSyntax = {
    "introtool record",
    "PROGRAM_FILE --out DIR [--key-at-frame N | --key-at-ms T] [--key K] [--frames A-B] [--snapshots] "
    "[--heap-limit BYTES] [--video FILE [--size WxH] [--fps RATE]] [--snapshots-scaled]",
    "Runs the intro in PROGRAM_FILE headless, on a virtual clock that moves only when the intro waits,\n"
    "with the release files looked up in the current folder, and writes into DIR: timeline.jsonl (one\n"
    "JSON object a line for every mode set, palette upload, pause, presented frame, key and text,\n"
    "written as the run goes) and text-screen.txt (the text screen at exit, 25 lines in UTF-8). The\n"
    "key that ends the animation is a space, pending after frame 700, unless --key-at-frame or\n"
    "--key-at-ms says otherwise. When the run completes, the exit status is the intro's own (0, 255\n"
    "after the break keystroke, or a run-time error number).\n"
    "\n"
    "--video draws what the monitor shows as a window of --size would (the picture at 4:3, square\n"
    "pixels) and takes, at each instant of --fps, the picture the screen shows then.\n"
    "\n"
    "Every output goes to a new file beside its name and is put in place once written whole, so a run\n"
    "that fails leaves each path as it was; the video only when the run ends without a run-time error.\n"
    "A device or FIFO (/dev/null, a pipe) is written as it stands.",
    {
        {"--out", "DIR", "the folder to write into (made when missing)", true},
        {"--key-at-frame", "N",
         "the key is pending right after frame N is presented (0: before the first; at most 6055430)"},
        {"--key-at-ms", "T", "the key is pending from T ms of virtual time on (at most 86400000, a day)"},
        {"--key", "K", "the key: one character, or 'break' for the break keystroke (default: a space)"},
        {"--frames", "A-B", "also write frames A to B (1 <= A <= B) as DIR/frames/frame-NNNNNN.png"},
        {"--snapshots", nullptr,
         "also write the screen at every pause of 1 s or more in graphics mode as "
         "DIR/snapshots/pause-MS.png"},
        {"--heap-limit", "BYTES", "give the intro a heap of BYTES bytes only"},
        {"--video", "FILE",
         "also write what the monitor shows as a video through ffmpeg (H.264 for .mp4, .mov, .mkv; raw "
         "pixels for .rgb); progress on a terminal"},
        {"--size", "WxH", "the video's size, even numbers (default 1280x960: 4:3, square pixels)"},
        {"--fps", "RATE",
         "the video's frame rate: 70.086 (the default, every refresh), 60, 50, 29.97 or N/D"},
        {"--snapshots-scaled", nullptr,
         "write --snapshots and --frames as the monitor shows them at --size (24-bit), not 320x200"},
    },
    "PROGRAM_FILE  the packed intro",
    1,
    1,
    "the intro's exit status when the run completes; otherwise one line on standard error and\n"
    "64 a bad command line, 69 ffmpeg is missing, 71 ffmpeg cannot be started, 73 an output cannot be\n"
    "created, 74 an output cannot be written. A PROGRAM_FILE that cannot be opened is the intro's own\n"
    "affair: its run-time error 2 (missing) or 5 (not a file), as the intro gives them",
    EX_USAGE,
};

// A first_frame of 0 can stand for no frames because ParseFrameRange refuses a range that starts
// below 1. The width and height in video also set the size of scaled pictures, even when no video
// is asked for.
struct RecordOptions {
  std::string program_file;
  std::filesystem::path out_dir;
  KeyScript keys;            // default: a space, pending after frame 700
  uint32_t first_frame = 0;  // frames first_frame..last_frame are written; none when 0
  uint32_t last_frame = 0;
  bool snapshots = false;
  std::optional<size_t> heap_limit_bytes;
  std::string video_file;  // what the monitor shows, through ffmpeg; none when empty
  VideoFormat video;
  bool scaled_pictures = false;  // frames and snapshots at video.width x video.height
  bool verbose = false;
};

// Takes the text only as a whole: "700" gives 700, while "700x", " 700", "+700" and a number too
// large for the type are refused. An unsigned type refuses a minus sign too. On false, value may
// already have changed ("700x" leaves 700 in it), so it must not be used then.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty();
}

bool ParseMs(const std::string& text, int64_t& t_ns) {
  double ms = 0;
  if (!ParseNumber(text, ms) || !std::isfinite(ms) || ms < 0 || ms > kMaxKeyMs) return false;
  t_ns = std::llround(ms * 1e6);
  return true;
}

// "10-20" is cut at its first dash into 10 and 20. "-5" and "5-" leave an empty half and "1-2-3"
// leaves "2-3" as the second, which ParseNumber refuses. The dash has to be tested first, since
// npos + 1 wraps to 0.
bool ParseFrameRange(const std::string& text, uint32_t& first, uint32_t& last) {
  const size_t dash = text.find('-');
  return dash != std::string::npos && ParseNumber(text.substr(0, dash), first) &&
         ParseNumber(text.substr(dash + 1), last) && first >= 1 && first <= last;
}

// Fills options from the parsed arguments; on a bad value returns what is wrong with it.
std::optional<std::string> TakeOptions(const ParsedArguments& arguments, RecordOptions& options) {
  options.program_file = arguments.Operands()[0];
  options.out_dir = *arguments.Value("--out");
  if (options.out_dir.empty()) return "--out needs a folder";
  const std::string* at_frame = arguments.Value("--key-at-frame");
  const std::string* at_ms = arguments.Value("--key-at-ms");
  if (at_frame != nullptr && at_ms != nullptr) return "give one of --key-at-frame and --key-at-ms";
  if (at_frame != nullptr) {
    options.keys.trigger = KeyScript::Trigger::kAfterFrame;
    if (!ParseNumber(*at_frame, options.keys.after_frame) || options.keys.after_frame > kMaxKeyFrame)
      return "--key-at-frame needs a frame number from 0 to 6055430 (a day)";
  }
  if (at_ms != nullptr) {
    options.keys.trigger = KeyScript::Trigger::kAtMs;
    if (!ParseMs(*at_ms, options.keys.at_ns)) return "--key-at-ms needs a time from 0 to 86400000 ms (a day)";
  }
  if (const std::string* key = arguments.Value("--key")) {
    if (*key == "break") {
      options.keys.is_break = true;
    } else if (key->size() == 1) {
      // The size counts bytes, so a character that UTF-8 writes in two or more does not get here.
      // The cast keeps a byte of 128 or more from turning negative where char is signed.
      options.keys.ch = static_cast<uint8_t>((*key)[0]);
    } else {
      return "--key needs one character or 'break'";
    }
  }
  if (const std::string* range = arguments.Value("--frames")) {
    if (!ParseFrameRange(*range, options.first_frame, options.last_frame)) {
      return "--frames needs a range A-B of frames, 1 <= A <= B";
    }
  }
  options.snapshots = arguments.Has("--snapshots");
  if (const std::string* bytes = arguments.Value("--heap-limit")) {
    size_t limit = 0;
    if (!ParseNumber(*bytes, limit)) return "--heap-limit needs a number of bytes";
    options.heap_limit_bytes = limit;
  }
  if (const std::string* file = arguments.Value("--video")) {
    if (file->empty()) return "--video needs a file name";
    options.video_file = *file;
  }
  if (const std::string* size = arguments.Value("--size")) {
    if (auto problem = ParseVideoSize(*size, options.video.width, options.video.height)) return problem;
  }
  if (const std::string* rate = arguments.Value("--fps")) {
    if (options.video_file.empty()) return "--fps is the rate of --video, which is not given";
    if (auto problem = ParseFrameRate(*rate, options.video.rate_num, options.video.rate_den)) return problem;
  }
  // A size that neither the recorder nor the scaled branch of write_screen would read is refused
  // rather than silently ignored.
  if (arguments.Has("--size") && options.video_file.empty() && !arguments.Has("--snapshots-scaled"))
    return "--size is the size of --video or --snapshots-scaled, neither of which is given";
  options.scaled_pictures = arguments.Has("--snapshots-scaled");
  options.verbose = arguments.Verbose();
  return std::nullopt;
}

// "" when written, otherwise the operating system's reason.
std::string WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::strerror(errno);
  // fwrite may only fill the buffer, so the flush is what brings out an error such as a full disk.
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  // fclose can change errno, so the reason for a failed write is kept first. fclose stands first
  // in the condition below so that the file is closed in either case; its own errno counts only
  // when the write had succeeded.
  const int saved = errno;
  if (std::fclose(file) != 0 || !written) return std::strerror(written ? errno : saved);
  return {};
}

// The format must hold exactly one %lld. With "frame-%06lld.png", 42 gives frame-000042.png, and a
// number past the width makes the name longer instead of losing digits: 1234567 gives
// frame-1234567.png.
std::string NumberedName(const char* format, long long number) {
  char name[64];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

// Creates a folder of the output; "" or one line naming it and the reason.
std::string MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // The return value is false for a folder that was already there too, so only error tells a
  // failure.
  std::filesystem::create_directories(folder, error);
  if (!error && !std::filesystem::is_directory(folder, error))
    return folder.string() + ": cannot be created: it is not a folder";
  if (error) return folder.string() + ": cannot be created: " + error.message();
  return {};
}

// Thrown from the run's hooks when an output cannot be written: the run ends there.
struct OutputFailed {
  // Empty when the video recorder failed: RunRecord then takes the reason from
  // VideoRecorder::Finish.
  std::string line;
  int status = EX_IOERR;
};

// The run reads these from a plain function (RunHeadless takes a function pointer).
std::optional<size_t> run_heap_limit;

// run_heap_limit has to be assigned before each RunHeadless, also when there is no limit, so that
// no value stays from an earlier run. The limit is set before RunIntro starts.
void RecordedProgram() {
  if (run_heap_limit) SetHeapLimit(*run_heap_limit);
  RunIntro();
}

// The refreshes a run with these options passes, from a run that writes nothing (its standard output
// set aside): the number of video frames the real run will make.
int64_t CountRefreshes(const RecordOptions& options) {
  // The host gets the same keys, and below the same program path and heap limit, as the recorded
  // run. A new option that changes how long the intro runs has to be applied here too, or the
  // total will not match.
  HeadlessHost dry(options.keys);
  int64_t last = 0;
  // Each refresh overwrites last, so the index of the final one remains. A run without a refresh
  // gives 0.
  dry.on_refresh = [&last](int64_t refresh_index) { last = refresh_index; };
  dry.timeline_sink = [](const TimelineEvent&) {};
  // Text still buffered for the real standard output has to leave before the descriptor is
  // redirected, or it would end in /dev/null. The flush after RunHeadless is its counterpart: it
  // sends the dry run's text to /dev/null before the descriptor is put back.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ResetIntroState();
  SetProgramPath(std::filesystem::absolute(options.program_file).lexically_normal().string());
  run_heap_limit = options.heap_limit_bytes;
  RunHeadless(dry, RecordedProgram);
  std::fflush(stdout);
  if (saved >= 0) {
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
  }
  return last;
}

// "video frame 1234 of 5678 (21 %), 0:42 left" on one terminal line, redrawn at most five times a second.
class VideoProgress {
 public:
  // The total is raised to at least 1 because Update divides by it.
  explicit VideoProgress(int64_t total) : total_(std::max<int64_t>(total, 1)), start_(Clock::now()) {}
  void Update(int64_t done) {
    const auto now = Clock::now();
    // The first call draws at once, and so does a call with done at the total, so the final count
    // is not lost to the 200 ms limit.
    if (shown_ && now - last_ < std::chrono::milliseconds(200) && done < total_) return;
    last_ = now;
    shown_ = true;
    const double elapsed_s = std::chrono::duration<double>(now - start_).count();
    // Assumes the rest goes at the average speed so far: 1000 of 5000 frames in 10 s leave 10 x
    // 4000 / 1000 = 40 s, shown as 0:40. With nothing done yet it is 0, which avoids a division by
    // zero.
    const auto left_s =
        static_cast<long long>(done > 0 ? elapsed_s * static_cast<double>(total_ - done) / done : 0);
    // The carriage return goes back to the start of the line and \x1b[K clears what a longer
    // earlier text left at its end. No newline is written, which is why End has to be called
    // before other messages.
    std::fprintf(stderr, "\rintrotool: video frame %lld of %lld (%lld %%), %lld:%02lld left\x1b[K",
                 static_cast<long long>(done), static_cast<long long>(total_),
                 static_cast<long long>(100 * done / total_), left_s / 60, left_s % 60);
    std::fflush(stderr);
  }
  // Ends the line, so that what follows starts on its own.
  void End() {
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  int64_t total_;
  Clock::time_point start_;
  // Has no meaning until shown_ is true, so Update tests shown_ first.
  Clock::time_point last_;
  bool shown_ = false;
};

int Fail(const std::string& line, int status) {
  Problem(line);
  return status;
}

// Whether the intro ended a run as it ends one (0, or 255 after the break keystroke), not with a
// run-time error.
bool RanToItsEnd(int exit_code) { return exit_code == 0 || exit_code == 255; }

int RunRecord(const ParsedArguments& arguments) {
  RecordOptions options;
  if (const auto problem = TakeOptions(arguments, options)) return UsageError(kSyntax, *problem);

  const std::filesystem::path frames_dir = options.out_dir / "frames";
  const std::filesystem::path snapshots_dir = options.out_dir / "snapshots";
  std::string problem = MakeFolder(options.out_dir);
  if (problem.empty() && options.first_frame > 0) problem = MakeFolder(frames_dir);
  if (problem.empty() && options.snapshots) problem = MakeFolder(snapshots_dir);
  if (!problem.empty()) return Fail(problem, EX_CANTCREAT);

  // Every output goes to a new file beside its name and is put in place once the run has written it
  // all: until then an earlier run's files (or whatever a link leads to) stay as they were.
  const std::filesystem::path timeline_path = options.out_dir / "timeline.jsonl";
  const std::filesystem::path text_screen_path = options.out_dir / "text-screen.txt";
  std::optional<StagedOutput> staged_timeline = StagedOutput::Make(timeline_path.string(), 0644, &problem);
  if (!staged_timeline) return Fail(timeline_path.string() + ": cannot be written: " + problem, EX_CANTCREAT);
  std::optional<StagedOutput> staged_text_screen =
      StagedOutput::Make(text_screen_path.string(), 0644, &problem);
  if (!staged_text_screen)
    return Fail(text_screen_path.string() + ": cannot be written: " + problem, EX_CANTCREAT);
  std::optional<StagedOutput> staged_video;
  if (!options.video_file.empty()) {
    staged_video = StagedOutput::Make(options.video_file, 0644, &problem);
    if (!staged_video) return Fail(options.video_file + ": cannot be written: " + problem, EX_CANTCREAT);
  }

  HeadlessHost host(options.keys);
  // The timeline goes to its file as the run makes it.
  std::unique_ptr<FILE, int (*)(FILE*)> timeline(std::fopen(staged_timeline->WritePath().c_str(), "wb"),
                                                 std::fclose);
  if (timeline == nullptr)
    return Fail(timeline_path.string() + ": cannot be written: " + std::strerror(errno), EX_CANTCREAT);
  host.timeline_sink = [&](const TimelineEvent& event) {
    const std::string line = HeadlessHost::TimelineJsonLine(event);
    if (std::fwrite(line.data(), 1, line.size(), timeline.get()) != line.size()) {
      throw OutputFailed{timeline_path.string() + ": cannot be written: " + std::strerror(errno)};
    }
  };
  const auto write_screen = [&](const std::filesystem::path& path) {
    std::string why;
    if (options.scaled_pictures) {
      MonitorState state;
      CaptureMonitorState(state);
      const std::vector<uint32_t> picture =
          PaintMonitorPicture(state, options.video.width, options.video.height);
      why = WriteRgbPng(path, options.video.width, options.video.height, picture.data());
    } else {
      why = WriteIndexedPng(path, kScreenWidth, kScreenHeight, ScreenMemory, CurrentPalette());
    }
    if (!why.empty()) throw OutputFailed{path.string() + ": cannot be written: " + why};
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
      write_screen(snapshots_dir / NumberedName("pause-%08lld.png", host.NowNs() / 1'000'000));
    };
  }

  std::unique_ptr<VideoRecorder> video;
  std::unique_ptr<VideoProgress> progress;
  if (staged_video) {
    video = VideoRecorder::Start(options.video_file, staged_video->WritePath(), options.video, problem);
    if (video == nullptr)
      return Fail(problem, problem.find("not installed") != std::string::npos ? EX_UNAVAILABLE : EX_OSERR);
    if (options.verbose) {
      std::string command = "ffmpeg";
      for (const std::string& arg : FfmpegArguments(options.video_file, options.video)) command += " " + arg;
      std::fprintf(stderr, "introtool: %dx%d at %lld/%lld frames per second: %s\n", options.video.width,
                   options.video.height, static_cast<long long>(options.video.rate_num),
                   static_cast<long long>(options.video.rate_den), command.c_str());
    }
    // Progress only where someone watches: on a terminal.
    if (::isatty(STDERR_FILENO)) progress = std::make_unique<VideoProgress>(CountRefreshes(options));
    host.on_refresh = [&video, &progress](int64_t refresh_index) {
      if (!video->AddRefresh(refresh_index)) throw OutputFailed{};
      if (progress) progress->Update(video->Frames());
    };
  }

  ResetIntroState();
  SetProgramPath(std::filesystem::absolute(options.program_file).lexically_normal().string());
  run_heap_limit = options.heap_limit_bytes;
  int exit_code = 0;
  int failure = EX_IOERR;
  try {
    exit_code = RunHeadless(host, RecordedProgram);
  } catch (const OutputFailed& failed) {
    problem = failed.line;
    failure = failed.status;
  }
  if (progress) progress->End();
  if (video != nullptr) {
    std::string why;
    if (!video->Finish(why) && problem.empty()) problem = why;
  }
  if (problem.empty()) {
    const bool flushed = std::fflush(timeline.get()) == 0;
    const int saved = errno;
    if (std::fclose(timeline.release()) != 0 || !flushed) {
      problem = timeline_path.string() + ": cannot be written: " + std::strerror(flushed ? errno : saved);
    }
  }
  if (problem.empty()) {
    // In UTF-8, like the copy on standard output.
    if (const std::string why =
            WriteTextFile(staged_text_screen->WritePath(), Cp437ToUtf8(TextScreenLines()));
        !why.empty()) {
      problem = text_screen_path.string() + ": cannot be written: " + why;
    }
  }
  // The timeline and the text screen show how the run ended, a run-time error too; they are put in
  // place one after the other, and only once both were written whole.
  for (auto [staged, path] :
       {std::pair{&staged_timeline, &timeline_path}, {&staged_text_screen, &text_screen_path}}) {
    if (!problem.empty()) break;
    if (const std::string why = (*staged)->Keep(); !why.empty())
      problem = path->string() + ": cannot be put in place: " + why;
  }
  if (!problem.empty()) {
    // The run did not end as the intro ends it: no output of half a run is put in place.
    timeline.reset();
    return Fail(problem, failure);
  }
  if (video != nullptr) {
    // A video of a run that ended in a run-time error is not what was asked for: whatever stands at
    // its name stays as it was (a stream, such as a pipe, has had its frames already).
    if (!RanToItsEnd(exit_code) && !staged_video->IsStream()) {
      staged_video->Drop();
      Problem(options.video_file + ": left as it was: the run ended with run-time error " +
              std::to_string(exit_code) + ", so its video is not kept");
    } else if (const std::string why = staged_video->Keep(); !why.empty()) {
      return Fail(options.video_file + ": cannot be put in place: " + why, EX_IOERR);
    } else if (options.verbose) {
      std::fprintf(stderr, "introtool: %s: %lld video frames\n", options.video_file.c_str(),
                   static_cast<long long>(video->Frames()));
    }
  }
  return exit_code;
}

}  // namespace

const Command kRecordCommand = {"record",
                                "run the intro headless and write its timeline, frames, snapshots and video",
                                kSyntax, RunRecord};
