// SPDX-License-Identifier: GPL-3.0-or-later
// artgen: paints the intro's four pictures and writes them as the BMP files of the four slots.
// The output is the same, byte for byte, on every run. To see them as the intro shows them, pack them
// and run `introtool record PROGRAM --out DIR --snapshots`.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "art.h"
#include "common/arguments.h"

namespace {

const CommandSyntax kSyntax = {
    "artgen",
    "--out DIR",
    "Paints the intro's four pictures and writes them into DIR as farewell.bmp, altered.bmp,\n"
    "integrity.bmp and logo.bmp, in the form each slot takes. The same bytes on every run.",
    {{"--out", "DIR", "the folder to write the pictures into (it must exist)", true}},
    nullptr,
    0,
    0,
};

// "" when written, otherwise the operating system's reason.
std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::strerror(errno);
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  const int saved = errno;
  if (std::fclose(file) != 0 || !written) return std::strerror(written ? errno : saved);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  ParsedArguments arguments;
  if (const auto problem =
          ParseArguments(kSyntax, std::vector<std::string>(argv + 1, argv + argc), arguments)) {
    return UsageError(kSyntax, *problem);
  }
  if (arguments.HelpAsked()) {
    std::fputs(HelpText(kSyntax).c_str(), stdout);
    return 0;
  }
  const std::string out_dir = *arguments.Value("--out");
  try {
    const struct {
      const char* name;
      ImageSlot slot;
      artgen::Picture (*paint)();
    } pictures[] = {
        {"farewell.bmp", ImageSlot::kFarewell, artgen::PaintFarewell},
        {"altered.bmp", ImageSlot::kAltered, artgen::PaintAltered},
        {"integrity.bmp", ImageSlot::kIntegrity, artgen::PaintIntegrity},
        {"logo.bmp", ImageSlot::kLogo, artgen::PaintLogo},
    };
    for (const auto& p : pictures) {
      const std::string path = out_dir + "/" + p.name;
      if (const std::string why = WriteFile(path, artgen::EncodeBmp(p.slot, p.paint())); !why.empty()) {
        std::fprintf(stderr, "artgen: %s: cannot be written: %s\n", path.c_str(), why.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "artgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
