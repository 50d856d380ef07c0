// SPDX-License-Identifier: GPL-3.0-or-later
// introtool pack -> inspect -> verify on real files: the packed layout, the intro's own check over it,
// and every input the packer turns away (one line naming the file, no output, inputs untouched).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "integrity/checksum.h"
#include "introtool/introtool.h"
#include "introtool/pack_checks.h"
#include "introtool/pack_writer.h"
#include "introtool/trailer_view.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/headless_run.h"
#include "support/memory_files.h"
#include "support/program_file.h"

namespace {

namespace fs = std::filesystem;

std::string PictureFile(int slot) { return std::string(kSlotNames[slot]) + ".bmp"; }

// Writes a complete, valid set of inputs before each test and keeps the same bytes in its fields,
// so that a test can compare files with what went in. pictures_ is indexed by slot; releases_ and
// names_ run in parallel.
class PackRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // In a parameterised test the name holds a slash, so dir_ lies one folder deeper;
    // create_directories makes both levels.
    dir_ = fs::temp_directory_path() / ("pack_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "rel");
    executable_ = MakePeExecutable(3000, 0x42);
    WriteBytes(dir_ / "intro", executable_);
    pictures_ = MakeSlotPictures(20);
    for (int s = 0; s < kImageSlots; ++s) WriteBytes(dir_ / PictureFile(s), pictures_[s]);
    // 5003, 7 and 1048578 bytes (the shift binds before the OR): none is a multiple of four, and
    // the sizes lie far apart.
    releases_ = {PatternBytes(5003, 1), PatternBytes(7, 2), PatternBytes(1 << 20 | 2, 3)};
    names_ = {"QUORVANT.NFO", "FILE_ID.DIZ", "DATA.BIN"};
    for (size_t k = 0; k < names_.size(); ++k) WriteBytes(dir_ / "rel" / names_[k], releases_[k]);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    // These two calls act on state of the whole process, not of the fixture, so that what one test
    // leaves there does not reach the next.
    UnmountMemoryFiles();
    ResetChecksum();
  }
  // Builds a fresh PackInputs that pack accepts; the rejection cases then spoil one thing in it.
  PackInputs Inputs() const {
    PackInputs in;
    in.executable = (dir_ / "intro").string();
    for (int s = 0; s < kImageSlots; ++s) in.pictures[s] = (dir_ / PictureFile(s)).string();
    in.output = (dir_ / "out").string();
    in.release_dir = (dir_ / "rel").string();
    in.release_names = names_;
    return in;
  }
  // Lists only the top level, and sorted, because directory_iterator gives no fixed order and two
  // listings are compared.
  std::vector<std::string> DirectoryListing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::vector<uint8_t> executable_;
  std::array<std::vector<uint8_t>, kImageSlots> pictures_;
  std::vector<std::vector<uint8_t>> releases_;
  std::vector<std::string> names_;
};

// Checks one packed file in several ways: against a file assembled by the test helpers, through
// the trailer reader, with the inspect and verify commands, and by the intro's own VerifyRelease.
TEST_F(PackRoundTrip, GivenValidInputs_WhenPacked_ThenTheIntroFindsItsPicturesAndItsReleasePasses) {
  const auto problems = PackProgramFile(Inputs());
  ASSERT_TRUE(problems.empty()) << problems.front();
  const fs::path out = dir_ / "out";
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, static_cast<fs::perms>(0755));

  ProgramFileParts parts;
  parts.executable = executable_;
  parts.pictures = pictures_;
  parts.release_names = names_;
  parts.checksum = ReferenceFold(releases_);
  // Byte for byte, so a shift in the layout fails even where the readers below would accept it.
  EXPECT_EQ(ReadBytes(out.string()), AssembleProgramFile(parts).bytes);

  std::string error;
  const auto view = ReadTrailerView(out.string(), &error);
  ASSERT_TRUE(view) << error;
  EXPECT_EQ(view->names.names, names_);
  EXPECT_EQ(view->expected, ReferenceFold(releases_));
  EXPECT_EQ(RunIntrotool({"inspect", out.string()}), 0);
  EXPECT_EQ(RunIntrotool({"verify", out.string(), (dir_ / "rel").string()}), 0);

  // The intro's own check, started from the release folder.
  SetProgramPath(out.string());
  const auto previous = fs::current_path();
  fs::current_path(dir_ / "rel");
  bool verdict = false;
  const int code = RunHeadlessBody([&] { verdict = VerifyRelease(); });
  // The working directory belongs to the whole process, and TearDown deletes this folder, so it is
  // put back before anything is checked.
  fs::current_path(previous);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(verdict);

  // One changed byte in a release file: verify fails.
  auto changed = releases_[2];
  // Flips the lowest bit of byte 524288, about the middle of the 1048578, and leaves the length as
  // it was.
  changed[1 << 19] ^= 1;
  WriteBytes(dir_ / "rel" / names_[2], changed);
  EXPECT_EQ(RunIntrotool({"verify", out.string(), (dir_ / "rel").string()}), 1);
  fs::remove(dir_ / "rel" / names_[1]);
  EXPECT_EQ(RunIntrotool({"verify", out.string(), (dir_ / "rel").string()}), 1);
}

// Every byte a terminal would act on (all control characters but the line break).
bool HoldsControlBytes(const std::string& text) {
  // Without the cast, a UTF-8 byte such as 0xE2 would be negative where char is signed, and count
  // as below 0x20.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n') || b == 0x7F;
  });
}

// Whatever `texts` and `init --from` write of a packed file, pack takes back to the same file.
TEST_F(PackRoundTrip, GivenPackedTexts_WhenWrittenOutAndPackedAgain_ThenTheProgramFileIsTheSame) {
  const fs::path texts = dir_ / "texts.toml";
  // The text holds what is hard to write back: an empty first string, three double quotes, a
  // backslash at a line's end, box-drawing characters and a trailing blank line. The unnamed
  // stream closes at the end of the statement, so the file is complete before pack reads it.
  std::ofstream(texts) << "tag = \"AB7\"\nsignature = \"Zorro ^_^\"\npager = [\"\", \"  mail: {email}\"]\n"
                          "closing = '''\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \"\"\" \\ end\\\n"
                          "  \xE2\x86\x90 \xE2\x98\xBA {homepage}\n\n'''\n";
  // Everything but the texts and the output path is the same in each call, so a difference between
  // two packed files can only come from the texts. It captures standard output itself, and
  // GoogleTest allows one capture at a time, so call it outside any other.
  const auto pack = [&](const fs::path& from, const fs::path& out) {
    std::vector<std::string> args = {"pack",       "--exe",         (dir_ / "intro").string(),
                                     "--texts",    from.string(),   "--out",
                                     out.string(), "--release-dir", (dir_ / "rel").string()};
    // In slot order: the index pairs each option with its picture.
    const char* options[kImageSlots] = {"--farewell", "--altered", "--integrity", "--logo"};
    for (int s = 0; s < kImageSlots; ++s) {
      args.push_back(options[s]);
      args.push_back((dir_ / PictureFile(s)).string());
    }
    args.insert(args.end(), names_.begin(), names_.end());
    ::testing::internal::CaptureStdout();
    const int code = RunIntrotool(args);
    ::testing::internal::GetCapturedStdout();
    return code;
  };
  ASSERT_EQ(pack(texts, dir_ / "out"), 0);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(RunIntrotool({"texts", (dir_ / "out").string()}), 0);
  const std::string written = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(HoldsControlBytes(written));
  std::ofstream(dir_ / "again.toml") << written;
  ASSERT_EQ(pack(dir_ / "again.toml", dir_ / "again"), 0);
  EXPECT_EQ(ReadBytes(dir_ / "again"), ReadBytes(dir_ / "out"));

  ::testing::internal::CaptureStdout();
  ASSERT_EQ(RunIntrotool({"init", (dir_ / "start").string(), "--from", (dir_ / "out").string()}), 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(pack(dir_ / "start" / "texts.toml", dir_ / "from-init"), 0);
  EXPECT_EQ(ReadBytes(dir_ / "from-init"), ReadBytes(dir_ / "out"));

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunIntrotool({"inspect", (dir_ / "out").string()}), 0);
  EXPECT_FALSE(HoldsControlBytes(::testing::internal::GetCapturedStdout()));
}

TEST_F(PackRoundTrip, GivenAPackedFile_WhenRendered_ThenEachSlotBecomesAPng) {
  ASSERT_TRUE(PackProgramFile(Inputs()).empty());
  EXPECT_EQ(RunIntrotool({"inspect", (dir_ / "out").string(), "--render", (dir_ / "png").string()}), 0);
  for (const char* name : {"farewell.png", "altered.png", "integrity.png", "logo.png"}) {
    // The 100-byte floor only rules out an empty or stub file; the pixels are not checked.
    EXPECT_GT(fs::file_size(dir_ / "png" / name), 100u) << name;
  }
}

// One way to spoil the valid inputs. With slot 0 to 3, damage must be set and edits that picture's
// bytes; with -1 it is not called. change_inputs may be null.
struct Rejection {
  const char* name;
  int slot;  // the damaged picture, or -1
  std::function<void(std::vector<uint8_t>&)> damage;
  std::function<void(PackInputs&)> change_inputs;
  const char* file_in_message;  // a file name the line must name
  const char* words;            // and a phrase it must hold
};

class PackRejections : public PackRoundTrip, public ::testing::WithParamInterface<Rejection> {};

TEST_P(PackRejections, GivenABadInput_WhenPacked_ThenOneLineNamesItAndNothingIsWritten) {
  const Rejection& r = GetParam();
  if (r.slot >= 0) {
    // Works on a copy, so pictures_ still holds the valid bytes.
    auto bytes = pictures_[r.slot];
    r.damage(bytes);
    WriteBytes(dir_ / PictureFile(r.slot), bytes);
  }
  PackInputs in = Inputs();
  if (r.change_inputs) r.change_inputs(in);
  // Taken after the damage is done, so only what pack itself changes shows up later.
  std::map<std::string, std::vector<uint8_t>> before;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    if (entry.is_regular_file()) before[entry.path().string()] = ReadBytes(entry.path().string());
  }
  const auto listing = DirectoryListing();

  const auto problems = PackProgramFile(in);
  // Exactly one line: a single spoiled input must not set off further complaints.
  ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[0] + " / " + problems.back());
  EXPECT_NE(problems[0].find(r.file_in_message), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find(r.words), std::string::npos) << problems[0];
  // No new entry may appear in dir_, whether the output or a temporary file left there.
  EXPECT_EQ(DirectoryListing(), listing);
  // Matters most where the output path is an input: the picture must keep its bytes.
  for (const auto& [path, bytes] : before) EXPECT_EQ(ReadBytes(path), bytes) << path;
}

// Does no range check; at must lie inside the vector.
void Poke(std::vector<uint8_t>& b, size_t at, uint8_t v) { b[at] = v; }

// Each case breaks one rule. The small fixed offsets are fields of the BMP header: byte 22 starts
// the height (142 becomes 141), 28 the bits per pixel, 30 the compression, and 53 is the last
// header byte before the colour table. The case names become part of the test names, so they hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackRejections,
    ::testing::Values(
        Rejection{"signature", 2, [](auto& b) { Poke(b, 0, 'X'); }, nullptr, "integrity.bmp", "signature"},
        Rejection{"size", 1, [](auto& b) { b.resize(b.size() - 4); }, nullptr, "altered.bmp", "bytes"},
        Rejection{"too_short_for_a_header", 1, [](auto& b) { b.resize(500); }, nullptr, "altered.bmp",
                  "bytes"},
        Rejection{"dimensions", 3, [](auto& b) { Poke(b, 22, 141); }, nullptr, "logo.bmp", "568x142"},
        Rejection{"depth", 0, [](auto& b) { Poke(b, 28, 4); }, nullptr, "farewell.bmp", "bits per pixel"},
        Rejection{"compression", 2, [](auto& b) { Poke(b, 30, 1); }, nullptr, "integrity.bmp", "compressed"},
        Rejection{"byte_53", 3, [](auto& b) { Poke(b, 53, 1); }, nullptr, "logo.bmp", "byte 53"},
        Rejection{"reserved_byte", 2, [](auto& b) { Poke(b, ColourTableOffset(9) + 3, 7); }, nullptr,
                  "integrity.bmp", "reserved"},
        Rejection{"row_padding", 1,
                  [](auto& b) { Poke(b, StoredRowOffset(ImageSlot::kAltered, 17) + 155, 3); }, nullptr,
                  "altered.bmp", "padding"},
        Rejection{"farewell_colour_254", 0,
                  [](auto& b) { Poke(b, StoredRowOffset(ImageSlot::kFarewell, 0) + 5, 254); }, nullptr,
                  "farewell.bmp", "254"},
        Rejection{"picture_missing", -1, nullptr, [](PackInputs& in) { in.pictures[3] += ".gone"; },
                  "logo.bmp.gone", "cannot be read"},
        Rejection{"executable_missing", -1, nullptr, [](PackInputs& in) { in.executable += ".gone"; },
                  "intro.gone", "cannot be read"},
        Rejection{"name_of_13", -1, nullptr,
                  [](PackInputs& in) { in.release_names.push_back("THIRTEEN.CHAR"); }, "THIRTEEN.CHAR",
                  "1 to 12"},
        Rejection{"empty_name", -1, nullptr, [](PackInputs& in) { in.release_names.push_back(""); }, "\"\"",
                  "1 to 12"},
        Rejection{"eight_names", -1, nullptr,
                  [](PackInputs& in) {
                    // One valid name eight times over, so the number of names is the only thing
                    // wrong.
                    in.release_names = {"QUORVANT.NFO", "QUORVANT.NFO", "QUORVANT.NFO", "QUORVANT.NFO",
                                        "QUORVANT.NFO", "QUORVANT.NFO", "QUORVANT.NFO", "QUORVANT.NFO"};
                  },
                  "release list", "at most 7"},
        Rejection{"release_file_missing", -1, nullptr,
                  [](PackInputs& in) { in.release_names.push_back("NOPE.TXT"); }, "NOPE.TXT",
                  "cannot be read"},
        Rejection{"name_with_a_folder", -1, nullptr,
                  [](PackInputs& in) { in.release_names.push_back("../intro"); }, "../intro",
                  "bare file name"},
        Rejection{"output_over_an_input", -1, nullptr, [](PackInputs& in) { in.output = in.pictures[0]; },
                  "farewell.bmp", "overwrite"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
