// introtool convert: a picture made into the BMP file its slot takes, as pack would append it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "introtool/commands/command.h"
#include "introtool/pack_checks.h"

namespace {

const CommandSyntax kSyntax = {
    "introtool convert",
    "IN OUT.bmp --slot NAME [--dither]",
    "Writes the 8-bit BMP file that `introtool pack` makes of the picture IN for the slot NAME\n"
    "(farewell, altered, integrity or logo): a PNG is fitted to the slot's colours as pack fits it (see\n"
    "`introtool pack --help`), a BMP is checked and copied. Each problem is one line naming the file;\n"
    "OUT.bmp is written whole or not at all.",
    {
        {"--slot", "NAME", "the slot the picture is for: farewell, altered, integrity or logo", true},
        {"--dither", nullptr, "dither a PNG that is fitted to the slot's colours"},
    },
    "IN OUT.bmp  the picture (PNG or BMP), and the BMP file to write",
    2,
    2,
    "0 written, 1 a problem with the picture or OUT.bmp, 2 bad arguments",
};

// Writes through a temporary file beside `path`; "" or the operating system's reason.
std::string WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp = path + ".convertXXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int saved = errno;
  const bool written = done == bytes.size() && ::fchmod(fd, 0644) == 0;
  if (::close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(written ? errno : saved);
    ::unlink(temp.c_str());
    return reason;
  }
  return {};
}

int RunConvert(const ParsedArguments& arguments) {
  const std::string& slot_name = *arguments.Value("--slot");
  int slot = -1;
  for (int s = 0; s < kImageSlots; ++s) {
    if (slot_name == kSlotNames[s]) slot = s;
  }
  if (slot < 0)
    return UsageError(kSyntax, "--slot takes farewell, altered, integrity or logo, not " + slot_name);
  const std::string& in = arguments.Operands()[0];
  const std::string& out = arguments.Operands()[1];
  const SlotPictureInput picture =
      ReadSlotPicture(in, static_cast<ImageSlot>(slot), arguments.Has("--dither"));
  for (const std::string& line : picture.problems) std::fprintf(stderr, "%s\n", line.c_str());
  if (!picture.problems.empty()) return 1;
  if (const std::string why = WriteWhole(out, picture.bmp); !why.empty()) {
    std::fprintf(stderr, "%s: cannot be written: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

const Command kConvertCommand = {"convert", "make a picture (PNG or BMP) into the BMP file its slot takes",
                                 kSyntax, RunConvert};
