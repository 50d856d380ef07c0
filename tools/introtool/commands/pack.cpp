// introtool pack: the program file from the bare intro, its four pictures and the release files.
#include <cstdio>

#include "introtool/commands/command.h"
#include "introtool/packer.h"

namespace {

const CommandLineSpec kSpec = {
    "introtool pack",
    "--exe EXE --farewell PICTURE --altered PICTURE --integrity PICTURE --logo PICTURE --out FILE "
    "[--release-dir DIR] [NAME...]",
    "Writes the program file FILE: the bare intro executable with the four pictures and the trailer\n"
    "appended, the trailer holding the release file names and the checksum of those files as they are\n"
    "now. Every input is checked first; each problem is one line naming its file, and nothing is\n"
    "written while there is one. The pictures are 8-bit BMP files of the slots' sizes: farewell\n"
    "197x200 (colours 0-253 only), altered 155x200, integrity 257x200, logo 568x142.",
    {
        {"--exe", "EXE", "the bare intro executable", true},
        {"--farewell", "PICTURE", "the farewell screen's picture", true},
        {"--altered", "PICTURE", "the picture shown when the release was altered", true},
        {"--integrity", "PICTURE", "the integrity check screen's picture", true},
        {"--logo", "PICTURE", "the logo of the animated screen", true},
        {"--out", "FILE", "the program file to write (written whole or not at all)", true},
        {"--release-dir", "DIR", "where the release files are (default: the current folder)"},
    },
    "NAME...  the release files, at most 7 bare names of 1 to 12 characters, in the order they are checked",
    0,
    -1,
    "0 packed, 1 a problem with an input (one line each), 2 bad arguments",
};

int RunPack(const ParsedArguments& arguments) {
  PackInputs in;
  in.executable = *arguments.Value("--exe");
  const char* slot_options[kImageSlots] = {"--farewell", "--altered", "--integrity", "--logo"};
  for (int s = 0; s < kImageSlots; ++s) in.pictures[s] = *arguments.Value(slot_options[s]);
  in.output = *arguments.Value("--out");
  if (const std::string* dir = arguments.Value("--release-dir")) in.release_dir = *dir;
  in.release_names = arguments.Operands();
  const auto problems = PackProgramFile(in);
  for (const auto& line : problems) std::fprintf(stderr, "%s\n", line.c_str());
  if (!problems.empty()) return 1;
  std::printf("packed %s with %zu release file(s)\n", in.output.c_str(), in.release_names.size());
  return 0;
}

}  // namespace

const Command kPackCommand = {
    "pack", "assemble a program file from the intro, four pictures and the release files", kSpec, RunPack};
