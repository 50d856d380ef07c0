// SPDX-License-Identifier: GPL-3.0-or-later
// introtool convert: a picture made into the BMP file its slot takes, as pack would append it.
#include <cstdio>
#include <string>

#include "introtool/commands/command.h"
#include "introtool/output_file.h"
#include "introtool/pack_checks.h"
#include "introtool/regular_file.h"

namespace {

// Turns one picture into the BMP file of the slot named on the command line. The slot name is
// resolved to an index first, then the output path is checked, and only then is the picture read,
// checked or fitted. The resulting bytes are written in one go, so a problem found earlier leaves
// the output file untouched. Exit status 2 is for a wrong slot name, 1 for trouble with the files.
const CommandSyntax kSyntax = {
    "introtool convert",
    "IN OUT.bmp --slot NAME [--dither]",
    "Writes the 8-bit BMP file that `introtool pack` makes of the picture IN for the slot NAME\n"
    "(farewell, altered, integrity or logo): a PNG is fitted to the slot's colours as pack fits it (see\n"
    "`introtool pack --help`), a BMP is checked and copied with the header the slot's BMP has. Each\n"
    "problem is one line naming the file. OUT.bmp is written whole or not at all, only as a regular\n"
    "file (a link is followed and its target written; a device, FIFO or folder is refused), and never\n"
    "over IN. One line says how the picture was taken or fitted: the colours used and the mean error\n"
    "per channel against the PNG, after the 6-bit DAC.",
    {
        {"--slot", "NAME", "the slot the picture is for: farewell, altered, integrity or logo", true},
        {"--dither", nullptr, "dither a PNG that is fitted to the slot's colours"},
    },
    "IN OUT.bmp  the picture (PNG or BMP), and the BMP file to write",
    2,
    2,
    "0 written, 1 a problem with the picture or OUT.bmp, 2 a bad command line",
};

int RunConvert(const ParsedArguments& arguments) {
  const std::string& slot_name = *arguments.Value("--slot");
  int slot = -1;
  // The position in kSlotNames doubles as the ImageSlot value in the cast further down, so the two
  // must keep the same order. A name that matches nothing leaves -1.
  for (int s = 0; s < kImageSlots; ++s) {
    if (slot_name == kSlotNames[s]) slot = s;
  }
  if (slot < 0)
    return UsageError(kSyntax, "--slot takes farewell, altered, integrity or logo, not " + slot_name);
  const std::string& in = arguments.Operands()[0];
  const std::string& out = arguments.Operands()[1];
  // Tested before the picture is read; otherwise the write at the end would replace the user's
  // source picture.
  if (SameFile(in, out)) {
    Problem(out + ": the output would overwrite the input");
    return 1;
  }
  // A destination that cannot take the file is reported here, before any work goes into fitting
  // the picture.
  if (const std::string why = OutputProblem(out); !why.empty()) {
    Problem(out + ": cannot be written: " + why);
    return 1;
  }
  const SlotPictureInput picture =
      ReadSlotPicture(in, static_cast<ImageSlot>(slot), arguments.Has("--dither"));
  // Every problem is printed before the command stops, so the user can mend them all in one go.
  for (const std::string& line : picture.problems) Problem(line);
  if (!picture.problems.empty()) return 1;
  std::printf("%s\n", picture.summary.c_str());
  // An empty string means success; text is the reason the write failed.
  if (const std::string why = WriteWholeFile(out, picture.bmp, 0644); !why.empty()) {
    Problem(out + ": cannot be written: " + why);
    return 1;
  }
  if (arguments.Verbose()) {
    std::fprintf(stderr, "introtool: wrote %s (%zu bytes) for the %s slot\n", out.c_str(), picture.bmp.size(),
                 slot_name.c_str());
  }
  return 0;
}

}  // namespace

const Command kConvertCommand = {"convert", "make a picture (PNG or BMP) into the BMP file its slot takes",
                                 kSyntax, RunConvert};
