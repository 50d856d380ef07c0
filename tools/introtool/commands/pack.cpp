// introtool pack: the program file from the bare intro, its four pictures and the release files.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "introtool/commands/command.h"
#include "introtool/pack_checks.h"
#include "introtool/pack_writer.h"
#include "introtool/regular_file.h"

#ifndef INTRO_BUILT_INTRO
#error "INTRO_BUILT_INTRO names the bare intro of this build tree (empty when there is none)"
#endif

namespace {

const CommandSyntax kSyntax = {
    "introtool pack",
    "[--exe EXE] --farewell PICTURE --altered PICTURE --integrity PICTURE --logo PICTURE --out FILE "
    "[--release-dir DIR] [--dither] [NAME...]",
    "Writes the program file FILE: the bare intro executable with the four pictures and the trailer\n"
    "appended, the trailer holding the release file names and the checksum of those files as they are\n"
    "now. Every input is checked first; each problem is one line naming its file, and nothing is\n"
    "written while there is one.\n"
    "\n"
    "The pictures are 8-bit BMP files in the slots' own form, or PNG files, of the slots' sizes:\n"
    "farewell 197x200, altered 155x200, integrity 257x200, logo 568x142. An indexed PNG whose palette\n"
    "fits the slot is used as it is; any other PNG is fitted to the slot's colours by a quantiser: the\n"
    "farewell picture has colours 0-253, the integrity and logo pictures 0-254, the altered picture\n"
    "0-255, each a colour of the 6-bit DAC, with the darkest at 0 and the brightest last. Red never\n"
    "shows in a picture's colours: the screen shows their green and blue only.\n"
    "\n"
    "Without --exe, the bare intro is taken from DIR/../lib/quorvantis/intro, DIR being the folder of\n"
    "introtool itself (the installed layout), else from the build tree introtool was built in.",
    {
        {"--exe", "EXE", "the bare intro executable (an ELF or PE file of at most 64 MiB)"},
        {"--farewell", "PICTURE", "the farewell screen's picture, BMP or PNG", true},
        {"--altered", "PICTURE", "the picture shown when the release was altered, BMP or PNG", true},
        {"--integrity", "PICTURE", "the integrity check screen's picture, BMP or PNG", true},
        {"--logo", "PICTURE", "the logo of the animated screen, BMP or PNG", true},
        {"--out", "FILE", "the program file to write (written whole or not at all, as a regular file)", true},
        {"--release-dir", "DIR", "where the release files are (default: the current folder)"},
        {"--dither", nullptr, "dither PNG pictures that are fitted to their slot's colours"},
    },
    "NAME...  the release files, at most 7 bare names of 1 to 12 characters, in the order they are checked",
    0,
    -1,
    "0 packed, 1 a problem with an input (one line each), 2 a bad command line",
};

// Where the bare intro is looked for when --exe is not given, in order.
std::vector<std::string> DefaultIntroPlaces() {
  std::vector<std::string> places;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    places.push_back(
        (self.parent_path() / ".." / "lib" / "quorvantis-tools" / "intro").lexically_normal().string());
    places.push_back(
        (self.parent_path() / ".." / "lib" / "quorvantis" / "intro").lexically_normal().string());
  }
  if (!std::string_view(INTRO_BUILT_INTRO).empty()) places.emplace_back(INTRO_BUILT_INTRO);
  return places;
}

int RunPack(const ParsedArguments& arguments) {
  PackInputs in;
  if (const std::string* exe = arguments.Value("--exe")) {
    in.executable = *exe;
  } else {
    const std::vector<std::string> places = DefaultIntroPlaces();
    for (const std::string& place : places) {
      std::string why;
      if (RegularFileSize(place, &why)) {
        in.executable = place;
        break;
      }
    }
    if (in.executable.empty()) {
      std::string looked;
      for (const std::string& place : places) looked += (looked.empty() ? "" : " nor ") + place;
      Problem("no --exe given, and no bare intro at " + looked);
      return 1;
    }
  }
  const char* slot_options[kImageSlots] = {"--farewell", "--altered", "--integrity", "--logo"};
  for (int s = 0; s < kImageSlots; ++s) in.pictures[s] = *arguments.Value(slot_options[s]);
  in.output = *arguments.Value("--out");
  if (const std::string* dir = arguments.Value("--release-dir")) in.release_dir = *dir;
  in.release_names = arguments.Operands();
  in.dither = arguments.Has("--dither");
  const auto problems = PackProgramFile(in);
  for (const auto& line : problems) Problem(line);
  if (!problems.empty()) return 1;
  if (arguments.Verbose()) {
    std::fprintf(stderr, "introtool: the bare intro: %s\n", in.executable.c_str());
    for (int s = 0; s < kImageSlots; ++s)
      std::fprintf(stderr, "introtool: the %s picture: %s\n", kSlotNames[s], in.pictures[s].c_str());
    for (const std::string& name : in.release_names)
      std::fprintf(stderr, "introtool: release file %s in %s\n", name.c_str(), in.release_dir.c_str());
  }
  std::printf("packed %s from %s with %zu release file(s)\n", in.output.c_str(), in.executable.c_str(),
              in.release_names.size());
  return 0;
}

}  // namespace

const Command kPackCommand = {
    "pack", "assemble a program file from the intro, four pictures and the release files", kSyntax, RunPack};
