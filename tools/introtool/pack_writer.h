// The packed program file assembled and written: the executable, the four pictures and the trailer,
// written whole or not at all, and only as a regular file.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "resources/trailer.h"

// Picture input paths by slot number (farewell, altered, integrity, logo).
struct PackInputs {
  std::string executable;
  std::array<std::string, kImageSlots> pictures;
  std::string output;
  std::string release_dir = ".";
  std::vector<std::string> release_names;
  bool dither = false;  // when a picture has to be fitted to its slot's colours
};

// Checks every input and writes the program file; on any problem returns the lines and leaves no output.
std::vector<std::string> PackProgramFile(const PackInputs& inputs);
