// SPDX-License-Identifier: GPL-3.0-or-later
// What introtool does with outputs and inputs that a careless user or an attacker hands it: an output
// is only ever written as a regular file (a link is followed and its target written, the link stays; a
// device, FIFO or folder is refused and left as it is) and never over its input; a PNG bomb, a picture
// of the wrong size, a packed intro given as the bare one, a file with no pictures where its trailer
// points and a release folder that is none each end in one line naming the file; a BMP header's
// fields are written as the slot's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/slot_bmp.h"
#include "reliability_support.h"
#include "resources/trailer.h"
#include "support/tool_run.h"

namespace reliability {
namespace {

// The braces make the shift a 64-bit one: 3 << 30 is 3,221,225,472, which is past the
// 2,147,483,647 a 32-bit signed int can hold.
constexpr int64_t kThreeGigabytes = int64_t{3} << 30;

// Counts newline characters, so text after the last newline adds nothing. A message passes the
// one-line check only if it ends in a newline.
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Turning each char into uint8_t keeps its bits, so bytes of 0x80 and above come through unchanged
// even where char is signed.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadTextFile(path);
  return {text.begin(), text.end()};
}

// lstat reports on a link itself and not on what it leads to. A path with nothing at it gives 0,
// which equals none of the S_IF kinds, so a comparison with a wanted kind then fails.
mode_t KindAt(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// The highest byte goes first, as PNG and the zlib checksum want it: 568 (0x238) is appended as 00
// 00 02 38.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A PNG chunk is the data's length, a four-letter type, the data and a CRC-32. The length counts
// the data alone, while the CRC covers type and data, hence the `+ 4` in the last step.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  // Kept as an index because the inserts below may move the vector's storage, which would leave a
  // pointer dangling.
  const size_t type_at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBigEndian(png,
               static_cast<uint32_t>(crc32(0, png.data() + type_at, static_cast<uInt>(data.size() + 4))));
}

// An indexed 8-bit PNG of this size (two colours, every pixel 0) whose image data is `idat`.
std::vector<uint8_t> IndexedPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& idat,
                                bool interlaced = false) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  // Bit depth 8, colour type 3 (palette), compression 0, filter method 0, then 1 for the
  // seven-pass interlacing or 0 for none.
  header.insert(header.end(), {8, 3, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "PLTE", {0, 0, 0, 0, 200, 100});
  AppendChunk(png, "IDAT", idat);
  AppendChunk(png, "IEND", {});
  return png;
}

// Feeds `in` to the running stream `z` and returns just the bytes this call gave out. The stream
// keeps its window between calls, so the order of calls shapes the output. The spare 1024 bytes
// leave room for headers and flush markers when the input is empty or does not shrink.
std::vector<uint8_t> Deflated(z_stream& z, const std::vector<uint8_t>& in, int flush) {
  std::vector<uint8_t> out(in.size() + 1024);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The result differs by flush mode, Z_OK for a sync flush and Z_STREAM_END for a finish, so the
  // check is only against a stream error.
  EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
  out.resize(out.size() - z.avail_out);
  return out;
}

// The bytes of a width x height 8-bit image's rows with their filter bytes, in seven passes when
// interlaced.
size_t RowBytes(int width, int height, bool interlaced) {
  // Each row has one filter byte before its pixels: a 568x142 picture takes 142 * 569 = 80,798
  // bytes.
  if (!interlaced) return static_cast<size_t>(height) * (width + 1);
  struct Pass {
    int x0, y0, dx, dy;
  };
  // Each pass of PNG's interlacing as its first column and row and its steps across and down.
  const Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  size_t bytes = 0;
  for (const Pass& p : passes) {
    // Rounds up, so that a last partial step still counts as a column. For 568x142 the first pass
    // has 71 columns and 18 rows, 18 * 72 = 1,296 bytes; the seven passes together make 80,923,
    // more than the plain layout since there are more rows and so more filter bytes.
    const int columns = (width - p.x0 + p.dx - 1) / p.dx;
    const int rows = (height - p.y0 + p.dy - 1) / p.dy;
    // A pass with no column or no row is left out of the stream altogether, filter bytes included.
    // A picture one pixel wide, for example, has no second pass.
    if (columns > 0 && rows > 0) bytes += static_cast<size_t>(rows) * (columns + 1);
  }
  return bytes;
}

// A logo-sized PNG whose image data, after the picture's rows, goes on for `surplus_mib` MiB of zeros
// that compress a thousandfold; a sound zlib stream to its checksum, so the file is valid but for that.
std::vector<uint8_t> PngWithSurplusImageData(int surplus_mib, bool interlaced = false) {
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(ImageSlot::kLogo)];
  const std::vector<uint8_t> rows(RowBytes(g.width, g.height, interlaced), 0);
  const std::vector<uint8_t> zeros(1 << 20, 0);
  z_stream z{};
  deflateInit(&z, 9);
  // A sync flush ends each piece on a byte boundary, which is what lets the pieces be joined as
  // plain bytes further down.
  std::vector<uint8_t> idat = Deflated(z, rows, Z_SYNC_FLUSH);
  const std::vector<uint8_t> first = Deflated(z, zeros, Z_SYNC_FLUSH);
  // Compressed after a window of zeros, this piece may follow itself any number of times.
  const std::vector<uint8_t> again = Deflated(z, zeros, Z_SYNC_FLUSH);
  // Holds the closing block and the checksum. No input goes into it, so it refers back to nothing
  // and can follow any number of surplus pieces, or none.
  std::vector<uint8_t> end = Deflated(z, {}, Z_FINISH);
  deflateEnd(&z);
  // The first surplus MiB uses the piece made right after the rows and the loop adds the others,
  // so the total is exactly `surplus_mib` pieces; 0 leaves the rows alone.
  if (surplus_mib > 0) idat.insert(idat.end(), first.begin(), first.end());
  for (int i = 1; i < surplus_mib; ++i) idat.insert(idat.end(), again.begin(), again.end());
  uLong adler = adler32(adler32(0, nullptr, 0), rows.data(), static_cast<uInt>(rows.size()));
  const uLong zeros_adler = adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size()));
  // Combining checksums gives the Adler-32 of the whole output without running over it: for 4096
  // MiB that spares hashing 4 GiB. The checksum of one MiB of zeros is joined on once for each
  // piece.
  for (int i = 0; i < surplus_mib; ++i) adler = adler32_combine(adler, zeros_adler, zeros.size());
  // The last four bytes are zlib's own checksum. It covers the rows and the two MiB compressed
  // above, whatever `surplus_mib` is, so it is cut off and the combined one put in its place.
  end.resize(end.size() - 4);
  PutBigEndian(end, static_cast<uint32_t>(adler));
  idat.insert(idat.end(), end.begin(), end.end());
  return IndexedPng(g.width, g.height, idat, interlaced);
}

// A file of this size that takes no room (a hole).
void MakeSparseFile(const fs::path& path, int64_t bytes) {
  // The ASSERT macros return from the function on failure, which is why this helper returns void.
  // It ends only the helper, not the test that called it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Growing an empty file this way makes every byte read as zero without storing any, so the large
  // case needs no disk space to speak of.
  ASSERT_EQ(::ftruncate(fd, bytes), 0);
  ::close(fd);
}

// Every case runs in a folder holding the four slot pictures (farewell.bmp ...), a bare intro
// (`intro`), a release file (README.TXT) and a program file packed from them (`packed`).
struct Refusal {
  const char* name;
  // Makes what the case needs in the folder and returns the command line after `introtool` (or, when
  // its first word is `bash`, a shell's); an empty one skips the case (it needs root).
  std::function<std::vector<std::string>(const fs::path& folder)> make;
  // In the table below 0 stands for success, 1 for a refused input or output, and 2 for a `verify`
  // folder in which nothing can be looked up.
  int exit_code;
  const char* words;  // in the one line on standard error; nullptr when standard error stays empty
  std::function<void(const fs::path& folder)> after;
};

// Only the program file is given by its full path. The pictures, the output and README.TXT are
// relative names, so the command has to run inside the case's folder.
std::vector<std::string> Pack(const fs::path& folder, const std::string& out,
                              const std::string& exe = "intro", const std::string& logo = "logo.bmp") {
  return {"pack",        "--exe",       (folder / exe).string(), "--farewell", "farewell.bmp", "--altered",
          "altered.bmp", "--integrity", "integrity.bmp",         "--logo",     logo,           "--out",
          out,           "README.TXT"};
}

// The slot is fixed to the logo, so an input of any size other than the logo's is a wrong one.
std::vector<std::string> Convert(const std::string& in, const std::string& out) {
  return {"convert", in, out, "--slot", "logo"};
}

// Compares the text stored in the link, not the file it leads to. With the error code a missing
// link, or a plain file in its place, yields an empty path and a failed check instead of an
// exception.
void ExpectLinkTo(const fs::path& link, const fs::path& target) {
  std::error_code error;
  EXPECT_EQ(fs::read_symlink(link, error), target) << link << " is no longer a link";
}

// The packed file's picture of this slot (offsets from its trailer).
std::vector<uint8_t> PackedPicture(const fs::path& file, ImageSlot slot) {
  const std::vector<uint8_t> bytes = ReadBytes(file);
  // The trailer is the end of the file and starts with one 32-bit offset per slot, four bytes
  // each, so slot 3's entry lies 12 bytes into it.
  const size_t entry = bytes.size() - kTrailerBytes + 4 * static_cast<size_t>(slot);
  // The offset is little-endian and counts from the start of the file: 00 10 00 00 means 4096.
  const size_t at = bytes[entry] | bytes[entry + 1] << 8 | bytes[entry + 2] << 16 | bytes[entry + 3] << 24;
  return {
      bytes.begin() + static_cast<std::ptrdiff_t>(at),
      bytes.begin() + static_cast<std::ptrdiff_t>(at + kSlotGeometry[static_cast<int>(slot)].picture_bytes)};
}

// The logo with header fields no loader reads set to nonsense: 10^9 colours used, an image size of
// 0xFFFFFFFF, odd resolutions and reserved bytes.
std::vector<uint8_t> LogoWithWildHeader() {
  std::vector<uint8_t> bmp = MakeSlotPicture(ImageSlot::kLogo, 3);
  // BMP fields are little-endian, so 1,000,000,000 (0x3B9ACA00) is stored as 00 CA 9A 3B.
  const auto put = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(6, 0xDEADBEEF);
  put(34, 0xFFFFFFFF);
  put(38, 0x7FFFFFFF);
  put(42, 1);
  put(46, 1'000'000'000);
  return bmp;
}

// Both pictures must come from the logo with seed 3, as LogoWithWildHeader makes it, or the
// colours and pixels would differ as well. The sizes are asserted first because the comparisons
// below run over both ranges without a bounds check.
void ExpectSlotHeader(const std::vector<uint8_t>& written, const std::vector<uint8_t>& given) {
  const std::vector<uint8_t> own = MakeSlotPicture(ImageSlot::kLogo, 3);
  ASSERT_EQ(written.size(), own.size());
  // The file header and the info header take 14 + 40 = 54 bytes. The next check starts at 53, so
  // the header's last byte is compared twice; that holds because the wild header changes only
  // bytes 6 to 9 and 34 to 49.
  EXPECT_TRUE(std::equal(own.begin(), own.begin() + 54, written.begin())) << "the header is the slot's own";
  EXPECT_TRUE(std::equal(given.begin() + 53, given.end(), written.begin() + 53)) << "the rest as given";
}

const Refusal kRefusals[] = {
    {"ConvertOntoAFifoLeavesTheFifo",
     [](const fs::path& folder) {
       ::mkfifo((folder / "out.bmp").c_str(), 0644);
       // Nobody reads from this FIFO, so simply opening it for writing would block. The refusal
       // has to come before such an open.
       return Convert("logo.bmp", "out.bmp");
     },
     1, "out.bmp: cannot be written: it is a FIFO, and only a regular file is written",
     [](const fs::path& folder) { EXPECT_EQ(KindAt(folder / "out.bmp"), static_cast<mode_t>(S_IFIFO)); }},
    {"PackOntoAFolderLeavesTheFolder",
     [](const fs::path& folder) {
       // The folder must also stay empty, which shows that no half-made output was put into it.
       fs::create_directory(folder / "out");
       return Pack(folder, "out");
     },
     1, "out: cannot be written: it is a folder, and only a regular file is written",
     [](const fs::path& folder) { EXPECT_TRUE(fs::is_empty(folder / "out")); }},
    {"PackOntoADeviceNodeLeavesTheDevice",
     [](const fs::path& folder) -> std::vector<std::string> {
       // Character device 1,3 is Linux's null device. Making a device node takes privileges, so
       // when mknod fails the empty command line tells the loop to skip the case.
       if (::mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return {};
       return Pack(folder, "null");
     },
     1, "null: cannot be written: it is a device, and only a regular file is written",
     [](const fs::path& folder) { EXPECT_EQ(KindAt(folder / "null"), static_cast<mode_t>(S_IFCHR)); }},
    {"ConvertOntoALinkToDevFullLeavesTheLink",
     [](const fs::path& folder) {
       // Writes to /dev/full fail for lack of space. The message expected here speaks of a device
       // instead, so the kind of the link's target has to be judged and not a failed write
       // reported.
       fs::create_symlink("/dev/full", folder / "full.bmp");
       return Convert("logo.bmp", "full.bmp");
     },
     1, "full.bmp: cannot be written: it is a device, and only a regular file is written",
     [](const fs::path& folder) { ExpectLinkTo(folder / "full.bmp", "/dev/full"); }},
    {"ConvertOntoDevStdoutThatIsAPipeIsRefused",
     [](const fs::path&) {
       // A shell is needed to make standard output a pipe. Without pipefail the exit code would be
       // that of `cat`, and the tool's 1 would be lost.
       return std::vector<std::string>{
           "bash", "-c",
           "set -o pipefail; " + ShellWord(kIntroTool) + " convert logo.bmp /dev/stdout --slot logo | cat"};
     },
     1, "/dev/stdout: cannot be written: it is a FIFO, and only a regular file is written", nullptr},
    {"InspectRendersNoPictureOntoALinkToDevFullAndLeavesTheLink",
     [](const fs::path& folder) {
       // Only the logo's output name is blocked. The farewell picture must still be rendered, so a
       // refusal for one picture does not take away another that was written.
       fs::create_directory(folder / "shown");
       fs::create_symlink("/dev/full", folder / "shown" / "logo.png");
       return std::vector<std::string>{"inspect", "packed", "--render", "shown"};
     },
     1, "logo.png: cannot be written: it is a device, and only a regular file is written",
     [](const fs::path& folder) {
       ExpectLinkTo(folder / "shown" / "logo.png", "/dev/full");
       EXPECT_TRUE(fs::exists(folder / "shown" / "farewell.png"));
     }},
    {"PackThroughALinkWritesItsTargetAndKeepsTheLink",
     [](const fs::path& folder) {
       fs::create_directory(folder / "dist");
       // Old content that must be replaced in full. The result is compared with `packed`, made
       // from the same inputs, so packing has to give the same bytes each time.
       WriteBytes(folder / "dist" / "quorvantis", {1, 2, 3});
       fs::create_symlink("dist/quorvantis", folder / "latest");
       return Pack(folder, "latest");
     },
     0, nullptr,
     [](const fs::path& folder) {
       ExpectLinkTo(folder / "latest", "dist/quorvantis");
       EXPECT_EQ(ReadBytes(folder / "dist" / "quorvantis"), ReadBytes(folder / "packed"));
       // One entry in the folder means that no temporary file was left beside the target.
       EXPECT_EQ(std::distance(fs::directory_iterator(folder / "dist"), fs::directory_iterator()), 1);
     }},
    {"ConvertThroughTwoLinksToNoFileYetMakesTheTargetBesideTheLastLink",
     [](const fs::path& folder) {
       fs::create_directory(folder / "sub");
       fs::create_symlink("sub/link.bmp", folder / "first.bmp");
       // A relative target counts from the folder that holds the link: `../made.bmp` inside `sub`
       // is `made.bmp` in the case's folder. Resolving it from the working folder would put the
       // file one level too high.
       fs::create_symlink("../made.bmp", folder / "sub" / "link.bmp");
       return Convert("logo.bmp", "first.bmp");
     },
     0, nullptr,
     [](const fs::path& folder) {
       ExpectLinkTo(folder / "first.bmp", "sub/link.bmp");
       ExpectLinkTo(folder / "sub" / "link.bmp", "../made.bmp");
       EXPECT_EQ(ReadBytes(folder / "made.bmp"), ReadBytes(folder / "logo.bmp"));
     }},
    {"ConvertOntoALinkThatLeadsToItselfIsRefused",
     [](const fs::path& folder) {
       // The link names itself, so following it never ends. The wording expected is the system's
       // own text for ELOOP, which shows that the links are given up on and not followed for ever.
       fs::create_symlink("loop.bmp", folder / "loop.bmp");
       return Convert("logo.bmp", "loop.bmp");
     },
     1, "loop.bmp: cannot be written: Too many levels of symbolic links",
     [](const fs::path& folder) { ExpectLinkTo(folder / "loop.bmp", "loop.bmp"); }},
    {"ConvertOfAPictureOntoItselfIsRefused",
     [](const fs::path& folder) {
       // A PNG with no surplus is a good input, so only the clash of names can cause the refusal.
       // The check afterwards builds the same bytes again to prove that the input is unchanged.
       WriteBytes(folder / "logo.png", PngWithSurplusImageData(0));
       return Convert("logo.png", "logo.png");
     },
     1, "logo.png: the output would overwrite the input",
     [](const fs::path& folder) { EXPECT_EQ(ReadBytes(folder / "logo.png"), PngWithSurplusImageData(0)); }},
    {"ConvertOntoALinkToItsInputIsRefused",
     [](const fs::path& folder) {
       // Input and output have different names here, so comparing the two paths as text would not
       // notice that they are one file.
       fs::create_symlink("logo.bmp", folder / "same.bmp");
       return Convert("logo.bmp", "same.bmp");
     },
     1, "same.bmp: the output would overwrite the input",
     [](const fs::path& folder) { ExpectLinkTo(folder / "same.bmp", "logo.bmp"); }},
    {"APngWithGigabytesOfSurplusImageDataIsRefused",
     [](const fs::path& folder) {
       // 4096 pieces of 1 MiB unpack to 4 GiB, while the file itself takes only a few MiB.
       WriteBytes(folder / "bomb.png", PngWithSurplusImageData(4096));
       return Convert("bomb.png", "out.bmp");
     },
     1, "bomb.png: not a readable PNG: its image data goes on far past the picture's last row",
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.bmp")); }},
    {"AnInterlacedPngWithGigabytesOfSurplusImageDataIsRefused",
     [](const fs::path& folder) {
       WriteBytes(folder / "bomb.png", PngWithSurplusImageData(4096, true));
       return Convert("bomb.png", "out.bmp");
     },
     1, "bomb.png: not a readable PNG: its image data goes on far past the picture's last row",
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.bmp")); }},
    {"AnInterlacedPngWithNoSurplusIsTakenAsItIs",
     [](const fs::path& folder) {
       // The counterpart of the refusal above: the same builder with no surplus must pass, which
       // pins that refusal on the extra data and not on the interlacing.
       WriteBytes(folder / "plain.png", PngWithSurplusImageData(0, true));
       return Convert("plain.png", "out.bmp");
     },
     0, nullptr, [](const fs::path& folder) { EXPECT_TRUE(fs::exists(folder / "out.bmp")); }},
    {"APngWithNoSurplusIsTakenAsItIs",
     [](const fs::path& folder) {
       WriteBytes(folder / "plain.png", PngWithSurplusImageData(0));
       return Convert("plain.png", "out.bmp");
     },
     0, nullptr, [](const fs::path& folder) { EXPECT_TRUE(fs::exists(folder / "out.bmp")); }},
    {"AFullHdPngGetsTheSizeMessage",
     [](const fs::path& folder) {
       // The image data is empty, so no row could be decoded. Getting the size message means the
       // size is judged from the PNG's header first.
       WriteBytes(folder / "screen.png", IndexedPng(1920, 1080, {}));
       return Pack(folder, "out", "intro", "screen.png");
     },
     1, "screen.png: is 1920x1080; the logo picture is 568x142", nullptr},
    {"ALogoAtTwiceItsSizeGetsTheSizeMessage",
     [](const fs::path& folder) {
       // Exactly twice 568x142 in both directions. It is refused and not scaled down.
       WriteBytes(folder / "big.png", IndexedPng(1136, 284, {}));
       return Convert("big.png", "out.bmp");
     },
     1, "big.png: is 1136x284; the logo picture is 568x142", nullptr},
    {"ConvertWritesABmpWithTheSlotsOwnHeader",
     [](const fs::path& folder) {
       WriteBytes(folder / "wild.bmp", LogoWithWildHeader());
       return Convert("wild.bmp", "out.bmp");
     },
     0, nullptr,
     [](const fs::path& folder) { ExpectSlotHeader(ReadBytes(folder / "out.bmp"), LogoWithWildHeader()); }},
    {"PackAppendsABmpWithTheSlotsOwnHeader",
     [](const fs::path& folder) {
       WriteBytes(folder / "wild.bmp", LogoWithWildHeader());
       return Pack(folder, "out", "intro", "wild.bmp");
     },
     0, nullptr,
     [](const fs::path& folder) {
       // The picture is fetched through the packed file's trailer, so the case also needs that
       // slot's offset to be right.
       ExpectSlotHeader(PackedPicture(folder / "out", ImageSlot::kLogo), LogoWithWildHeader());
     }},
    {"PackOfAnAlreadyPackedIntroIsRefused",
     [](const fs::path& folder) { return Pack(folder, "twice", "packed"); }, 1,
     "packed: is already a packed program file (it ends in four pictures and a trailer); pack takes the "
     "bare intro",
     [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "twice")); }},
    {"InspectOfAnAllZero3GigabyteFileFindsNoPicture",
     [](const fs::path& folder) {
       // In a file of zeros the four offsets in the trailer are 0 as well. They point at the
       // file's first byte, where no picture starts, so all four slots are named. The size also
       // takes file positions past the signed 32-bit range.
       MakeSparseFile(folder / "zero.exe", kThreeGigabytes);
       return std::vector<std::string>{"inspect", "zero.exe"};
     },
     1, "zero.exe: no picture is where the trailer points (slots 0, 1, 2, 3)", nullptr},
    {"InspectOfAPictureMovedAwayNamesItsSlot",
     [](const fs::path& folder) {
       std::vector<uint8_t> bytes = ReadBytes(folder / "packed");
       // Slot 2's entry starts 4 * 2 = 8 bytes into the trailer, and its first byte is the lowest
       // one. The other three entries stay right, so the message may name slot 2 alone.
       bytes[bytes.size() - kTrailerBytes + 8] -= 1;  // the integrity picture's offset, one byte early
       WriteBytes(folder / "moved.exe", bytes);
       return std::vector<std::string>{"inspect", "moved.exe"};
     },
     1, "moved.exe: no picture is where the trailer points (slot 2)", nullptr},
    {"VerifyWithAFifoForTheFolderSaysSoOnce",
     [](const fs::path& folder) {
       ::mkfifo((folder / "pipe").c_str(), 0644);
       // The program file is sound and only the folder is wrong. The single line expected means
       // the tool complains about the folder once, not once for each file it would look for there.
       return std::vector<std::string>{"verify", "packed", "pipe"};
     },
     2, "pipe: the release files cannot be looked up there: not a folder", nullptr},
    {"VerifyWithAMissingFolderSaysSoOnce",
     [](const fs::path&) {
       return std::vector<std::string>{"verify", "packed", "gone"};
     },
     2, "gone: the release files cannot be looked up there: No such file or directory", nullptr},
};

// Runs the table in order: build a fresh folder, let the case prepare it and name its command, run
// that, then check exit code, standard error and what is left on disk. EXPECT failures do not stop
// the loop, so one bad case leaves the others to run.
TEST(ToolRefusal, EachEndsAsItShouldWithOneLineNamingTheFileAndLeavesWhatIsNotItsOwn) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so links, FIFOs and outputs of one case cannot reach the next.
    TempFolder folder;
    WriteSlotPictureFiles(folder.path().string(), 3);
    WriteBytes(folder.path() / "intro", MakePeExecutable(4096));
    WriteBytes(folder.path() / "README.TXT", PatternBytes(700, 9));
    // An ASSERT, because many cases read `packed`: if this plain pack fails, the whole table stops
    // here.
    ASSERT_EQ(RunTool(kIntroTool, Pack(folder.path(), "packed"), folder.path()).exit_code, 0);
    std::vector<std::string> args = c.make(folder.path());
    if (args.empty()) {
      std::printf("[  SKIPPED ] %s: needs root\n", c.name);
      continue;
    }
    // `bash` as the first word is a marker as well as the program, so it is dropped from the
    // arguments passed on.
    const bool shell = args.front() == "bash";
    const ToolResult run =
        shell ? RunTool("bash", std::vector<std::string>(args.begin() + 1, args.end()), folder.path(), 20)
              : RunTool(kIntroTool, args, folder.path(), 20);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.stderr_text;
    // A successful run has to be silent on standard error, so even a warning fails the case.
    if (c.words == nullptr) {
      EXPECT_EQ(run.stderr_text, "");
    } else {
      // The words are searched for anywhere in the text, since something may stand before them,
      // such as the folder in the full path that Pack gives for the program file.
      EXPECT_NE(run.stderr_text.find(c.words), std::string::npos) << run.stderr_text;
      EXPECT_EQ(Lines(run.stderr_text), 1u) << run.stderr_text;
    }
    if (c.after) c.after(folder.path());
  }
}

}  // namespace
}  // namespace reliability
