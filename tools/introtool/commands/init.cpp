// SPDX-License-Identifier: GPL-3.0-or-later
// introtool init: a folder to start a group's own intro from: the texts file with the intro's own
// texts, the four default pictures as PNG and a README of the steps.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "introtool/commands/command.h"
#include "introtool/intro_places.h"
#include "introtool/pack_checks.h"
#include "introtool/png_writer.h"
#include "introtool/slot_load.h"
#include "introtool/texts_file.h"
#include "introtool/trailer_view.h"
#include "platform/display.h"
#include "platform/process.h"
#include "resources/picture.h"

namespace {

// The 1 and 1 after the operand text are min_operands and max_operands: RunInit takes
// Operands()[0] without a check of its own and relies on them. usage_status is not given, so it
// keeps its default 2, the number the exit status text names for bad arguments.
const CommandSyntax kSyntax = {
    "introtool init",
    "DIR [--from PROGRAM]",
    "Writes a starting folder for a group's own intro into DIR (created; files already there are kept,\n"
    "and nothing is written while one of the files exists): texts.toml with the intro's own texts,\n"
    "farewell.png, altered.png, integrity.png and logo.png (the default pictures as the screen shows\n"
    "them) and README with the steps from there to the packed intro.",
    {
        {"--from", "PROGRAM",
         "take the texts and pictures from this program file (default: the packed "
         "default release beside the installed tools)"},
    },
    "DIR  the folder to write",
    1,
    1,
    "0 written, 1 a file exists or cannot be written, or no program file to start from, 2 bad arguments",
};

// Written out as it stands, with no substitution, so {email} and {homepage} reach the reader
// literally. The picture names and sizes are typed by hand here, while RunInit takes them from
// kSlotNames and kSlotGeometry; a change there has to be repeated in this text.
constexpr const char* kReadme =
    "Your own intro, from this folder\n"
    "\n"
    "1. Edit texts.toml: every text the intro shows (each key may be left out; the comments say\n"
    "   where each text goes, how long it may be and which characters it takes). {email} and\n"
    "   {homepage} stand for the addresses.\n"
    "2. Replace the pictures with your own PNG files of the same sizes (truecolour is fine; the colours\n"
    "   are fitted to each screen): farewell.png 197x200, altered.png 155x200, integrity.png 257x200,\n"
    "   logo.png 568x142.\n"
    "3. Put your release files (for example GROUP.NFO and FILE_ID.DIZ) beside them.\n"
    "4. Pack, for each target you want (every problem is one line naming its file and place):\n"
    "     introtool pack --texts texts.toml --farewell farewell.png --altered altered.png \\\n"
    "       --integrity integrity.png --logo logo.png --out myintro GROUP.NFO FILE_ID.DIZ\n"
    "   and the same with --target windows (writes myintro.exe) or --target web --out web (a folder\n"
    "   for any static web server: python3 -m http.server run in it serves it at http://localhost:8000/).\n"
    "5. Check it: introtool verify myintro (introtool verify web for the web folder); look at it:\n"
    "   introtool record myintro --out shots --snapshots\n"
    "6. Zip the program file with the release files: zip myintro.zip myintro GROUP.NFO FILE_ID.DIZ\n";

// The packed default release: installed (the game's own, or the one beside the web page the tools
// carry), or in the build tree's release folder.
std::string DefaultProgramFile() {
  std::string looked;
  if (const auto intro = FindBareIntro(PackTarget::kLinux, &looked)) {
    namespace fs = std::filesystem;
    // The places are tried in order and the first regular file wins. They are relative to the
    // folder of the bare intro: with /usr/lib/quorvantis-tools/intro the first is
    // /usr/lib/games/quorvantis/quorvantis and the third
    // /usr/share/doc/quorvantis/example/quorvantis.
    const fs::path bare(*intro);
    const fs::path lib = bare.parent_path();
    for (const fs::path& place :
         {lib / ".." / "games" / "quorvantis" / "quorvantis", lib / "web" / "quorvantis",
          lib / ".." / ".." / "share" / "doc" / "quorvantis" / "example" / "quorvantis",
          lib / ".." / "release" / "quorvantis"}) {
      // With an error code, a place that is missing or cannot be examined counts as no file
      // instead of throwing, and the search goes on. lexically_normal folds the ".." parts as text
      // only, for a readable path in the messages.
      std::error_code error;
      if (fs::is_regular_file(place, error)) return place.lexically_normal().string();
    }
  }
  return {};
}

// Everything read from the program file's trailer and texts comes before the folder is created, so
// a bad program file leaves no new folder behind.
int RunInit(const ParsedArguments& arguments) {
  namespace fs = std::filesystem;
  const fs::path dir(arguments.Operands()[0]);
  const std::string* from = arguments.Value("--from");
  const std::string program = from != nullptr ? *from : DefaultProgramFile();
  if (program.empty()) {
    Problem("init: no default release found to start from; give --from PROGRAM");
    return 1;
  }
  std::string error;
  const auto view = ReadTrailerView(program, &error);
  if (!view) {
    Problem(error);
    return 1;
  }
  // The test is on the error and not on the result: a program that carries no texts of its own is
  // a valid start, and DefaultGroupTexts is then written further down.
  const auto texts = ReadProgramTexts(program, *view, &error);
  if (!error.empty()) {
    Problem(program + ": " + error);
    return 1;
  }
  // Must name every file written below. The pictures' names are built there from kSlotNames and
  // ".png", so a renamed slot needs the same change here or the check for existing files misses
  // it.
  const char* const files[] = {"texts.toml",  "README",        "farewell.png",
                               "altered.png", "integrity.png", "logo.png"};
  std::error_code fs_error;
  // A folder that exists already makes this return false without an error, so only the error code
  // tells a failure.
  fs::create_directories(dir, fs_error);
  if (fs_error) {
    Problem(dir.string() + ": cannot be created: " + fs_error.message());
    return 1;
  }
  // The loop runs to its end before giving up, so that one run names every file in the way.
  bool exists = false;
  for (const char* file : files) {
    if (fs::exists(dir / file, fs_error)) {
      Problem((dir / file).string() + ": exists already; nothing written");
      exists = true;
    }
  }
  if (exists) return 1;
  for (const auto& [file, text] :
       {std::pair{"texts.toml", WriteTextsFile(texts ? *texts : DefaultGroupTexts())},
        std::pair{"README", std::string(kReadme)}}) {
    // The "x" makes fopen fail if the file exists, so one that appeared since the check above is
    // not overwritten. The result of fclose counts too, because buffered text may reach the disk
    // only then.
    FILE* f = std::fopen((dir / file).c_str(), "wx");
    if (f == nullptr || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
      Problem((dir / file).string() + ": cannot be written");
      return 1;
    }
  }
  // Each slot goes through the loader, whose results are shared globals: the pixels are in
  // ScreenMemory or LogoRows and the colours in CurrentPalette. A picture therefore has to be
  // copied and written before the next slot is loaded.
  for (int s = 0; s < kImageSlots; ++s) {
    const SlotGeometry& g = kSlotGeometry[s];
    const auto slot = static_cast<ImageSlot>(s);
    if (const int code = LoadSlotAsTheIntroDoes(program, slot); code != 0) {
      Problem(program + ": slot " + std::to_string(s) + " cannot be loaded (run-time error " +
              std::to_string(code) + ")");
      return 1;
    }
    // The picture alone, cut from the screen where its slot puts it (the logo from its rows).
    const SlotPaletteRule& rule = kSlotPaletteRules[s];
    // One byte a pixel, rows packed without padding: 197x200 for the farewell picture makes 39400
    // bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
      // Screen rows are a whole screen width apart, whatever the picture's width, while rows in
      // pixels are g.width apart. On a 320-pixel screen, row 2 of a 197-pixel picture is read from
      // 640 plus first_column and stored at 394.
      const uint8_t* row =
          slot == ImageSlot::kLogo ? LogoRows[y] : ScreenMemory + y * kScreenWidth + rule.first_column;
      std::copy(row, row + g.width, pixels.begin() + static_cast<ptrdiff_t>(y) * g.width);
    }
    if (slot == ImageSlot::kLogo) ResetPictures();
    const std::string path = (dir / (std::string(kSlotNames[s]) + ".png")).string();
    // An empty string means success; otherwise it is the reason.
    if (const std::string problem = WriteIndexedPng(path, g.width, g.height, pixels.data(), CurrentPalette());
        !problem.empty()) {
      Problem(path + ": cannot be written: " + problem);
      return 1;
    }
  }
  std::printf("wrote %s: texts.toml, README and the four pictures, from %s\n", dir.c_str(), program.c_str());
  return 0;
}

}  // namespace

// The command keeps a reference to kSyntax, not a copy, so kSyntax has to stay an object that
// lives as long as the program.
const Command kInitCommand = {"init", "write a starting folder for a group's own intro", kSyntax, RunInit};
