// SPDX-License-Identifier: GPL-3.0-or-later
// pack from bytes (what the maker's module packs with) against pack from files: for the same inputs the
// same problem lines, or the same program file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "integrity/checksum.h"
#include "introtool/pack_checks.h"
#include "introtool/pack_writer.h"
#include "introtool/png_writer.h"
#include "support/headless_run.h"
#include "support/program_file.h"

namespace {

namespace fs = std::filesystem;

// The inputs of one pack, as bytes; each case changes some.
struct Inputs {
  std::vector<uint8_t> executable = MakePeExecutable(3000, 0x42);
  std::array<std::vector<uint8_t>, kImageSlots> pictures = MakeSlotPictures(20);
  std::vector<std::string> release_names = {"QUORVANT.NFO", "FILE_ID.DIZ", "DATA.BIN"};
  bool dither = false;
};

// A truecolour PNG of the slot's size, its colours spread over the whole cube.
std::vector<uint8_t> TruecolourPng(ImageSlot slot, const fs::path& path) {
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(slot)];
  std::vector<uint32_t> argb(static_cast<size_t>(g.width) * g.height);
  // The multiplier scatters consecutive indices, the shift drops the low byte and the OR forces
  // alpha to 0xFF: i = 1 gives 0xFF9E3779, i = 2 gives 0xFF3C6EF3.
  for (size_t i = 0; i < argb.size(); ++i)
    argb[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  EXPECT_EQ(WriteRgbPng(path.string(), g.width, g.height, argb.data()), "");
  return ReadBytes(path);
}

// One variation of the default Inputs. The name ends up in both the test's name and its folder's,
// so it must be unique and hold only letters, digits and underscores.
struct PackCase {
  const char* name;
  bool refused;  // whether pack refuses these inputs
  std::function<void(Inputs&, const fs::path& dir)> change;
};

// Gives each case an empty folder for the files that packing from files needs, and removes it
// afterwards.
class PackFromBytes : public ::testing::TestWithParam<PackCase> {
 protected:
  void SetUp() override {
    // The process id and the case name keep test processes that run at the same time out of each
    // other's folder.
    dir_ = fs::temp_directory_path() / ("pack_bytes_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Runs the same inputs through both ways and compares problem lines, report lines and, when
// neither refuses, the packed bytes. The expected refusal is checked as well, so two ways that
// agree on a wrong verdict still fail.
TEST_P(PackFromBytes, GivesTheProblemsOrTheProgramFileThatPackFromFilesGives) {
  Inputs in;
  GetParam().change(in, dir_);
  // pack from files, the command line's way.
  PackInputs files;
  files.executable = (dir_ / "intro").string();
  WriteBytes(files.executable, in.executable);
  for (int s = 0; s < kImageSlots; ++s) {
    // The same extension for BMP and PNG, so the name does not tell the format.
    files.pictures[s] = (dir_ / (std::string(kSlotNames[s]) + ".pic")).string();
    WriteBytes(files.pictures[s], in.pictures[s]);
  }
  std::vector<std::vector<uint8_t>> releases;
  for (size_t k = 0; k < in.release_names.size(); ++k) {
    releases.push_back(PatternBytes(1000 + 3 * k, static_cast<uint32_t>(k)));
    // Names that break the rules get no file: sub/FILE would need a folder that does not exist.
    // Their bytes still go into releases, which is used only when nothing was refused.
    if (in.release_names[k].size() <= 12 && in.release_names[k].find('/') == std::string::npos)
      WriteBytes(dir_ / in.release_names[k], releases.back());
  }
  files.release_dir = dir_.string();
  files.release_names = in.release_names;
  files.output = (dir_ / "out").string();
  files.dither = in.dither;
  std::vector<std::string> file_lines;
  const std::vector<std::string> file_problems = PackProgramFile(files, &file_lines);

  // pack from bytes, the maker's way, naming the inputs as the files are named.
  PackParts parts;
  // Given the same paths as the files above, since problem lines name their input and are compared
  // word for word.
  parts.executable = TakeExecutable(files.executable, in.executable);
  for (int s = 0; s < kImageSlots; ++s)
    parts.pictures[s] =
        TakeSlotPicture(files.pictures[s], static_cast<ImageSlot>(s), in.pictures[s], in.dither);
  parts.release_names = in.release_names;
  // The callback answers every name with an empty string, so it never looks for a release file on
  // disk.
  parts.release_problems =
      CheckReleaseNames(in.release_names, [](const std::string&) { return std::string(); });
  std::vector<uint8_t> texts_block;
  std::vector<std::string> byte_lines;
  const std::vector<std::string> byte_problems = CheckPackParts(parts, &texts_block, &byte_lines);

  EXPECT_EQ(!file_problems.empty(), GetParam().refused);
  EXPECT_EQ(byte_problems, file_problems);
  EXPECT_EQ(byte_lines, file_lines);
  // Only accepted inputs have an output to compare. The checksum is folded here from the release
  // bytes in list order, as AssemblePackedFile takes the finished value.
  if (file_problems.empty() && byte_problems.empty()) {
    ChecksumFold fold;
    for (const auto& release : releases) fold.FoldFile(release.data(), release.size());
    EXPECT_EQ(AssemblePackedFile(parts, texts_block, fold.Value()), ReadBytes(files.output));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PackFromBytes,
    ::testing::Values(PackCase{"BmpPictures", false, [](Inputs&, const fs::path&) {}},
                      PackCase{"TruecolourPngsDithered", false,
                               [](Inputs& in, const fs::path& dir) {
                                 for (int s = 0; s < kImageSlots; ++s)
                                   in.pictures[s] = TruecolourPng(static_cast<ImageSlot>(s),
                                                                  dir / ("made" + std::to_string(s)));
                                 in.dither = true;
                               }},
                      PackCase{"ABmpOfTheWrongSizeAndAPngThatIsCutShort", true,
                               [](Inputs& in, const fs::path& dir) {
                                 // Two damaged pictures in one case, so the order of the problem
                                 // lines is compared too.
                                 in.pictures[2].resize(in.pictures[2].size() - 3);
                                 in.pictures[3] = TruecolourPng(ImageSlot::kLogo, dir / "logo-made");
                                 in.pictures[3].resize(in.pictures[3].size() / 2);
                               }},
                      PackCase{"AnEmptyExecutable", true,
                               [](Inputs& in, const fs::path&) { in.executable.clear(); }},
                      PackCase{"AnExecutableForAnotherMachine", true,
                               [](Inputs& in, const fs::path&) {
                                 // Only the ELF magic and the class byte are set; the other 59
                                 // bytes stay zero.
                                 in.executable = std::vector<uint8_t>(64, 0);
                                 in.executable[0] = 0x7F;
                                 in.executable[1] = 'E';
                                 in.executable[2] = 'L';
                                 in.executable[3] = 'F';
                                 in.executable[4] = 1;  // 32-bit
                               }},
                      PackCase{"AnExecutableThatIsAlreadyPacked", true,
                               [](Inputs& in, const fs::path&) {
                                 ProgramFileParts packed;
                                 packed.pictures = in.pictures;
                                 // A complete program file, pictures and all, takes the place of
                                 // the bare executable.
                                 in.executable = AssembleProgramFile(packed).bytes;
                               }},
                      PackCase{"ReleaseNamesTooManyTooLongAndWithAFolder", true,
                               [](Inputs& in, const fs::path&) {
                                 // Nine names break three rules at once: more than seven names,
                                 // one of 15 characters where 12 are allowed, and one with a
                                 // slash.
                                 in.release_names = {
                                     "A", "B", "C", "D", "E", "F", "G", "A-NAME-TOO-LONG", "sub/FILE"};
                               }}),
    [](const ::testing::TestParamInfo<PackCase>& info) { return std::string(info.param.name); });

}  // namespace
