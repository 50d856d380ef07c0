// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end runs of `introtool record` on a synthetic program file: the order the intro guarantees
// (mode 19, frames paced by the retrace, mode 3, the final pause, one key read, the exit), the break
// keystroke, the files it writes and its argument errors. Assertions look for events in order rather
// than exact line counts, so they hold whatever the screens draw and pause.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "intro/run_intro.h"
#include "platform/display.h"
#include "platform/process.h"
#include "support/headless_run.h"
#include "support/png_reader.h"
#include "support/tool_run.h"

namespace {

// INTRO_BINARY_DIR has to be a string literal: the compiler joins it to the text after it.
const std::string kIntrotool = INTRO_BINARY_DIR "/tools/introtool";
// 800 × 449 clocks at 25.175 MHz come to about 14.268 ms a frame, or some 70 frames a second.
constexpr double kPeriodMs = 800.0 * 449.0 / 25'175'000.0 * 1000.0;

// Each test gets its own folder with a fresh synthetic program file in it. Record runs the built
// introtool on that file and hands back the exit code, the output and the parsed timeline; some
// tests also run the intro in this process and compare the two.
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.path() / "quorvantis.exe";
    WriteBytes(program_, SyntheticProgramFile());
  }
  // Puts the program path and --out before `extra`, so a test passes just the options it is about.
  // A second run in the same test can be given another `out` name to keep its files apart from the
  // first run's.
  RecordResult Record(std::vector<std::string> extra, const std::string& out = "out") {
    out_ = folder_.path() / out;
    std::vector<std::string> args = {program_.string(), "--out", out_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunRecord(kIntrotool, folder_.path(), args, out_);
  }

  TempFolder folder_;
  // Record reads this at each call, so a test can point it at another program after SetUp.
  std::filesystem::path program_;
  // Follows the latest Record call: files looked up through it belong to that run, not to an
  // earlier one.
  std::filesystem::path out_;
};

TEST_F(RecordTest, KeyAfterFrame5GivesFiveFramesThenTheTextPageThePauseAndOneKeyRead) {
  const RecordResult run = Record({"--key-at-frame", "5"});
  ASSERT_EQ(run.exit_code, 0) << run.stdout_text << run.stderr_text;
  const auto& t = run.timeline;
  // The result holds one timeline index per entry, in the order listed here, and other events may
  // lie between them. An entry with {} accepts whatever value the event has. Below, [3] is
  // key_pending, [5] the final pause, [6] the key read and [7] the exit.
  const auto order = FindInOrder(t, {{"mode", 19},
                                     {"present", 1},
                                     {"present", 5},
                                     {"key_pending", {}},
                                     {"mode", 3},
                                     {"pause", 5000},
                                     {"key_take", {}},
                                     {"exit", 0}});
  ASSERT_TRUE(order.has_value()) << "timeline out of order";
  EXPECT_EQ((*order)[7], t.size() - 1) << "the exit is the last event";

  const auto presents = EventsNamed(t, "present");
  ASSERT_EQ(presents.size(), 5u);
  for (size_t i = 1; i < presents.size(); ++i) {
    // Frames are numbered from 1, so the entry at index 1 must be frame 2.
    EXPECT_EQ(presents[i].value, static_cast<int64_t>(i + 1));
    EXPECT_NEAR(presents[i].t_ms - presents[i - 1].t_ms, kPeriodMs, 1e-5) << "frame " << i + 1;
  }
  EXPECT_EQ(EventsNamed(t, "key_take").size(), 1u);
  // The key is pending right after frame 5, and the final pause ends where the key is read.
  EXPECT_EQ(t[(*order)[3]].t_ms, presents.back().t_ms);
  // A pause is stamped with the time it starts, so the key read has to come its full length later.
  EXPECT_NEAR(t[(*order)[6]].t_ms - t[(*order)[5]].t_ms, 5000.0, 1e-6);
  // Nothing reads the keyboard between the end of the animation and the final key read.
  EXPECT_EQ(run.stdout_text, "");
}

TEST_F(RecordTest, TheBreakKeystrokeEndsTheClosingPageWithCaretCAndExit255) {
  const RecordResult run = Record({"--key-at-frame", "5", "--key", "break"});
  ASSERT_EQ(run.exit_code, 255) << run.stdout_text << run.stderr_text;
  // The text entry matches the first write after mode 3, which is the first row of the page; the
  // ^C is then the very next event.
  const auto order = FindInOrder(run.timeline, {{"present", 5}, {"mode", 3}, {"text", {}}, {"exit", 255}});
  ASSERT_TRUE(order.has_value());
  // The first write of the closing page acts on the break: no pause, no key read.
  EXPECT_EQ(run.timeline[(*order)[2] + 1].text, "^C");
  EXPECT_EQ(EventsNamed(run.timeline, "key_take").size(), 0u);
  // The farewell screen also pauses for 5000 ms, but before mode 3. Asking for the pause after the
  // mode change leaves that one out.
  EXPECT_FALSE(FindInOrder(run.timeline, {{"mode", 3}, {"pause", 5000}}).has_value());
  // Compares whole lines, so ^C has to stand alone on its row and not merely occur inside some
  // other text.
  std::istringstream lines(run.text_screen);
  std::string line;
  bool caret_c = false;
  while (std::getline(lines, line)) caret_c = caret_c || line == "^C";
  EXPECT_TRUE(caret_c) << run.text_screen;
}

TEST_F(RecordTest, AKeyPendingBeforeTheFirstTestPresentsNoFrame) {
  const RecordResult run = Record({"--key-at-frame", "0"});
  ASSERT_EQ(run.exit_code, 0) << run.stdout_text << run.stderr_text;
  // The key is already pending before the graphics mode is set, yet the run still passes through
  // both modes and the final pause. The 32 taken at the end is a space, the key sent when --key is
  // not given.
  EXPECT_TRUE(EventsNamed(run.timeline, "present").empty());
  EXPECT_TRUE(
      FindInOrder(
          run.timeline,
          {{"key_pending", {}}, {"mode", 19}, {"mode", 3}, {"pause", 5000}, {"key_take", 32}, {"exit", 0}})
          .has_value());
}

// Takes two runs: the first finds out when frame 1 is shown, the second places its key relative to
// that moment. This works because the virtual times repeat from run to run.
TEST_F(RecordTest, AKeyAtAVirtualTimeEndsTheAnimationAtTheNextTest) {
  // Long enough for the integrity screen to be over and some frames to run.
  const RecordResult first = Record({"--key-at-frame", "3"}, "first");
  ASSERT_EQ(first.exit_code, 0);
  const double frame1_ms = EventsNamed(first.timeline, "present").front().t_ms;
  // Frame 11 is shown 10 periods after frame 1, about 142.7 ms, and frame 12 after about 156.9 ms.
  // The key falls 2 to 3 ms after frame 11, as rounding down takes off less than 1 ms, so it
  // arrives between two frames and not on one. The whole number also survives the conversion to
  // long below.
  const double key_ms = std::floor(frame1_ms + 10 * kPeriodMs + 3);
  const RecordResult run = Record({"--key-at-ms", std::to_string(static_cast<long>(key_ms)), "--key", "q"});
  ASSERT_EQ(run.exit_code, 0);
  const auto pending = EventsNamed(run.timeline, "key_pending");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_DOUBLE_EQ(pending[0].t_ms, key_ms);
  const auto presents = EventsNamed(run.timeline, "present");
  ASSERT_FALSE(presents.empty());
  // With the key 2 to 3 ms after frame 11, the last frame is frame 12, less than one period after
  // the key. A further frame would break this bound.
  EXPECT_LT(presents.back().t_ms, key_ms + kPeriodMs);
  EXPECT_GE(presents.back().t_ms, key_ms);  // the frame being drawn when the key came is still shown
  EXPECT_EQ(EventsNamed(run.timeline, "key_take").at(0).value, 'q');
}

TEST_F(RecordTest, TheTextScreenHas25LinesWithoutTrailingSpaces) {
  const RecordResult run = Record({"--key-at-frame", "1"});
  ASSERT_EQ(run.exit_code, 0);
  std::istringstream lines(run.text_screen);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "line " << count;
    EXPECT_LE(line.size(), 80u);
  }
  EXPECT_EQ(count, 25);
  // getline also counts a last line that lacks its line break, so the count of 25 alone would not
  // show that the file ends with one.
  EXPECT_EQ(run.text_screen.back(), '\n');
  // Every text the closing page printed is on the screen.
  for (const auto& text : EventsNamed(run.timeline, "text")) {
    // The screen text has no trailing spaces, so they are cut here too. For a blank text
    // find_last_not_of gives npos, which wraps to 0 when 1 is added; the empty string that results
    // is found anywhere.
    std::string trimmed = text.text.substr(0, text.text.find_last_not_of(' ') + 1);
    EXPECT_NE(run.text_screen.find(trimmed), std::string::npos) << trimmed;
  }
}

// A group's closing page of box drawing, shades, accents, quotes and a backslash: a JSON reader (python3's
// json) reads each text event back as the characters of the row, the same as text-screen.txt shows.
TEST_F(RecordTest, TextEventsReadBackInAJsonReaderAsTheCharactersOfTheirRow) {
  const std::vector<std::string> rows = {
      "\u2554\u2550\u2550\u2557 \u2591\u2592\u2593 \u00e9 \u00fc \u00df \u03a3", "\"quoted\" \\ back",
      "\u2514\u2500\u2518 \u263a"};
  // A TOML literal string between ''' takes quotes and backslashes as they are, and the line break
  // right after the opening marks is not part of the value. The rows therefore need no escaping
  // here.
  std::string closing = "closing = '''\n";
  for (const std::string& row : rows) closing += row + "\n";
  closing += "'''\n";
  const std::filesystem::path group = folder_.path() / "group";
  ASSERT_EQ(RunTool(kIntrotool, {"init", group.string()}, folder_.path()).exit_code, 0);
  // The unnamed stream is closed at the end of this statement, so the text is on disk before pack
  // reads it.
  std::ofstream(group / "closing.toml", std::ios::binary) << closing;
  const ToolResult packed =
      RunTool(kIntrotool,
              {"pack", "--texts", "closing.toml", "--farewell", "farewell.png", "--altered", "altered.png",
               "--integrity", "integrity.png", "--logo", "logo.png", "--out", "intro", "-q"},
              group);
  ASSERT_EQ(packed.exit_code, 0) << packed.stderr_text;
  // From here on Record runs the freshly packed intro in place of the synthetic program file.
  program_ = group / "intro";
  const RecordResult run = Record({"--key-at-frame", "1"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const std::string read_back = (folder_.path() / "texts.txt").string();
  // Needs python3 on the search path. Each line is parsed on its own, so a single line that is not
  // valid JSON ends the script with an error and fails the assertion below.
  const ToolResult parsed = RunTool(
      "python3",
      {"-c",
       "import json, sys\n"
       "with open(sys.argv[1], encoding='utf-8') as lines, open(sys.argv[2], 'w', encoding='utf-8') as out:\n"
       "    for line in lines:\n"
       "        event = json.loads(line)\n"
       "        if event['event'] == 'text': out.write(event['text'] + '\\n')\n",
       (out_ / "timeline.jsonl").string(), read_back});
  ASSERT_EQ(parsed.exit_code, 0) << parsed.stderr_text;
  // The added line break lets the first row be searched for like the others, between two line
  // breaks, so a row matches as a whole line and not as part of a longer one.
  const std::string texts = "\n" + ReadTextFile(read_back);
  for (const std::string& row : rows) {
    EXPECT_NE(texts.find("\n" + row + "\n"), std::string::npos) << row << " in\n" << texts;
    EXPECT_NE(run.text_screen.find(row), std::string::npos) << row;
  }
}

// The screen and the DAC as an in-process run of the same program file leaves them after frame 2.
std::vector<uint8_t> expected_pixels;
DacPalette expected_palette;

TEST_F(RecordTest, FramesInTheRangeAreIndexedPngsOfTheScreenAndTheDac) {
  // The range includes both ends: of the four frames shown, 2 and 3 are written.
  const RecordResult run = Record({"--key-at-frame", "4", "--frames", "2-3"});
  ASSERT_EQ(run.exit_code, 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out_ / "frames"))
    names.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000002.png", "frame-000003.png"}));

  KeyScript keys;
  // The same key frame as in the recorded run, so that both runs go through the same frames.
  keys.after_frame = 4;
  HeadlessHost host(keys);
  // The callback captures nothing and leaves its results in the two variables above the test. It
  // has to copy the pixels at frame 2, because later frames and screens draw over the same memory.
  host.on_present = [](uint32_t frame) {
    if (frame != 2) return;
    expected_pixels.assign(ScreenMemory, ScreenMemory + kScreenBytes);
    expected_palette = CurrentPalette();
  };
  SetProgramPath(program_.string());
  ASSERT_EQ(RunIntroHeadless(host), 0);

  const DecodedPng png = ReadIndexedPng(out_ / "frames" / "frame-000002.png");
  EXPECT_EQ(png.width, kScreenWidth);
  EXPECT_EQ(png.height, kScreenHeight);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  // Stops the test here if the palette is short, since the loop below indexes all its entries.
  ASSERT_EQ(png.palette.size(), 256u);
  EXPECT_TRUE(png.pixels == expected_pixels);
  for (int i = 0; i < kPaletteEntries; ++i) {
    const DacColor c = expected_palette[i];
    // Widens a 6-bit DAC level to 8 bits by repeating its top two bits at the bottom, so both ends
    // of the range are reached: 0 stays 0, 32 gives 128 + 2 = 130, and 63 gives 252 + 3 = 255.
    const auto widen = [](uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); };
    ASSERT_EQ(png.palette[i].red, widen(c.red)) << "entry " << i;
    ASSERT_EQ(png.palette[i].green, widen(c.green)) << "entry " << i;
    ASSERT_EQ(png.palette[i].blue, widen(c.blue)) << "entry " << i;
  }
}

TEST_F(RecordTest, TheStreamedTimelineKeepsNothingAndIsTheKeptTimelineByteForByte) {
  KeyScript keys;
  keys.after_frame = 30;
  SetProgramPath(program_.string());
  HeadlessHost kept(keys);
  ASSERT_EQ(RunIntroHeadless(kept), 0);

  HeadlessHost streamed(keys);
  std::string lines;
  size_t events = 0;
  // Formats each event as it arrives. The joined lines must equal what the kept run produces at
  // its end, and the event count must agree as well.
  streamed.timeline_sink = [&](const TimelineEvent& event) {
    lines += HeadlessHost::TimelineJsonLine(event);
    ++events;
  };
  SetProgramPath(program_.string());
  ASSERT_EQ(RunIntroHeadless(streamed), 0);
  EXPECT_TRUE(streamed.Timeline().empty()) << "a streamed run keeps no event";
  EXPECT_EQ(events, kept.Timeline().size());
  EXPECT_TRUE(lines == kept.TimelineJsonLines());
  // And the recorder's file is that stream.
  const RecordResult run = Record({"--key-at-frame", "30"});
  ASSERT_EQ(run.exit_code, 0);
  // The recorder's run is a separate one, so this equality also needs virtual times that do not
  // depend on the speed of the machine.
  EXPECT_TRUE(ReadTextFile(out_ / "timeline.jsonl") == lines);
}

TEST_F(RecordTest, SnapshotsAreTakenAtEveryLongPauseInGraphicsMode) {
  const RecordResult run = Record({"--key-at-frame", "2", "--snapshots"});
  ASSERT_EQ(run.exit_code, 0);
  std::vector<std::string> expected;
  // Follows the mode events through the timeline, because the closing page's pause is just as long
  // but falls in text mode and gets no snapshot.
  uint8_t mode = kModeText;
  for (const TimelineLine& line : run.timeline) {
    if (line.event == "mode") mode = static_cast<uint8_t>(*line.value);
    if (line.event == "pause" && *line.value >= 1000 && mode == kModeGraphics) {
      char name[32];
      // The name is the start of the pause in whole milliseconds, cut and not rounded: 5204.9
      // would give pause-00005204.png. Padding to eight digits makes the order of names the order
      // of time, so the sorted listing can be compared with this list directly.
      std::snprintf(name, sizeof name, "pause-%08lld.png", static_cast<long long>(std::floor(line.t_ms)));
      expected.push_back(name);
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out_ / "snapshots"))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  // Two empty lists would be equal too, so this makes sure that there was something to compare.
  EXPECT_FALSE(names.empty());
  for (const std::string& name : names) {
    const DecodedPng png = ReadIndexedPng(out_ / "snapshots" / name);
    EXPECT_EQ(png.width, kScreenWidth) << name;
    EXPECT_EQ(png.palette.size(), 256u) << name;
  }
}

TEST_F(RecordTest, AnExhaustedHeapEndsTheRunWithError203) {
  // The error must show in three places: the exit code, the message on standard output and the
  // exit event that closes the timeline. The timeline is thus written even when the run ends
  // early.
  const RecordResult run = Record({"--key-at-frame", "1", "--heap-limit", "1000"});
  EXPECT_EQ(run.exit_code, 203);
  EXPECT_TRUE(run.stdout_text.starts_with("Runtime error 203 at ")) << run.stdout_text;
  ASSERT_FALSE(run.timeline.empty());
  EXPECT_EQ(run.timeline.back().event, "exit");
  EXPECT_EQ(run.timeline.back().value, 203);
  EXPECT_TRUE(EventsNamed(run.timeline, "present").empty());
}

TEST_F(RecordTest, AMissingProgramFileIsTheIntrosFileNotFound) {
  program_ = folder_.path() / "nothing-here.exe";
  const RecordResult run = Record({});
  // The intro's own error number becomes the exit code, 2 here, while the message pads it to three
  // digits.
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.stdout_text.starts_with("Runtime error 002 at ")) << run.stdout_text;
}

// 64 is EX_USAGE: record's own failures take sysexits.h's codes, which no run of the intro gives (its
// run-time error 2 among them).
TEST_F(RecordTest, BadArgumentsGiveAGnuUsageErrorAndExit64) {
  const std::string program = program_.string();
  const std::string out = (folder_.path() / "bad").string();
  // The cases run from missing arguments through bad key, frame range, heap and video values to
  // --fps and --size without --video and a second program file. Each has to be refused on its own,
  // as they are run one by one.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {program},
      {"--out", out},
      {program, "--out"},
      {program, "--out", out, "--key-at-frame", "x"},
      {program, "--out", out, "--key-at-frame", "-1"},
      {program, "--out", out, "--key-at-frame"},
      {program, "--out", out, "--key-at-frame", "6055431"},  // past a day of intro time
      {program, "--out", out, "--key-at-frame", "1000000000"},
      {program, "--out", out, "--key-at-ms", "86400000.5"},
      {program, "--out", out, "--key-at-ms", "1e300"},
      {program, "--out", out, "--key-at-frame", "5", "--key-at-ms", "100"},
      {program, "--out", out, "--key-at-ms", "soon"},
      {program, "--out", out, "--key", "ab"},
      {program, "--out", out, "--key", ""},
      {program, "--out", out, "--frames", "3-2"},
      {program, "--out", out, "--frames", "0-2"},
      {program, "--out", out, "--frames", "7"},
      {program, "--out", out, "--heap-limit", "lots"},
      {program, "--out", out, "--video"},
      {program, "--out", out, "--video", "v.mp4", "--size", "1280"},
      {program, "--out", out, "--video", "v.mp4", "--size", "1281x961"},
      {program, "--out", out, "--video", "v.mp4", "--size", "100000x75000"},
      {program, "--out", out, "--video", "v.mp4", "--fps", "0"},
      {program, "--out", out, "--video", "v.mp4", "--fps", "sixty"},
      {program, "--out", out, "--fps", "60"},
      {program, "--out", out, "--size", "640x480"},
      {program, program, "--out", out},
  };
  for (const auto& args : cases) {
    std::string shown;
    // The brackets make an empty argument visible in a failure message, as [].
    for (const auto& a : args) shown += " [" + a + "]";
    // Calls RunRecord directly because Record would add the program and --out, which some of the
    // cases leave out on purpose.
    const RecordResult run = RunRecord(kIntrotool, folder_.path(), args, folder_.path() / "bad");
    EXPECT_EQ(run.exit_code, 64) << shown;
    EXPECT_TRUE(run.stderr_text.starts_with("introtool: ")) << shown << ": " << run.stderr_text;
    EXPECT_TRUE(run.stderr_text.ends_with("\nTry 'introtool record --help' for more information.\n"))
        << shown << ": " << run.stderr_text;
    // Two line breaks mean exactly one line of error and the line that points to --help.
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 2) << shown;
    // A refused command must not have begun recording. The cases share this folder, so a timeline
    // left by one of them would make the later ones fail here as well.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "bad" / "timeline.jsonl")) << shown;
  }
}

}  // namespace
