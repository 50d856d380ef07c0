// SPDX-License-Identifier: GPL-3.0-or-later
// PNG pictures for the slots: an indexed PNG whose palette fits is used as it is, anything else is
// fitted to the slot's palette rule (its entries only, 6-bit colours, red 0, darkest first, brightest
// last); sizes and broken files are one line naming the file. End to end: a truecolour PNG packed and
// rendered back by `inspect --render` is the picture within the quantiser's error, `convert` writes the
// picture `pack` appends, `pack` finds the installed bare intro, and `record --video` shows its progress
// on a terminal only.
#include "introtool/picture_fit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "introtool/pack_checks.h"
#include "resources/picture.h"
#include "support/headless_run.h"
#include "support/png_reader.h"
#include "support/program_file.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// A PNG in memory: RGB (3 bytes a pixel), RGBA (4) or indexed (1, with a palette and optional alpha).
struct PngPicture {
  int width = 0;
  int height = 0;
  int colour_type = PNG_COLOR_TYPE_RGB;
  // Rows run from the top down without padding, so the size must be width x height x bytes per
  // pixel; EncodePng works out the last factor from it.
  std::vector<uint8_t> pixels;
  std::vector<png_color> palette;
  std::vector<uint8_t> palette_alpha;  // a tRNS chunk when not empty
};

// The write callback for libpng: the io pointer is the vector that EncodePng registered, so the
// encoded file grows in memory as libpng produces it.
void AppendBytes(png_structp png, png_bytep data, size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// Encodes at 8 bits a channel or index. The caller must fill in pixels that match colour_type, as
// nothing here compares the two.
std::vector<uint8_t> EncodePng(const PngPicture& p) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point with a nonzero value. The block is then
  // skipped, and the structures are still freed below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
                 p.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that come before
    // the pixels; the transparency belongs to palette entries and so follows it.
    if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    if (!p.palette_alpha.empty()) {
      png_set_tRNS(png, info, p.palette_alpha.data(), static_cast<int>(p.palette_alpha.size()), nullptr);
    }
    png_write_info(png, info);
    // For a logo-sized RGB picture this is 241968 / (568 x 142) = 3, and for an indexed one 1. It
    // gives the step from one row to the next.
    const size_t bytes_per_pixel = p.pixels.size() / (static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
      png_write_row(
          png, const_cast<png_bytep>(p.pixels.data() + static_cast<size_t>(y) * p.width * bytes_per_pixel));
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

// The slot is used as an index unchecked, so it must be a valid slot number.
const SlotGeometry& Geometry(int slot) { return kSlotGeometry[static_cast<size_t>(slot)]; }

// How many table entries a slot's picture may use.
int UsableEntries(int slot) {
  // The highest index counts from zero, hence the + 1: a 256-entry table whose pixels may go up to
  // 99 would give 100. The smaller limit wins.
  const SlotPaletteRule& rule = kSlotPaletteRules[static_cast<size_t>(slot)];
  return std::min(rule.table_entries, rule.highest_pixel_index + 1);
}

// A smooth truecolour picture of the slot's size, with red in it (which the screen cannot show).
PngPicture Gradient(int slot) {
  // Red comes from a product of sine and cosine between -1 and 1, so 127.5 + 127.5 x product stays
  // within 0 to 255 and the cast loses nothing.
  const SlotGeometry& g = Geometry(slot);
  PngPicture p{g.width, g.height, PNG_COLOR_TYPE_RGB, {}, {}, {}};
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      // A smooth, photo-like picture with strong reds.
      p.pixels.push_back(
          static_cast<uint8_t>(std::lround(127.5 + 127.5 * std::sin(x / 23.0) * std::cos(y / 31.0))));
      // Dividing by width - 1 makes the last column reach exactly 255. For a width of 568, column
      // 0 gives 0, column 283 gives 127 and column 567 gives 255.
      p.pixels.push_back(static_cast<uint8_t>(255 * x / (g.width - 1)));
      p.pixels.push_back(static_cast<uint8_t>(255 * y / (g.height - 1)));
    }
  }
  return p;
}

// Pixel (x, y) of a slot's BMP, row 0 at the top.
uint8_t BmpPixel(const std::vector<uint8_t>& bmp, int slot, int x, int y) {
  // A BMP stores its bottom row first, so row y sits at height - 1 - y: the top row of the 142-row
  // logo is stored row 141. The step is the stored row length, which counts padding, not the
  // width.
  const SlotGeometry& g = Geometry(slot);
  return bmp[kPictureHeaderBytes + static_cast<size_t>(g.height - 1 - y) * g.stored_row_bytes + x];
}

// Entry i of the result is the colour of pixel value i, in the 6-bit components of the screen
// palette. The tests look up BMP pixels in it directly.
DacPalette ShownPalette(const std::vector<uint8_t>& bmp, int slot) {
  return SlotScreenPalette(static_cast<ImageSlot>(slot), bmp.data() + kPalettePictureOffset);
}

// Expands a 6-bit component to 8 bits by repeating its top two bits at the bottom, so the ends of
// the range meet: 0 stays 0, 32 becomes 130 and 63 becomes 255. The input must be below 64.
uint8_t Widen(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Names the test instance after its slot instead of its position in the list.
std::string SlotName(const ::testing::TestParamInfo<int>& info) {
  return kSlotNames[static_cast<size_t>(info.param)];
}

class PngForEverySlot : public ::testing::TestWithParam<int> {};

TEST_P(PngForEverySlot, AnIndexedPngWhosePaletteFitsKeepsItsIndicesAndColours) {
  const int slot = GetParam();
  const SlotGeometry& g = Geometry(slot);
  const int entries = UsableEntries(slot);
  PngPicture p{g.width, g.height, PNG_COLOR_TYPE_PALETTE, {}, {}, {}};
  for (int i = 0; i < entries; ++i) {
    // Red is 0 and the others are widened 6-bit values, so reducing them to 6 bits loses nothing.
    // Entry 70 has green 6 and blue 353 % 64 = 33, the same as entry 6: past 64 entries colours
    // repeat, and a fit that merged equal ones would change indices.
    p.palette.push_back(
        {0, Widen(static_cast<uint8_t>(i % 64)), Widen(static_cast<uint8_t>((i * 5 + 3) % 64))});
  }
  for (int y = 0; y < g.height; ++y) {
    // The index moves by 3 across and 11 down, so a picture stored upside down or shifted by a
    // column would not match.
    for (int x = 0; x < g.width; ++x) p.pixels.push_back(static_cast<uint8_t>((x * 3 + y * 11) % entries));
  }
  const FittedPicture fitted = FitPngToSlot("art.png", EncodePng(p), static_cast<ImageSlot>(slot), false);
  ASSERT_TRUE(fitted.problems.empty()) << fitted.problems.front();
  EXPECT_FALSE(fitted.quantised);
  EXPECT_TRUE(CheckPicture("art.bmp", static_cast<ImageSlot>(slot), fitted.bmp).empty());
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      // Stops at the first wrong pixel; otherwise one shifted row could print thousands of
      // failures.
      ASSERT_EQ(BmpPixel(fitted.bmp, slot, x, y), p.pixels[static_cast<size_t>(y) * g.width + x])
          << x << "," << y;
    }
  }
  const DacPalette shown = ShownPalette(fitted.bmp, slot);
  for (int i = 0; i < entries; ++i) {
    EXPECT_EQ(shown[i], (DacColor{0, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 5 + 3) % 64)}))
        << i;
  }
}

TEST_P(PngForEverySlot, ATruecolourPngIsFittedToTheSlotsPaletteRule) {
  const int slot = GetParam();
  const SlotGeometry& g = Geometry(slot);
  const int entries = UsableEntries(slot);
  const PngPicture source = Gradient(slot);
  // The last argument selects dithering. It is off here, since the error bound below is for the
  // plain fit.
  const FittedPicture fitted =
      FitPngToSlot("art.png", EncodePng(source), static_cast<ImageSlot>(slot), false);
  ASSERT_TRUE(fitted.problems.empty()) << fitted.problems.front();
  EXPECT_TRUE(fitted.quantised);
  // The bytes the loader depends on: byte 53 0, each reserved byte the next entry's red, the slot's
  // important colours.
  const auto problems = CheckPicture("art.bmp", static_cast<ImageSlot>(slot), fitted.bmp);
  EXPECT_TRUE(problems.empty()) << problems.front();
  const DacPalette shown = ShownPalette(fitted.bmp, slot);
  // Holds the highest luma among the colours that pixels really use, not among all table entries.
  int brightest = 0;
  double error = 0;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const uint8_t index = BmpPixel(fitted.bmp, slot, x, y);
      // Checked before the lookup: a pixel outside the slot's usable entries breaks the palette
      // rule, whatever colour it would show.
      ASSERT_LT(index, entries) << "at " << x << "," << y;
      const DacColor c = shown[index];
      const size_t at = 3 * (static_cast<size_t>(y) * g.width + x);
      // The screen colours have 6 bits, so they are widened to 8 before being compared with the
      // PNG's components.
      error += std::abs(Widen(c.red) - source.pixels[at]) + std::abs(Widen(c.green) - source.pixels[at + 1]) +
               std::abs(Widen(c.blue) - source.pixels[at + 2]);
      // Integer luma weights that add up to 1000 keep the values exact, so the equality test on
      // the last entry needs no tolerance.
      brightest = std::max(brightest, 299 * c.red + 587 * c.green + 114 * c.blue);
    }
  }
  // The sum covers three components a pixel, hence the factor 3. Some error is unavoidable with
  // few colours and 6 bits.
  EXPECT_LE(error / (3.0 * g.width * g.height), 12.0) << "mean error per component, of 255";
  // Darkest at 0 (around the picture on screen, never with red), brightest at the last entry.
  const auto luma = [](const DacColor& c) { return 299 * c.red + 587 * c.green + 114 * c.blue; };
  EXPECT_EQ(shown[0].red, 0);
  // Ties are allowed, since several entries may be equally dark.
  for (int i = 1; i < entries; ++i) EXPECT_LE(luma(shown[0]), luma(shown[i]));
  // Ties the table to the picture: the last entry must be as bright as the brightest pixel shown,
  // so a filler colour that no pixel matches would fail.
  EXPECT_EQ(luma(shown[entries - 1]), brightest);
  // Dithered: other pixels, the same rule.
  const FittedPicture dithered =
      FitPngToSlot("art.png", EncodePng(source), static_cast<ImageSlot>(slot), true);
  ASSERT_TRUE(dithered.problems.empty()) << dithered.problems.front();
  EXPECT_TRUE(CheckPicture("art.bmp", static_cast<ImageSlot>(slot), dithered.bmp).empty());
  EXPECT_FALSE(dithered.bmp == fitted.bmp);
}

// Tries the two reasons for not taking a palette over: more entries than the slot may use, and
// transparency, which a slot picture cannot carry.
TEST_P(PngForEverySlot, AnOverFullOrTransparentPaletteIsFittedNotTakenAsItIs) {
  const int slot = GetParam();
  const SlotGeometry& g = Geometry(slot);
  for (const bool transparent : {false, true}) {
    // 256 entries fit the altered picture, which takes all 256 from its table.
    if (!transparent && UsableEntries(slot) == 256) continue;
    SCOPED_TRACE(transparent ? "transparent" : "256 entries");
    PngPicture p{g.width, g.height, PNG_COLOR_TYPE_PALETTE, {}, {}, {}};
    for (int i = 0; i < 256; ++i)
      p.palette.push_back({0, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i)});
    if (transparent) {
      // Four entries are few enough on their own, which leaves the transparency as the reason to
      // fit.
      p.palette.resize(4);
      p.palette_alpha = {0, 255, 255, 255};  // entry 0 fully transparent: it shows as black
    }
    const int used = static_cast<int>(p.palette.size());
    for (int y = 0; y < g.height; ++y) {
      // Pixel (0, 0) gets index 0, the transparent entry in that case, and the check for black
      // below relies on it.
      for (int x = 0; x < g.width; ++x) p.pixels.push_back(static_cast<uint8_t>((x + y) % used));
    }
    const FittedPicture fitted = FitPngToSlot("art.png", EncodePng(p), static_cast<ImageSlot>(slot), true);
    ASSERT_TRUE(fitted.problems.empty()) << fitted.problems.front();
    EXPECT_TRUE(fitted.quantised);
    EXPECT_TRUE(CheckPicture("art.bmp", static_cast<ImageSlot>(slot), fitted.bmp).empty());
    if (transparent) {
      const DacPalette shown = ShownPalette(fitted.bmp, slot);
      // Entry 0 was a full blue before its alpha was applied, so black here shows that the
      // transparency was honoured and not just dropped.
      EXPECT_EQ(shown[BmpPixel(fitted.bmp, slot, 0, 0)], (DacColor{0, 0, 0}));
    }
  }
}

// A picture of strong reds in small steps, fitted, gets entries the quantiser tells apart and the 6-bit
// DAC shows as one colour. Which of such twins a pixel took came from the last bits of the quantiser's
// float sums, which differ between its native and WebAssembly builds: every pixel takes the first.
TEST_P(PngForEverySlot, EveryPixelOfTwinEntriesTakesTheFirstOfThem) {
  const int slot = GetParam();
  const SlotGeometry& g = Geometry(slot);
  const int entries = UsableEntries(slot);
  PngPicture p{g.width, g.height, PNG_COLOR_TYPE_RGB, {}, {}, {}};
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      p.pixels.insert(p.pixels.end(), {static_cast<uint8_t>(255 - x * 159 / g.width),
                                       static_cast<uint8_t>((y >> 4) * 6 + slot * 8),
                                       static_cast<uint8_t>(((x >> 3) & 3) * 20)});
    }
  }
  int twins = 0;
  for (const bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "undithered");
    const FittedPicture fitted = FitPngToSlot("art.png", EncodePng(p), static_cast<ImageSlot>(slot), dither);
    ASSERT_TRUE(fitted.problems.empty()) << fitted.problems.front();
    ASSERT_TRUE(fitted.quantised);
    const DacPalette shown = ShownPalette(fitted.bmp, slot);
    std::vector<int> first(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
      first[static_cast<size_t>(i)] =
          static_cast<int>(std::find(shown.begin(), shown.begin() + i, shown[i]) - shown.begin());
    }
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const uint8_t index = BmpPixel(fitted.bmp, slot, x, y);
        ASSERT_LT(index, entries);
        ASSERT_EQ(index, first[index]) << "at " << x << "," << y;
      }
    }
    // Twins the quantiser made: entries of one colour after the first, with no pixel left on them.
    for (int i = 0; i < entries; ++i) twins += first[static_cast<size_t>(i)] != i && shown[i] != DacColor{};
  }
  // The picture is one that makes twins for this slot (else the check above proves nothing).
  EXPECT_GT(twins, 0);
}

INSTANTIATE_TEST_SUITE_P(Slots, PngForEverySlot, ::testing::Values(0, 1, 2, 3), SlotName);

// The line pack prints for a fitted picture suggests --dither only where it helps: a picture of more
// colours of the DAC than the slot takes, fitted without it. Pixel art is never dithered by default.
TEST(PngFitSummary, SuggestsDitherOnlyForMoreColoursThanFitLeftUndithered) {
  const SlotGeometry& g = Geometry(3);
  PngPicture pixel_art{g.width, g.height, PNG_COLOR_TYPE_RGB, {}, {}, {}};
  const PngPicture one_colour{g.width,
                              g.height,
                              PNG_COLOR_TYPE_RGB,
                              std::vector<uint8_t>(static_cast<size_t>(g.width) * g.height * 3, 200),
                              {},
                              {}};
  PngPicture many_entries{g.width, g.height, PNG_COLOR_TYPE_PALETTE, {}, {}, {}};
  for (int i = 0; i < 256; ++i)
    many_entries.palette.push_back({0, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i)});
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const auto shade = static_cast<uint8_t>(17 * ((x / 8 + y / 8) % 16));
      pixel_art.pixels.insert(pixel_art.pixels.end(), {shade, static_cast<uint8_t>(255 - shade), 40});
      many_entries.pixels.push_back(static_cast<uint8_t>((x + y) % 256));
    }
  }
  const struct {
    const char* what;
    PngPicture picture;
    bool dither;
    bool suggested;
    const char* words;  // in the line
  } cases[] = {
      {"a smooth truecolour gradient", Gradient(3), false, true,
       " colours, more than the 255 that fit: --dither smooths the steps between them"},
      {"the same gradient, dithered", Gradient(3), true, false, "logo.png: fitted, "},
      {"truecolour pixel art of 16 colours", pixel_art, false, false, "logo.png: fitted, 16 colours used, "},
      // 256 entries, more than the logo takes, but the DAC shows them as 64 colours: they fit.
      {"an over-full palette of few colours of the DAC", many_entries, false, false,
       "fitted, 64 colours used, "},
      {"a picture of one colour", one_colour, false, false, "logo.png: fitted, 1 colour used, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FittedPicture fitted = FitPngToSlot("logo.png", EncodePng(c.picture), ImageSlot::kLogo, c.dither);
    ASSERT_TRUE(fitted.problems.empty()) << fitted.problems.front();
    EXPECT_TRUE(fitted.quantised);
    EXPECT_EQ(fitted.summary.find('\n'), std::string::npos);
    EXPECT_EQ(fitted.summary.find("--dither") != std::string::npos, c.suggested) << fitted.summary;
    EXPECT_NE(fitted.summary.find(c.words), std::string::npos) << fitted.summary;
  }
}

// count bytes starting with head, the rest zeros.
std::vector<uint8_t> Headed(std::vector<uint8_t> head, size_t count) {
  head.resize(count, 0);
  return head;
}

TEST(PngPictureProblems, EachIsOneLineNamingTheFile) {
  const TempFolder folder;
  PngPicture small{100, 50, PNG_COLOR_TYPE_RGB, std::vector<uint8_t>(100 * 50 * 3, 9), {}, {}};
  const std::vector<uint8_t> good = EncodePng(Gradient(3));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<uint8_t> damaged = good;
  damaged[40] ^= 0xFF;  // inside the first chunk after IHDR: its CRC no longer matches
  std::vector<uint8_t> header_only(good.begin(), good.begin() + 8);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* words;
  } cases[] = {
      {"small.png", EncodePng(small), "small.png: is 100x50; the logo picture is 568x142"},
      {"truncated.png", truncated, "truncated.png: not a readable PNG: "},
      {"damaged.png", damaged, "damaged.png: not a readable PNG: "},
      {"signature.png", header_only, "signature.png: not a readable PNG: "},
      // Pictures of other kinds, whatever their size: said what they are and to convert them.
      {"logo.jpg", Headed({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, 21543),
       "logo.jpg: is a JPEG picture, not a PNG or an 8-bit BMP (convert it to PNG)"},
      {"logo.gif", Headed({'G', 'I', 'F', '8', '9', 'a'}, 81734),
       "logo.gif: is a GIF picture, not a PNG or an 8-bit BMP (convert it to PNG)"},
      {"logo.webp", Headed({'R', 'I', 'F', 'F', 0, 1, 0, 0, 'W', 'E', 'B', 'P'}, 3000),
       "logo.webp: is a WebP picture, not a PNG or an 8-bit BMP (convert it to PNG)"},
      {"logo24.bmp",
       Headed({'B', 'M', 0, 0,    0, 0, 0, 0,    0, 0, 54, 0, 0, 0,  40,
               0,   0,   0, 0x38, 2, 0, 0, 0x8E, 0, 0, 0,  1, 0, 24, 0},
              242000),
       "logo24.bmp: is a BMP of 24 bits per pixel, not an 8-bit BMP or a PNG (convert it to PNG)"},
      {"notes.txt", Headed({'l', 'o', 'g', 'o'}, 81734),
       "notes.txt: is not a PNG or an 8-bit BMP (convert it to PNG)"},
      {"empty.png", {}, "empty.png: is empty, not a PNG or an 8-bit BMP (convert it to PNG)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(folder.path() / c.name, c.bytes);
    const SlotPictureInput picture =
        ReadSlotPicture((folder.path() / c.name).string(), ImageSlot::kLogo, false);
    ASSERT_EQ(picture.problems.size(), 1u);
    EXPECT_NE(picture.problems[0].find(c.words), std::string::npos) << picture.problems[0];
    EXPECT_TRUE(picture.bmp.empty());
  }
  // A PNG over 64 MiB is refused by its size, unread.
  const fs::path huge = folder.path() / "huge.png";
  WriteBytes(huge, std::vector<uint8_t>(good.begin(), good.begin() + 8));
  ASSERT_EQ(::truncate(huge.c_str(), kMaxPngBytes + 1), 0);
  const SlotPictureInput picture = ReadSlotPicture(huge.string(), ImageSlot::kLogo, false);
  ASSERT_EQ(picture.problems.size(), 1u);
  EXPECT_NE(picture.problems[0].find("huge.png: is 67108865 bytes, more than the 64 MiB"), std::string::npos)
      << picture.problems[0];
}

// End to end, through the built introtool.
class PngPacking : public ::testing::Test {
 protected:
  void SetUp() override {
    // The source pictures stay in pictures_, so that a rendered result can be compared with what
    // was put in.
    for (int s = 0; s < kImageSlots; ++s) {
      pictures_[static_cast<size_t>(s)] = Gradient(s);
      WriteBytes(Picture(s), EncodePng(pictures_[static_cast<size_t>(s)]));
    }
    // The length of 5000 matters: the tests on texts expect the block to start at that offset,
    // right behind the executable.
    WriteBytes(folder_.path() / "intro", MakePeExecutable(5000, 0x33));
    // The release file lies in the same folder as the inputs, so that folder also serves as the
    // release directory.
    WriteBytes(folder_.path() / "README.TXT", PatternBytes(900, 4));
  }
  fs::path Picture(int slot) const {
    return folder_.path() / (std::string(kSlotNames[static_cast<size_t>(slot)]) + ".png");
  }
  // The command comes first, so tests add options by inserting at begin() + 1; the release names
  // come last, after all options. Without with_exe the tool must find a bare intro itself.
  std::vector<std::string> PackArgs(const fs::path& out, bool with_exe = true) const {
    std::vector<std::string> args = {"pack"};
    if (with_exe) args.insert(args.end(), {"--exe", (folder_.path() / "intro").string()});
    for (int s = 0; s < kImageSlots; ++s)
      args.insert(args.end(), {std::string("--") + kSlotNames[static_cast<size_t>(s)], Picture(s).string()});
    args.insert(args.end(), {"--out", out.string(), "--release-dir", folder_.path().string(), "README.TXT"});
    return args;
  }

  // introtool copied into PREFIX/bin with small bare intros of the Linux and web targets beside it, as
  // the tools package installs them; returns that introtool.
  fs::path InstalledIntrotool() const {
    const fs::path prefix = folder_.path() / "usr";
    const fs::path lib = prefix / "lib" / "quorvantis-tools";
    fs::create_directories(prefix / "bin");
    fs::create_directories(lib / "web");
    fs::copy_file(kIntrotoolPath, prefix / "bin" / "introtool", fs::copy_options::overwrite_existing);
    WriteBytes(lib / "intro", MakePeExecutable(7000, 0x77));
    for (const char* file : {"index.html", "intro.js", "intro.wasm"})
      WriteBytes(lib / "web" / file, PatternBytes(50, 1));
    return prefix / "bin" / "introtool";
  }
  // pack's arguments for the target, into out, with the release files names from release_dir.
  std::vector<std::string> TargetPackArgs(const char* target, const fs::path& out,
                                          const fs::path& release_dir,
                                          const std::vector<std::string>& names) const {
    std::vector<std::string> args = {"pack", "--target", target};
    for (int s = 0; s < kImageSlots; ++s)
      args.insert(args.end(), {std::string("--") + kSlotNames[static_cast<size_t>(s)], Picture(s).string()});
    args.insert(args.end(), {"--out", out.string(), "--release-dir", release_dir.string()});
    args.insert(args.end(), names.begin(), names.end());
    return args;
  }

  TempFolder folder_;
  std::array<PngPicture, kImageSlots> pictures_;
};

TEST_F(PngPacking, ATruecolourPackedPictureRendersBackWithinTheQuantisersError) {
  const fs::path out = folder_.path() / "quorvantis";
  // Runs the built program as a separate process, so its option parsing, exit codes and printed
  // lines are tested too.
  const ToolResult pack = RunTool(kIntrotoolPath, PackArgs(out));
  ASSERT_EQ(pack.exit_code, 0) << pack.stderr_text;
  // One line per picture: how it was fitted, the colours used and the error per channel.
  for (const char* slot : kSlotNames) {
    const std::string line = std::string(slot) + ".png: fitted, ";
    const size_t at = pack.stdout_text.find(line);
    ASSERT_NE(at, std::string::npos) << pack.stdout_text;
    // The search begins at this picture's line, so an earlier picture's figures cannot satisfy it.
    EXPECT_NE(pack.stdout_text.find("colours used, mean error per channel red ", at), std::string::npos);
  }
  const ToolResult verify = RunTool(kIntrotoolPath, {"verify", out.string(), folder_.path().string()});
  EXPECT_EQ(verify.exit_code, 0) << verify.stdout_text;
  const ToolResult inspect =
      RunTool(kIntrotoolPath, {"inspect", out.string(), "--render", (folder_.path() / "r").string()});
  ASSERT_EQ(inspect.exit_code, 0) << inspect.stderr_text;
  for (int s = 0; s < kImageSlots; ++s) {
    SCOPED_TRACE(kSlotNames[static_cast<size_t>(s)]);
    const SlotGeometry& g = Geometry(s);
    const DecodedPng shown =
        ReadIndexedPng(folder_.path() / "r" / (std::string(kSlotNames[static_cast<size_t>(s)]) + ".png"));
    ASSERT_EQ(shown.palette.size(), 256u);
    // The rendered PNG shows the screen, which can be wider than the picture. The picture starts
    // at this column, so the lookup steps by shown.width and adds left, while the source steps by
    // the slot's own width.
    const int left = kSlotPaletteRules[static_cast<size_t>(s)].first_column;
    // Red round trip: each channel, red included, as the screen shows it against the PNG.
    std::array<double, 3> error{};
    // The largest single difference over all pixels and channels. The mean alone would let a few
    // badly wrong pixels pass unnoticed.
    int worst = 0;
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const png_color c = shown.palette[shown.pixels[static_cast<size_t>(y) * shown.width + left + x]];
        const size_t at = 3 * (static_cast<size_t>(y) * g.width + x);
        const PngPicture& source = pictures_[static_cast<size_t>(s)];
        const int e[3] = {std::abs(c.red - source.pixels[at]), std::abs(c.green - source.pixels[at + 1]),
                          std::abs(c.blue - source.pixels[at + 2])};
        for (int k = 0; k < 3; ++k) {
          error[static_cast<size_t>(k)] += e[k];
          worst = std::max(worst, e[k]);
        }
      }
    }
    // Each channel is judged separately, so a large error in red cannot hide behind good green and
    // blue.
    for (const double channel : error) EXPECT_LE(channel / (g.width * g.height), 12.0);
    EXPECT_LE(worst, 48);
  }
  // And the intro runs from it to its end.
  const ToolResult record = RunTool(kIntrotoolPath,
                                    {"record", out.string(), "--out", (folder_.path() / "rec").string(),
                                     "--key-at-frame", "2", "--snapshots"},
                                    folder_.path());
  EXPECT_EQ(record.exit_code, 0) << record.stderr_text;
  // is_empty throws when the folder does not exist, so this needs the folder and at least one
  // snapshot in it.
  EXPECT_FALSE(fs::is_empty(folder_.path() / "rec" / "snapshots"));
}

TEST_F(PngPacking, ConvertWritesThePictureThatPackAppends) {
  const fs::path from_png = folder_.path() / "from_png";
  ASSERT_EQ(RunTool(kIntrotoolPath, PackArgs(from_png)).exit_code, 0);
  // Starts from the same arguments with another output, so the pictures' file format is the one
  // difference between the two packs.
  std::vector<std::string> args = PackArgs(folder_.path() / "from_bmp");
  for (int s = 0; s < kImageSlots; ++s) {
    const fs::path bmp = folder_.path() / (std::string(kSlotNames[static_cast<size_t>(s)]) + ".bmp");
    const ToolResult convert = RunTool(kIntrotoolPath, {"convert", Picture(s).string(), bmp.string(),
                                                        "--slot", kSlotNames[static_cast<size_t>(s)]});
    ASSERT_EQ(convert.exit_code, 0) << convert.stderr_text;
    // Compares whole arguments, so the path is swapped for the BMP while the options and their
    // order stay as they were.
    std::replace(args.begin(), args.end(), Picture(s).string(), bmp.string());
  }
  ASSERT_EQ(RunTool(kIntrotoolPath, args).exit_code, 0);
  // Compared as a plain condition, so a mismatch does not print two binary files into the log.
  EXPECT_TRUE(ReadTextFile(from_png) == ReadTextFile(folder_.path() / "from_bmp"));
  const ToolResult bad_slot =
      RunTool(kIntrotoolPath, {"convert", Picture(0).string(), "x.bmp", "--slot", "title"});
  // A wrong option value ends with 2, unlike the 1 given for inputs that cannot be used.
  EXPECT_EQ(bad_slot.exit_code, 2);
  EXPECT_TRUE(
      bad_slot.stderr_text.starts_with("introtool: --slot takes farewell, altered, integrity or logo"));
}

TEST_F(PngPacking, WithoutExePackTakesTheBareIntroOfTheInstalledLayout) {
  // introtool in PREFIX/bin finds PREFIX/lib/quorvantis/intro.
  const fs::path prefix = folder_.path() / "usr";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "lib" / "quorvantis");
  fs::copy_file(kIntrotoolPath, prefix / "bin" / "introtool");
  // Length and fill differ from the fixture's own intro (5000 bytes, 0x33), so taking the wrong
  // one would show in the packed bytes.
  const std::vector<uint8_t> installed = MakePeExecutable(7000, 0x77);
  WriteBytes(prefix / "lib" / "quorvantis" / "intro", installed);
  const fs::path out = folder_.path() / "packed";
  const ToolResult pack = RunTool((prefix / "bin" / "introtool").string(), PackArgs(out, false));
  ASSERT_EQ(pack.exit_code, 0) << pack.stderr_text;
  const std::string packed = ReadTextFile(out);
  // Guards the comparison below, which reads installed.size() bytes from packed. Strictly larger,
  // because the pictures follow the executable.
  ASSERT_GT(packed.size(), installed.size());
  EXPECT_TRUE(std::equal(installed.begin(), installed.end(), packed.begin()));
}

// introtool copied into PREFIX/bin finds each target's bare intro in PREFIX/lib/quorvantis-tools/ and
// nowhere else, and writes what the target takes.
struct TargetCase {
  const char* target;
  const char* out;      // --out
  const char* program;  // the program file written, under the test's folder
  // For linux and windows this is the whole 7000-byte intro; for web it is just the 8-byte
  // WebAssembly header at the front of the program file.
  size_t executable;    // bytes before the pictures that come from the bare intro
};

const TargetCase kTargets[] = {
    {"linux", "packed", "packed", 7000},
    {"windows", "packed", "packed.exe", 7000},
    {"web", "site", "site/site", 8},
};

TEST_F(PngPacking, EachTargetPacksItsOwnBareIntroFromBesideTheTools) {
  const fs::path prefix = folder_.path() / "usr";
  const fs::path lib = prefix / "lib" / "quorvantis-tools";
  fs::create_directories(prefix / "bin");
  fs::create_directories(lib / "web");
  fs::copy_file(kIntrotoolPath, prefix / "bin" / "introtool");
  const std::vector<uint8_t> linux_intro = MakePeExecutable(7000, 0x77);
  const std::vector<uint8_t> windows_intro = MakePeExecutable(7000, 0x55);
  WriteBytes(lib / "intro", linux_intro);
  WriteBytes(lib / "intro.exe", windows_intro);
  const std::string page =
      "<title>quorvantis</title> <label>Play<span id=\"maker\"> or <a "
      "href=\"maker.html\">make</a></span></label> "
      "startIntro(canvas, {programFile: 'quorvantis'})";
  WriteBytes(lib / "web" / "index.html", std::vector<uint8_t>(page.begin(), page.end()));
  WriteBytes(lib / "web" / "intro.js", PatternBytes(300, 1));
  WriteBytes(lib / "web" / "intro.wasm", PatternBytes(400, 2));
  for (const TargetCase& c : kTargets) {
    SCOPED_TRACE(c.target);
    std::vector<std::string> args = PackArgs(folder_.path() / c.out, false);
    args.insert(args.begin() + 1, {"--target", c.target});
    const ToolResult pack = RunTool((prefix / "bin" / "introtool").string(), args);
    ASSERT_EQ(pack.exit_code, 0) << pack.stderr_text;
    const std::string packed = ReadTextFile(folder_.path() / c.program);
    ASSERT_GT(packed.size(), c.executable);
    const std::string head = packed.substr(0, c.executable);
    if (std::string(c.target) == "web") {
      EXPECT_EQ(head, std::string("\0asm\x01\0\0\0", 8));
      EXPECT_EQ(ReadTextFile(folder_.path() / "site" / "index.html"),
                "<title>site</title> <label>Play</label> startIntro(canvas, {programFile: 'site'})");
      EXPECT_EQ(ReadTextFile(folder_.path() / "site" / "intro.wasm").size(), 400u);
      EXPECT_EQ(ReadTextFile(folder_.path() / "site" / "README.TXT"),
                ReadTextFile(folder_.path() / "README.TXT"));
    } else {
      const std::vector<uint8_t>& bare = std::string(c.target) == "linux" ? linux_intro : windows_intro;
      EXPECT_EQ(head, std::string(bare.begin(), bare.end()));
    }
    const ToolResult verify =
        RunTool(kIntrotoolPath, {"verify", (folder_.path() / c.program).string(),
                                 (folder_.path() / (std::string(c.target) == "web" ? "site" : "")).string()});
    EXPECT_EQ(verify.exit_code, 0) << verify.stdout_text;
  }
  // Without the bare intro beside it, introtool names where it looked.
  fs::remove(lib / "intro.exe");
  std::vector<std::string> args = PackArgs(folder_.path() / "again", false);
  args.insert(args.begin() + 1, {"--target", "windows"});
  const ToolResult missing = RunTool((prefix / "bin" / "introtool").string(), args);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(
      missing.stderr_text.find("no Windows intro at " + (lib / "intro.exe").lexically_normal().string()),
      std::string::npos)
      << missing.stderr_text;
}

// pack's last line says what it wrote in one plain sentence, its count of release files in words that
// agree with it.
TEST_F(PngPacking, PackSaysWhatItWroteInOneSentenceWithTheRightNumberOfReleaseFiles) {
  const fs::path introtool = InstalledIntrotool();
  WriteBytes(folder_.path() / "FILE_ID.DIZ", PatternBytes(90, 5));
  const struct {
    const char* target;
    std::vector<std::string> names;
    const char* said;
  } cases[] = {
      {"linux", {}, " with no release files\n"},
      {"linux", {"README.TXT"}, " with 1 release file\n"},
      {"linux", {"README.TXT", "FILE_ID.DIZ"}, " with 2 release files\n"},
      {"web",
       {"README.TXT"},
       " for the web: the page, the web intro, the program file site and 1 release file\n"},
      {"web",
       {"README.TXT", "FILE_ID.DIZ"},
       " for the web: the page, the web intro, the program file site and 2 release files\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " with " + std::to_string(c.names.size()));
    const ToolResult pack = RunTool(
        introtool.string(), TargetPackArgs(c.target, folder_.path() / "site", folder_.path(), c.names));
    ASSERT_EQ(pack.exit_code, 0) << pack.stderr_text;
    const size_t last = pack.stdout_text.rfind('\n', pack.stdout_text.size() - 2);
    const std::string line = pack.stdout_text.substr(last + 1);
    EXPECT_TRUE(line.starts_with("packed ")) << line;
    EXPECT_TRUE(line.ends_with(c.said)) << line;
    EXPECT_EQ(line.find("(s)"), std::string::npos) << line;
    fs::remove_all(folder_.path() / "site");
  }
}

// Packing a web folder again removes what an earlier pack wrote there and this one does not (a release
// file dropped from the list), and nothing else: not a file of the group's own, not a release file that
// was in the folder before any pack.
TEST_F(PngPacking, AnotherPackOfAWebFolderRemovesOnlyWhatAnEarlierPackWroteThere) {
  const fs::path introtool = InstalledIntrotool();
  const fs::path site = folder_.path() / "site";
  WriteBytes(folder_.path() / "FILE_ID.DIZ", PatternBytes(90, 5));
  const std::vector<std::string> page = {".introtool-packed", "index.html", "intro.js", "intro.wasm", "site"};
  const auto with_page = [&](std::vector<std::string> names) {
    names.insert(names.end(), page.begin(), page.end());
    std::sort(names.begin(), names.end());
    return names;
  };
  const struct {
    const char* what;
    bool from_the_folder;  // the release files are read in the web folder itself
    std::vector<std::string> names;
    std::vector<std::string> listing;  // the folder afterwards
  } packs[] = {
      {"two release files",
       false,
       {"README.TXT", "FILE_ID.DIZ"},
       with_page({"FILE_ID.DIZ", "OWN.NFO", "README.TXT", "notes.txt"})},
      {"one dropped", false, {"README.TXT"}, with_page({"OWN.NFO", "README.TXT", "notes.txt"})},
      {"from the folder, with the group's own OWN.NFO",
       true,
       {"README.TXT", "OWN.NFO"},
       with_page({"OWN.NFO", "README.TXT", "notes.txt"})},
      {"from the folder, OWN.NFO dropped",
       true,
       {"README.TXT"},
       with_page({"OWN.NFO", "README.TXT", "notes.txt"})},
      // README.TXT was read in the folder by the last packs: the group's own now, it stays.
      {"none at all", false, {}, with_page({"OWN.NFO", "README.TXT", "notes.txt"})},
  };
  fs::create_directories(site);
  const std::vector<uint8_t> notes = PatternBytes(10, 6);
  WriteBytes(site / "notes.txt", notes);
  WriteBytes(site / "OWN.NFO", PatternBytes(20, 7));
  for (const auto& p : packs) {
    SCOPED_TRACE(p.what);
    const ToolResult pack = RunTool(
        introtool.string(), TargetPackArgs("web", site, p.from_the_folder ? site : folder_.path(), p.names));
    ASSERT_EQ(pack.exit_code, 0) << pack.stderr_text;
    std::vector<std::string> listing;
    for (const auto& entry : fs::directory_iterator(site))
      listing.push_back(entry.path().filename().string());
    std::sort(listing.begin(), listing.end());
    EXPECT_EQ(listing, p.listing);
    EXPECT_EQ(ReadTextFile(site / "notes.txt"), std::string(notes.begin(), notes.end()));
    const ToolResult verify = RunTool(kIntrotoolPath, {"verify", site.string()});
    EXPECT_EQ(verify.exit_code, 0) << verify.stdout_text << verify.stderr_text;
  }
}

// verify takes the folder pack --target web made: its program file is the one named after it, its
// release files are in it unless another folder is given.
TEST_F(PngPacking, VerifyTakesAWebFolderAsItsProgramFileAndReleaseFiles) {
  const fs::path introtool = InstalledIntrotool();
  const fs::path site = folder_.path() / "site";
  ASSERT_EQ(
      RunTool(introtool.string(), TargetPackArgs("web", site, folder_.path(), {"README.TXT"})).exit_code, 0);
  const fs::path changed = folder_.path() / "changed";
  fs::create_directories(changed);
  WriteBytes(changed / "README.TXT", PatternBytes(900, 5));
  fs::create_directories(folder_.path() / "empty");
  const struct {
    std::vector<std::string> args;
    fs::path work;
    int exit_code;
    const char* said;  // in standard output, or in the one line on standard error
  } cases[] = {
      {{"site"}, folder_.path(), 0, "verdict: passed"},
      {{"site/"}, folder_.path(), 0, "verdict: passed"},
      {{"."}, site, 0, "verdict: passed"},
      {{"site", "changed"}, folder_.path(), 1, "verdict: failed"},
      {{"empty"},
       folder_.path(),
       2,
       "empty: cannot be read: is a folder, not a regular file (a folder that pack --target web made holds "
       "its "
       "program file, empty)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::vector<std::string> args = {"verify"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult verify = RunTool(kIntrotoolPath, args, c.work);
    EXPECT_EQ(verify.exit_code, c.exit_code) << verify.stdout_text << verify.stderr_text;
    EXPECT_NE((verify.stdout_text + verify.stderr_text).find(c.said), std::string::npos)
        << verify.stdout_text << verify.stderr_text;
    if (c.exit_code == 2) {
      EXPECT_EQ(std::count(verify.stderr_text.begin(), verify.stderr_text.end(), '\n'), 1);
    }
  }
}

// A group's own texts: packed, shown by inspect, given back by texts and by init.
TEST_F(PngPacking, TextsPackedAreShownAndGivenBackAsWritten) {
  // Holds a multi-line value with UTF-8 bytes beyond ASCII and an {email} placeholder. Both must
  // come back as written, with the placeholder not replaced by the address.
  const std::string toml =
      "email = \"crew@demo.example\"\ntag = \"AB7\"\nsignature = \"Zorro\"\n"
      "closing = \"\"\"\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 {email}\n\"\"\"\n";
  WriteBytes(folder_.path() / "texts.toml", std::vector<uint8_t>(toml.begin(), toml.end()));
  std::vector<std::string> args = PackArgs(folder_.path() / "packed");
  args.insert(args.begin() + 1, {"--texts", (folder_.path() / "texts.toml").string()});
  ASSERT_EQ(RunTool(kIntrotoolPath, args).exit_code, 0);
  const ToolResult inspect = RunTool(kIntrotoolPath, {"inspect", (folder_.path() / "packed").string()});
  EXPECT_EQ(inspect.exit_code, 0);
  // 5000 is the length of the fixture's executable, so the block begins at the first byte after
  // it.
  EXPECT_NE(inspect.stdout_text.find("texts: the group's own, a block at 5000"), std::string::npos)
      << inspect.stdout_text;
  const ToolResult texts = RunTool(kIntrotoolPath, {"texts", (folder_.path() / "packed").string()});
  ASSERT_EQ(texts.exit_code, 0);
  EXPECT_NE(texts.stdout_text.find("tag = \"AB7\"\n"), std::string::npos);
  EXPECT_NE(
      texts.stdout_text.find("closing = \"\"\"\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 {email}\n\"\"\"\n"),
      std::string::npos)
      << texts.stdout_text;
  // The file without texts gives the intro's own, which is where a group starts.
  ASSERT_EQ(RunTool(kIntrotoolPath, PackArgs(folder_.path() / "plain")).exit_code, 0);
  const ToolResult own = RunTool(kIntrotoolPath, {"texts", (folder_.path() / "plain").string()});
  // This signature differs from the one in the packed texts, which tells the built-in texts apart
  // from the group's.
  EXPECT_NE(own.stdout_text.find("signature = \"Quillon\""), std::string::npos);

  const fs::path start = folder_.path() / "start";
  const ToolResult init =
      RunTool(kIntrotoolPath, {"init", start.string(), "--from", (folder_.path() / "packed").string()});
  ASSERT_EQ(init.exit_code, 0) << init.stderr_text;
  // init and texts must produce the same bytes from one packed file, so a group can begin with
  // either.
  EXPECT_EQ(ReadTextFile(start / "texts.toml"), texts.stdout_text);
  for (int s = 0; s < kImageSlots; ++s) {
    const DecodedPng png = ReadIndexedPng(start / (std::string(kSlotNames[static_cast<size_t>(s)]) + ".png"));
    // The pictures come back at the slot's own size, ready to be packed again, not as a full
    // screen like the rendered ones.
    EXPECT_EQ(png.width, Geometry(s).width);
    EXPECT_EQ(png.height, Geometry(s).height);
  }
  EXPECT_TRUE(fs::exists(start / "README"));
  // Never over what is there.
  const ToolResult again =
      RunTool(kIntrotoolPath, {"init", start.string(), "--from", (folder_.path() / "packed").string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.stderr_text.find("exists already"), std::string::npos);
}

// A damaged texts block: inspect and verify say what is wrong and fail.
TEST_F(PngPacking, InspectAndVerifySayWhatIsWrongWithADamagedTextsBlock) {
  const std::string toml = "tag = \"AB7\"\n";
  WriteBytes(folder_.path() / "texts.toml", std::vector<uint8_t>(toml.begin(), toml.end()));
  std::vector<std::string> args = PackArgs(folder_.path() / "packed");
  args.insert(args.begin() + 1, {"--texts", (folder_.path() / "texts.toml").string()});
  ASSERT_EQ(RunTool(kIntrotoolPath, args).exit_code, 0);
  std::string bytes = ReadTextFile(folder_.path() / "packed");
  // The block starts at 5000, behind the executable. Flipping one bit 20 bytes further in leaves
  // every length as it was, so the block's checksum is what has to notice.
  bytes[5000 + 20] = static_cast<char>(bytes[5000 + 20] ^ 0x40);  // inside the block's payload
  WriteBytes(folder_.path() / "damaged", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const ToolResult inspect = RunTool(kIntrotoolPath, {"inspect", (folder_.path() / "damaged").string()});
  EXPECT_EQ(inspect.exit_code, 1);
  EXPECT_NE(inspect.stdout_text.find("texts: damaged: the texts block's checksum does not match"),
            std::string::npos)
      << inspect.stdout_text;
  // The release file is untouched, so the exit code of 1 comes from the texts block and not from
  // the release.
  const ToolResult verify =
      RunTool(kIntrotoolPath, {"verify", (folder_.path() / "damaged").string(), folder_.path().string()});
  EXPECT_EQ(verify.exit_code, 1);
  EXPECT_NE(verify.stdout_text.find("texts: damaged:"), std::string::npos);
}

TEST_F(PngPacking, RecordShowsVideoProgressOnATerminalAndNothingOtherwise) {
  // The command succeeds only when both programs are found. Their absence says nothing about
  // introtool, so the test is skipped, not failed.
  if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v script >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs ffmpeg and script";
  }
  WriteBytes(folder_.path() / "program", SyntheticProgramFile());
  // Both runs share these arguments and differ in the video's name; the small size and the key at
  // frame 10 keep the recording short.
  const auto record = [&](const std::string& video) {
    return std::vector<std::string>{"record",         (folder_.path() / "program").string(),
                                    "--out",          (folder_.path() / "out").string(),
                                    "--key-at-frame", "10",
                                    "--size",         "320x240",
                                    "--video",        (folder_.path() / video).string()};
  };
  const ToolResult plain = RunTool(kIntrotoolPath, record("plain.avi"));
  EXPECT_EQ(plain.exit_code, 0);
  // Here standard error is captured and not a terminal, so even a single progress line would make
  // this fail.
  EXPECT_EQ(plain.stderr_text, "");
  // (.avi: ffmpeg's quick MPEG-4 encoder.) Under script(1) standard error is a terminal; standard output is
  // set aside.
  std::string inner;
  // script takes its command as one shell string, so each argument is quoted on its own and a path
  // with spaces stays one word.
  for (const std::string& arg : record("shown.avi")) inner.append(" ").append(ShellWord(arg));
  // The options mean quiet, pass on the command's exit code, and run the given command. Its
  // terminal output arrives on script's standard output, which is why the progress is looked for
  // in stdout_text; the typescript goes to /dev/null.
  const ToolResult shown =
      RunTool("script", {"-qec", ShellWord(kIntrotoolPath) + inner + " >/dev/null", "/dev/null"});
  EXPECT_EQ(shown.exit_code, 0) << shown.stdout_text;
  // The carriage return is part of the expected text: each update goes back to the start of the
  // line and writes over the last.
  EXPECT_NE(shown.stdout_text.find("\rintrotool: video frame "), std::string::npos) << shown.stdout_text;
  // The progress has to reach its end, with 100 % and no time left, not merely begin.
  EXPECT_NE(shown.stdout_text.find(" (100 %), 0:00 left"), std::string::npos) << shown.stdout_text;
}

}  // namespace
