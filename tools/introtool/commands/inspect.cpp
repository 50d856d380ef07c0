// SPDX-License-Identifier: GPL-3.0-or-later
// introtool inspect: a program file's trailer as the intro reads it, and its pictures rendered as the
// intro loads them.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "introtool/commands/command.h"
#include "introtool/pack_checks.h"
#include "introtool/png_writer.h"
#include "introtool/regular_file.h"
#include "introtool/slot_load.h"
#include "introtool/texts_file.h"
#include "introtool/trailer_view.h"
#include "platform/display.h"
#include "platform/process.h"
#include "resources/picture.h"

namespace {

// Prints what the trailer of a program file says and checks that it holds together: whether each
// picture fits before the trailer and starts like a BMP, which release files are named, and
// whether the texts block can be read. With --render the pictures are also loaded through the
// intro's own loading code and saved as PNG files. The listing goes to standard output first, and
// a fault in one picture or in the texts does not cut it short. Faults are gathered and settle the
// exit status at the end.
const CommandSyntax kSyntax = {
    "introtool inspect",
    "FILE [--render DIR]",
    "Shows the trailer of the program file FILE: the file offset of each picture, the release file\n"
    "names and the expected checksum; then the texts the file carries (or that it carries none), or\n"
    "what is wrong with its texts block. With --render,\n"
    "each picture is also loaded as the intro loads it (palette and rows from the file) and written as\n"
    "an indexed PNG into DIR: farewell.png, altered.png, integrity.png, logo.png.",
    {
        {"--render", "DIR", "also write each slot's picture, as the intro shows it, as a PNG into DIR"},
    },
    "FILE  the program file",
    1,
    1,
    "0 the trailer is sound (and every picture rendered), 1 a picture lies past the trailer, has no\n"
    "BMP header where the trailer points or cannot be rendered, the texts block is damaged, or the\n"
    "file cannot be read, 2 a bad command line",
};

// Whether a BMP file's signature stands at this offset of the file.
bool StartsWithBmpHeader(const std::string& program_file, uint32_t offset) {
  // A file that cannot be opened or a read that comes up short gives false, the same answer as a
  // wrong signature; the reason is dropped.
  std::string why;
  const int fd = OpenRegularFile(program_file, &why);
  if (fd < 0) return false;
  char signature[2] = {};
  // Both bytes must have been read before they are compared.
  const bool found = ReadAt(fd, offset, signature, sizeof signature, &why) == 2 && signature[0] == 'B' &&
                     signature[1] == 'M';
  ::close(fd);
  return found;
}

bool RenderSlots(const std::string& program_file, const TrailerView& view, const std::string& dir) {
  std::error_code error;
  // A folder that is already there is fine; only a real failure sets the error.
  std::filesystem::create_directories(dir, error);
  if (error) {
    Problem(dir + ": cannot be created: " + error.message());
    return false;
  }
  // One bad slot clears this flag but does not end the loop, so the remaining pictures are still
  // rendered.
  bool all = true;
  for (int s = 0; s < kImageSlots; ++s) {
    const SlotGeometry& g = kSlotGeometry[s];
    const std::string name = std::string(kSlotNames[s]) + ".png";
    // The offset is a 32-bit value from the file and may be anything. Adding in 64 bits keeps an
    // offset near 4294967295 from wrapping round to a small number and passing the test.
    if (static_cast<int64_t>(view.offsets[s]) + g.picture_bytes > view.file_bytes) {
      Problem(program_file + ": slot " + std::to_string(s) + " lies past the end of the file, not rendered");
      all = false;
      continue;
    }
    const auto slot = static_cast<ImageSlot>(s);
    // The load fills the shared screen or logo memory and the palette, so the PNG has to be
    // written before the next slot is loaded.
    if (const int code = LoadSlotAsTheIntroDoes(program_file, slot); code != 0) {
      Problem(program_file + ": slot " + std::to_string(s) +
              " cannot be loaded as the intro loads it (run-time error " + std::to_string(code) + ")");
      all = false;
      continue;
    }
    const std::string path = (std::filesystem::path(dir) / name).string();
    std::string problem;
    if (slot == ImageSlot::kLogo) {
      // The logo is kept as separate rows, while the PNG writer takes one block, so the rows are
      // joined first.
      std::vector<uint8_t> logo(static_cast<size_t>(kLogoWidth) * kLogoHeight);
      for (int r = 0; r < kLogoHeight; ++r)
        std::memcpy(&logo[static_cast<size_t>(r) * kLogoWidth], LogoRows[r], kLogoWidth);
      problem = WriteIndexedPng(path, kLogoWidth, kLogoHeight, logo.data(), CurrentPalette());
      // Drops the loaded logo after its rows and palette have been used for the PNG.
      ResetPictures();
    } else {
      // The other slots are saved as the full screen, not cut to the picture's width as init does.
      problem = WriteIndexedPng(path, kScreenWidth, kScreenHeight, ScreenMemory, CurrentPalette());
    }
    if (!problem.empty()) {
      Problem(path + ": cannot be written: " + problem);
      all = false;
    } else {
      std::printf("rendered slot %d to %s\n", s, path.c_str());
    }
  }
  return all;
}

int RunInspect(const ParsedArguments& arguments) {
  const std::string& file = arguments.Operands()[0];
  std::string error;
  const auto view = ReadTrailerView(file, &error);
  // Without a readable trailer there is nothing to list, so this is the one fault that ends the
  // command at once.
  if (!view) {
    Problem(error);
    return 1;
  }
  std::printf("%s: %lld bytes, trailer at %lld\n", file.c_str(), static_cast<long long>(view->file_bytes),
              static_cast<long long>(view->file_bytes - kTrailerBytes));
  std::string missing;  // the slots with no picture where the trailer points
  for (int s = 0; s < kImageSlots; ++s) {
    const SlotGeometry& g = kSlotGeometry[s];
    // The picture has to end at or before the trailer's first byte, not merely inside the file.
    const bool fits =
        static_cast<int64_t>(view->offsets[s]) + g.picture_bytes <= view->file_bytes - kTrailerBytes;
    // The signature is looked up only for a picture that fits, so the listing gives one reason per
    // slot, with running past the trailer named first.
    const bool picture = fits && StartsWithBmpHeader(file, view->offsets[s]);
    // Slots 0 and 2 give "0, 2"; the text is used again in the closing error line.
    if (!picture) missing += (missing.empty() ? "" : ", ") + std::to_string(s);
    std::printf("slot %d %-9s offset %10u  %6d bytes  %3dx%d%s\n", s, kSlotNames[s], view->offsets[s],
                g.picture_bytes, g.width, g.height,
                !fits     ? "  (runs past the trailer)"
                : picture ? ""
                          : "  (no BMP header there)");
  }
  std::printf("release files: %zu\n", view->names.names.size());
  for (const auto& name : view->names.names) std::printf("  %s\n", PrintableName(name).c_str());
  if (view->names.malformed) std::printf("  (a record's length byte exceeds 12: the list is damaged)\n");
  std::printf("expected checksum: %s\n", HexBytes(view->expected).c_str());
  std::printf("build constant:    %s\n", HexBytes(kChecksumStart).c_str());
  std::string texts_problem;  // a damaged block fails inspect, as it stops the intro
  // Three outcomes follow: a problem text means a damaged block, no texts and no problem means no
  // block, and otherwise the texts are listed.
  const auto texts = ReadProgramTexts(file, *view, &texts_problem);
  if (!texts_problem.empty()) {
    std::printf("texts: damaged: %s (the intro stops with run-time error %d)\n", texts_problem.c_str(),
                kErrorTextsDamaged);
  } else if (!texts) {
    std::printf("texts: the intro's own (no texts block)\n");
  } else {
    // The block's offset is stored low byte first: bytes 16, 39, 0, 0 give 16 + 39 * 256 = 10000.
    // The top byte is made unsigned before its shift so that a value of 128 or more does not run
    // into the sign bit.
    std::printf("texts: the group's own, a block at %u\n",
                view->reserved[0] | view->reserved[1] << 8 | view->reserved[2] << 16 |
                    static_cast<unsigned>(view->reserved[3]) << 24);
    std::string body = WriteTextsFile(*texts);
    std::string indented;
    // Goes through the texts line by line, leaving out comment lines and indenting the rest. If
    // the last line has no newline, find returns npos, substr stops at the end of the text, and
    // the loop ends there.
    for (size_t at = 0; at < body.size();) {
      const size_t end = body.find('\n', at);
      const std::string line = body.substr(at, end - at);
      if (!line.starts_with("#")) indented += "  " + line + "\n";
      at = end == std::string::npos ? body.size() : end + 1;
    }
    std::fputs(indented.c_str(), stdout);
  }
  // Puts the listing out before any error lines that follow, which keeps them in order when both
  // streams go to one place.
  std::fflush(stdout);
  // Rendering comes before the missing pictures are reported, so the slots that are sound still
  // get their PNG files.
  if (const std::string* dir = arguments.Value("--render");
      dir != nullptr && !RenderSlots(file, *view, *dir)) {
    return 1;
  }
  if (!missing.empty()) {
    // Slot numbers have one digit, so text longer than one character means more than one slot.
    Problem(file + ": no picture is where the trailer points (slot" + (missing.size() > 1 ? "s " : " ") +
            missing + ")");
    return 1;
  }
  return texts_problem.empty() ? 0 : 1;
}

}  // namespace

const Command kInspectCommand = {
    "inspect", "show a program file's trailer (and render its pictures with --render)", kSyntax, RunInspect};
