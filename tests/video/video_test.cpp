// SPDX-License-Identifier: GPL-3.0-or-later
// record --video as a video maker uses it: the size and rate options, which refresh each output frame
// shows, the file's shape as ffprobe reads it, frames that are the screen's pictures at their instants,
// a failed run that removes only a file record made itself, with all of ffmpeg's reason on one line, and
// runs that fail or are refused leaving every path they would write as it was.
#include "introtool/video.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_run.h"
#include "support/png_reader.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

bool HaveFfmpeg() {
  return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

struct SizeCase {
  const char* text;
  bool taken;
  int width;
  int height;
};

TEST(VideoOptions, SizeIsTwoEvenNumbersWithinBounds) {
  const SizeCase cases[] = {
      {"1280x960", true, 1280, 960},    {"640x480", true, 640, 480},
      {"1920x1080", true, 1920, 1080},  {"160x120", true, 160, 120},
      {"7680x5760", true, 7680, 5760},  {"1281x960", false, 0, 0},
      {"158x120", false, 0, 0},         {"1280", false, 0, 0},
      {"1280x", false, 0, 0},           {"x960", false, 0, 0},
      {"-1280x960", false, 0, 0},       {"1280x960x2", false, 0, 0},
      {"99999999999x960", false, 0, 0}, {"7682x5760", false, 0, 0},
  };
  for (const SizeCase& c : cases) {
    int w = 0, h = 0;
    const auto problem = ParseVideoSize(c.text, w, h);
    EXPECT_EQ(!problem.has_value(), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(w, c.width) << c.text;
      EXPECT_EQ(h, c.height) << c.text;
    }
  }
}

struct RateCase {
  const char* text;
  bool taken;
  int64_t num;
  int64_t den;
};

TEST(VideoOptions, RateIsAWholeOrDecimalOrFractionalRateAndTheRefreshRateExactly) {
  const RateCase cases[] = {
      {"60", true, 60, 1},
      {"50", true, 50, 1},
      {"29.97", true, 2997, 100},
      {"30000/1001", true, 30000, 1001},
      {"70.086", true, 125875, 1796},
      {"1000", true, 1000, 1},
      {"1", true, 1, 1},
      {"0", false, 0, 0},
      {"1001", false, 0, 0},
      {"60.0001", false, 0, 0},
      {"-60", false, 0, 0},
      {"60/0", false, 0, 0},
      {"sixty", false, 0, 0},
      {"", false, 0, 0},
      {"6e1", false, 0, 0},
  };
  for (const RateCase& c : cases) {
    int64_t num = 0, den = 0;
    const auto problem = ParseFrameRate(c.text, num, den);
    EXPECT_EQ(!problem.has_value(), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(num, c.num) << c.text;
      EXPECT_EQ(den, c.den) << c.text;
    }
  }
}

// Refresh i starts at i * 14.268 ms; output frame k is at k / rate and shows the last refresh started.
TEST(VideoFrameInstants, EachOutputFrameShowsTheLastRefreshStartedAtItsInstant) {
  VideoFormat every_refresh;
  VideoFormat sixty;
  sixty.rate_num = 60;
  sixty.rate_den = 1;
  VideoFormat double_rate;
  double_rate.rate_num = 2 * kRefreshRateNum;
  for (int64_t i = 0; i < 3000; ++i) EXPECT_EQ(VideoFramesThrough(every_refresh, i), i + 1) << i;
  for (int64_t i = 0; i < 3000; ++i) EXPECT_EQ(VideoFramesThrough(double_rate, i), 2 * (i + 1)) << i;
  // 60 frames a second against 70.086 refreshes: frames 0..5 at 0, 16.7, ..., 83.3 ms show refreshes
  // 0, 1, 2, 3, 4, 5; refresh 6 (85.6 ms) shows in no frame; frame 6 (100 ms) shows refresh 7 (99.9 ms).
  const int64_t through[] = {1, 2, 3, 4, 5, 6, 6, 7, 8};
  for (int64_t i = 0; i < 9; ++i) EXPECT_EQ(VideoFramesThrough(sixty, i), through[i]) << i;
  // Over a minute of refreshes, a minute of frames: 4205 refreshes end at 59.998 s.
  EXPECT_EQ(VideoFramesThrough(sixty, 4204), 3600);
  // The instants against the exact rule in floating point, on a long stretch.
  for (int64_t i = 0; i < 100000; i += 7) {
    const double next_refresh_s = static_cast<double>(i + 1) * kRefreshRateDen / kRefreshRateNum;
    EXPECT_EQ(VideoFramesThrough(sixty, i), static_cast<int64_t>(std::ceil(next_refresh_s * 60 - 1e-9))) << i;
  }
}

// The shape as a player reads it, from ffprobe.
std::string Probe(const fs::path& video) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
      "stream=width,height,sample_aspect_ratio,display_aspect_ratio,r_frame_rate,nb_read_packets "
      "-of compact=p=0 " +
      ShellWord(video.string());
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    ::pclose(pipe);
  }
  return text;
}

class RecordVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "needs ffmpeg and ffprobe";
    program_ = folder_.path() / "program";
    WriteBytes(program_, SyntheticProgramFile());
  }
  ToolResult Record(std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "record", program_.string(), "-o", (folder_.path() / "out").string(), "--key-at-frame", "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(kIntrotoolPath, args, folder_.path(), 300);
  }
  // The 64-bit FNV-1a digest of each raw frame record writes into `fifo` (a .rgb path), read as it comes.
  std::vector<uint64_t> FrameDigests(const std::string& size, const std::string& fps, int frame_bytes) {
    const fs::path fifo = folder_.path() / ("frames-" + fps.substr(0, 2) + ".rgb");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint64_t> digests;
    std::thread reader([&] {
      const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      std::vector<uint8_t> frame(static_cast<size_t>(frame_bytes));
      size_t filled = 0;
      while (true) {
        const ssize_t n = ::read(fd, frame.data() + filled, frame.size() - filled);
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
        if (filled < frame.size()) continue;
        uint64_t h = 14695981039346656037ull;
        for (const uint8_t b : frame) h = (h ^ b) * 1099511628211ull;
        digests.push_back(h);
        filled = 0;
      }
      ::close(fd);
    });
    const ToolResult run = Record({"--video", fifo.string(), "--size", size, "--fps", fps});
    reader.join();
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    return digests;
  }

  TempFolder folder_;
  fs::path program_;
};

TEST_F(RecordVideo, TheDefaultSizeIs1280x960SquarePixelsShownAt4By3AtTheRateAsked) {
  const ToolResult run = Record({"--video", (folder_.path() / "intro.mp4").string(), "--fps", "60", "-v"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const std::string probed = Probe(folder_.path() / "intro.mp4");
  EXPECT_NE(probed.find("width=1280|height=960|sample_aspect_ratio=1:1|display_aspect_ratio=4:3"),
            std::string::npos)
      << probed;
  EXPECT_NE(probed.find("r_frame_rate=60/1"), std::string::npos) << probed;
  // As many frames as record says it wrote.
  const size_t said = run.stderr_text.find(": ", run.stderr_text.rfind("intro.mp4"));
  ASSERT_NE(said, std::string::npos) << run.stderr_text;
  const std::string frames = run.stderr_text.substr(said + 2, run.stderr_text.find(' ', said + 2) - said - 2);
  EXPECT_NE(probed.find("nb_read_packets=" + frames), std::string::npos) << probed << run.stderr_text;
}

TEST_F(RecordVideo, At60FpsEachFrameIsThePictureTheScreenShowsAtItsInstant) {
  // Every refresh's picture (the default rate), then the 60 fps frames: frame k must be the picture of
  // the last refresh started at k / 60 s.
  constexpr int kBytes = 160 * 120 * 4;
  const std::vector<uint64_t> refreshes = FrameDigests("160x120", "70.086", kBytes);
  const std::vector<uint64_t> frames = FrameDigests("160x120", "60", kBytes);
  ASSERT_GT(refreshes.size(), 1000u);
  VideoFormat sixty;
  sixty.rate_num = 60;
  sixty.rate_den = 1;
  EXPECT_EQ(static_cast<int64_t>(frames.size()),
            VideoFramesThrough(sixty, static_cast<int64_t>(refreshes.size()) - 1));
  size_t changes = 0;
  for (size_t k = 0; k < frames.size(); ++k) {
    const auto shown =
        static_cast<size_t>(std::floor(static_cast<double>(k) / 60 * kRefreshRateNum / kRefreshRateDen));
    ASSERT_LT(shown, refreshes.size());
    EXPECT_EQ(frames[k], refreshes[shown]) << "frame " << k << " (refresh " << shown << ")";
    if (k > 0 && frames[k] != frames[k - 1]) ++changes;
  }
  EXPECT_GT(changes, 100u);  // the run moves: the frames are not one picture
}

TEST_F(RecordVideo, AFailedRunRemovesOnlyAFileItMadeAndGivesAllOfFfmpegsReasonOnOneLine) {
  // A new path ffmpeg cannot write (no container for the name): record made it, so record removes it.
  const fs::path made = folder_.path() / "intro.unknown";
  const ToolResult unknown = Record({"--video", made.string(), "--size", "320x240"});
  EXPECT_EQ(unknown.exit_code, 74);
  EXPECT_TRUE(
      unknown.stderr_text.starts_with("introtool: " + made.string() + ": cannot be written: ffmpeg: "))
      << unknown.stderr_text;
  EXPECT_NE(unknown.stderr_text.find("output format"), std::string::npos) << unknown.stderr_text;
  EXPECT_EQ(std::count(unknown.stderr_text.begin(), unknown.stderr_text.end(), '\n'), 1)
      << unknown.stderr_text;
  EXPECT_FALSE(fs::exists(made));
  // Paths that were there before: a link to a device, a file to replace. Neither is removed.
  const fs::path link = folder_.path() / "full.mp4";
  fs::create_symlink("/dev/full", link);
  const ToolResult full = Record({"--video", link.string(), "--size", "320x240"});
  EXPECT_EQ(full.exit_code, 74);
  EXPECT_NE(full.stderr_text.find("No space left on device"), std::string::npos) << full.stderr_text;
  EXPECT_EQ(std::count(full.stderr_text.begin(), full.stderr_text.end(), '\n'), 1) << full.stderr_text;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists("/dev/full"));
}

struct UntouchedCase {
  const char* what;
  std::string video;   // "link.mp4" leads to keep.mp4, a file record did not make
  bool program_there;  // false: the intro ends with its run-time error 2
  int exit_code;
  const char* said;        // in the one line on standard error; "" for none
  bool records_written;    // the timeline and text screen of the run are put in place
  const char* kept_bytes;  // what keep.mp4 holds afterwards; nullptr: a video of the run
};

// A run that fails (the program file missing) or whose video cannot be written: whatever stands at the
// video's name, and the timeline and text screen of an earlier run, stay as they were; a device stays
// the device. A run that succeeds writes through a link to a regular file, as cp does.
TEST_F(RecordVideo, AFailedRunLeavesEveryPathItWouldWriteAsItWas) {
  const std::vector<UntouchedCase> cases = {
      {"a link to a file, the program file missing", "link.mp4", false, 2,
       "link.mp4: left as it was: the run ended with run-time error 2", true, "precious\n"},
      {"the null device, the program file missing", "/dev/null", false, 2, "", true, "precious\n"},
      {"the full device, the program file missing", "/dev/full", false, 74, "No space left on device", false,
       "precious\n"},
      {"a link to a file, a run that succeeds", "link.mp4", true, 0, "", true, nullptr},
      {"a file of no known container, a run that succeeds", "keep.unknown", true, 74, "output format", false,
       "precious\n"},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const UntouchedCase& c = cases[k];
    SCOPED_TRACE(c.what);
    const fs::path row = folder_.path() / ("row-" + std::to_string(k));
    fs::create_directories(row / "out");
    for (const char* name : {"keep.mp4", "keep.unknown", "out/timeline.jsonl", "out/text-screen.txt"}) {
      std::ofstream(row / name) << "precious\n";
    }
    fs::create_symlink("keep.mp4", row / "link.mp4");
    struct stat device_before {};
    const bool device = c.video.starts_with("/dev/");
    if (device) {
      ASSERT_EQ(::stat(c.video.c_str(), &device_before), 0);
    }

    const ToolResult run = RunTool(kIntrotoolPath,
                                   {"record", c.program_there ? program_.string() : "missing.exe", "-o",
                                    "out", "--key-at-frame", "10", "--video", c.video, "--size", "320x240"},
                                   row, 300);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.stderr_text;
    if (*c.said == '\0') {
      EXPECT_EQ(run.stderr_text, "");
    } else {
      EXPECT_NE(run.stderr_text.find(c.said), std::string::npos) << run.stderr_text;
      EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
    }
    EXPECT_EQ(run.stderr_text.find(".part"), std::string::npos) << run.stderr_text;
    // Nothing new beside the names, and the link still a link.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(row)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keep.mp4", "keep.unknown", "link.mp4", "out"}));
    EXPECT_TRUE(fs::is_symlink(row / "link.mp4"));
    EXPECT_EQ(ReadTextFile(row / "keep.unknown"), "precious\n");
    if (c.kept_bytes != nullptr) {
      EXPECT_EQ(ReadTextFile(row / "keep.mp4"), c.kept_bytes);
    } else {
      EXPECT_NE(Probe(row / "keep.mp4").find("width=320|height=240"), std::string::npos);
    }
    const std::string timeline = ReadTextFile(row / "out" / "timeline.jsonl");
    EXPECT_EQ(timeline == "precious\n", !c.records_written) << timeline;
    EXPECT_EQ(ReadTextFile(row / "out" / "text-screen.txt") == "precious\n", !c.records_written);
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(row / "out")) outputs.push_back(entry.path().filename());
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string>{"text-screen.txt", "timeline.jsonl"}));
    if (device) {
      struct stat device_after {};
      ASSERT_EQ(::stat(c.video.c_str(), &device_after), 0);
      EXPECT_TRUE(S_ISCHR(device_after.st_mode));
      EXPECT_EQ(device_after.st_rdev, device_before.st_rdev);
    }
  }
}

// The snapshots as a video maker wants them: 4:3 at the chosen size, each the monitor's picture of
// the 320x200 snapshot taken at the same pause.
TEST_F(RecordVideo, ScaledSnapshotsAreTheScreenAt4By3AtTheChosenSize) {
  const ToolResult plain = Record({"--snapshots"});
  ASSERT_EQ(plain.exit_code, 0) << plain.stderr_text;
  fs::rename(folder_.path() / "out" / "snapshots", folder_.path() / "plain");
  const ToolResult scaled = Record({"--snapshots", "--snapshots-scaled", "--size", "640x480"});
  ASSERT_EQ(scaled.exit_code, 0) << scaled.stderr_text;
  size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(folder_.path() / "plain")) {
    const DecodedPng small = ReadIndexedPng(entry.path());
    ASSERT_EQ(small.width, 320);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const fs::path big_path = folder_.path() / "out" / "snapshots" / entry.path().filename();
    ASSERT_TRUE(png_image_begin_read_from_file(&image, big_path.c_str())) << big_path;
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Source pixel (x, y) covers output x 2x..2x+1 and rows 2.4y..2.4y+2.4: the centre of a 2x3 block
    // at (2x, 12y/5 + 1) lies inside it wherever the neighbours share its colour; check such pixels.
    for (int y = 1; y < 199; y += 7) {
      for (int x = 1; x < 319; x += 7) {
        const auto at = [&](int sx, int sy) { return small.pixels[static_cast<size_t>(sy) * 320 + sx]; };
        const uint8_t index = at(x, y);
        if (at(x - 1, y) != index || at(x + 1, y) != index || at(x, y - 1) != index || at(x, y + 1) != index)
          continue;
        const int ox = 2 * x, oy = 12 * y / 5 + 1;
        const uint8_t* pixel = &rgb[(static_cast<size_t>(oy) * 640 + ox) * 3];
        EXPECT_EQ(pixel[0], small.palette[index].red) << entry.path().filename() << " " << x << "," << y;
        EXPECT_EQ(pixel[1], small.palette[index].green);
        EXPECT_EQ(pixel[2], small.palette[index].blue);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 100u);
}

}  // namespace
