// artgen: paints the intro's four pictures and writes them as the BMP files of the four slots.
//   artgen --out DIR [--preview DIR]
// The output is the same, byte for byte, on every run.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "art.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

int Usage() {
  std::fprintf(stderr, "usage: artgen --out DIR [--preview DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir;
  std::string preview_dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
      preview_dir = argv[++i];
    } else {
      return Usage();
    }
  }
  if (out_dir.empty()) return Usage();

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
      if (!WriteFile(path, artgen::EncodeBmp(p.slot, p.paint()))) {
        std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "artgen: %s\n", e.what());
    return 1;
  }

  if (!preview_dir.empty() && !artgen::WritePreviews(out_dir, preview_dir)) {
    std::fprintf(stderr, "artgen: cannot write the previews to %s\n", preview_dir.c_str());
    return 1;
  }
  return 0;
}
