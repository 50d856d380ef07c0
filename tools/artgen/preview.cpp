// Previews: each picture rendered as the screen shows it, with the typed texts of its screen on top.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "art.h"
#include "content/contact.h"
#include "font/font.h"

namespace artgen {

namespace {

// Composes screens as buffers of palette indices and only at the end turns them into RGB and PNG.
// WritePreviews drives it all: ReadFile loads the BMPs, Screen::Put and Screen::Type draw indices,
// Colourise looks them up in a palette and WritePng enlarges and encodes the result. Because
// colour comes last, one screen can be shown under another picture's palette. Later drawing
// overwrites earlier drawing, so a picture must be put down before the text that lies over it.
constexpr int kScreenW = 320;
constexpr int kScreenH = 200;
constexpr int kPreviewScale = 2;

// One byte per pixel, top row first, starting as index 0 throughout. Copying a Screen copies its
// pixels, so a scene can branch from a common start. Neither method clips: callers choose
// positions that stay within the buffer.
struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenW * kScreenH, 0);
  void Type(int x, int y, std::string_view text) {
    // k counts from 1, so the first character lands 8 pixels right of x: Type(25, ...) draws its
    // first glyph from column 33. A space draws nothing but still advances.
    for (size_t k = 1; k <= text.size(); ++k) {
      const uint8_t ch = static_cast<uint8_t>(text[k - 1]);
      if (ch == ' ') continue;
      const uint8_t* glyph = GlyphTable.data() + GlyphMap[ch] * kGlyphBytes;
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
          // A glyph holds one byte per pixel. Zero bytes are skipped rather than written, so the
          // picture behind the text shows through.
          if (glyph[row * kGlyphWidth + column] != 0) {
            pixels[(y + row) * kScreenW + x + 8 * static_cast<int>(k) + column] = 255;
          }
        }
      }
    }
  }
  // Puts the stored rows of a screen picture at `left`, trailing zero bytes included.
  void Put(const std::vector<uint8_t>& bmp, ImageSlot slot, int left) {
    const SlotGeometry& g = kSlotGeometry[static_cast<int>(slot)];
    for (int r = 0; r < g.height; ++r) {
      // BMP rows run from bottom to top: with a height of 200, screen row 0 reads stored row 199.
      // The whole stored row is copied, so left + stored_row_bytes must not exceed kScreenW, or
      // the row would run on into the next one.
      const size_t at = kPictureHeaderBytes + static_cast<size_t>(g.height - 1 - r) * g.stored_row_bytes;
      for (int x = 0; x < g.stored_row_bytes; ++x) pixels[r * kScreenW + left + x] = bmp[at + x];
    }
  }
};

std::vector<uint8_t> Colourise(const std::vector<uint8_t>& indices, const std::array<Rgb6, 256>& palette) {
  std::vector<uint8_t> rgb;
  rgb.reserve(indices.size() * 3);
  for (uint8_t i : indices) {
    const Rgb6 c = palette[i];
    // Widens 6 bits to 8 by repeating the top two bits at the bottom: 63 becomes 252 | 3 = 255 and
    // 32 becomes 128 | 2 = 130. A shift alone would stop at 252, short of full white.
    rgb.push_back(static_cast<uint8_t>(c.red << 2 | c.red >> 4));
    rgb.push_back(static_cast<uint8_t>(c.green << 2 | c.green >> 4));
    rgb.push_back(static_cast<uint8_t>(c.blue << 2 | c.blue >> 4));
  }
  return rgb;
}

// True means that the file could be opened; its length and format are not judged. The pixel
// offsets used later rely on complete files in the layout of their slots.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteScreen(const std::string& path, const Screen& screen, const std::array<Rgb6, 256>& palette) {
  return WritePng(path, kScreenW, kScreenH, Colourise(screen.pixels, palette), kPreviewScale);
}

}  // namespace

// Expects width * height * 3 bytes in `rgb`, top row first, and a scale of at least 1. False
// covers a failed open, an error inside libpng and a failed close.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb, int scale) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, which then returns nonzero, so this
  // branch also cleans up after failures in the calls below. It has to be armed before the first
  // of them.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width * scale), static_cast<png_uint_32>(height * scale),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> line(static_cast<size_t>(width * scale) * 3);
  for (int y = 0; y < height * scale; ++y) {
    for (int x = 0; x < width * scale; ++x) {
      // Integer division repeats pixels: at scale 2, output columns 0 and 1 both read source
      // column 0, and each source row is written twice.
      const size_t from = (static_cast<size_t>(y / scale) * width + x / scale) * 3;
      for (int c = 0; c < 3; ++c) line[static_cast<size_t>(x) * 3 + c] = rgb[from + c];
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a full disk can first show up as a failed
  // close.
  return std::fclose(file) == 0;
}

// All four BMPs are read before anything is written, so one that cannot be opened leaves no
// previews behind. After that a failed write only clears `ok`, and the remaining previews are
// still attempted.
bool WritePreviews(const std::string& bmp_dir, const std::string& preview_dir) {
  std::vector<uint8_t> farewell, altered, integrity, logo;
  if (!ReadFile(bmp_dir + "/farewell.bmp", farewell) || !ReadFile(bmp_dir + "/altered.bmp", altered) ||
      !ReadFile(bmp_dir + "/integrity.bmp", integrity) || !ReadFile(bmp_dir + "/logo.bmp", logo)) {
    return false;
  }
  bool ok = true;
  const std::string email(kGroupEmail);
  const std::string home(kGroupHomePage);

  // The integrity screen after the bar, with the verdict "passed.".
  Screen check;
  check.Put(integrity, ImageSlot::kIntegrity, 30);
  check.Type(25, 50, "Checking release integrity...");
  // The bar starts at column 33, under the first letter typed from x = 25, and is 228 pixels wide
  // and three rows high.
  for (int x = 33; x <= 260; ++x) {
    for (int y = 80; y <= 82; ++y) check.pixels[y * kScreenW + x] = 255;
  }
  // The verdict goes on a copy, because the altered screen below continues from `check` without
  // it.
  Screen passed = check;
  passed.Type(25, 110, "passed.");
  ok &= WriteScreen(preview_dir + "/integrity.png", passed, ScreenPalette(ImageSlot::kIntegrity, integrity));

  // The altered picture over what the check left, all in the altered picture's colours.
  Screen alarm = check;
  // Blanks the column just left of the picture, which starts at 82. Columns 0 to 80 keep what the
  // check drew.
  for (int r = 0; r < kScreenH; ++r) alarm.pixels[r * kScreenW + 81] = 0;
  alarm.Put(altered, ImageSlot::kAltered, 82);
  const auto altered_palette = ScreenPalette(ImageSlot::kAltered, altered);
  ok &= WriteScreen(preview_dir + "/altered.png", alarm, altered_palette);

  // The report typed on the cleared screen.
  Screen report;
  report.Type(25, 110, "this release has been altered.");
  report.Type(25, 130, "please drop in an email to");
  report.Type(25, 150, email + ", so we can");
  report.Type(25, 170, "take care of the problem.");
  ok &= WriteScreen(preview_dir + "/altered_report.png", report, altered_palette);

  // The farewell screen with its eight lines.
  Screen bye;
  bye.Put(farewell, ImageSlot::kFarewell, 60);
  bye.Type(90, 20, "... quorvantis ...");
  bye.Type(9, 50, "IRC : #quorvantis/efnet");
  bye.Type(9, 60, "mail: " + email);
  bye.Type(9, 70, "hp  : " + home);
  bye.Type(9, 140, "Join us on #quorvantis or drop a mail");
  bye.Type(9, 150, "and apply for trial membership. we");
  bye.Type(9, 160, "are recruiting new members,");
  bye.Type(9, 170, "especially crackers.");
  ok &= WriteScreen(preview_dir + "/farewell.png", bye, ScreenPalette(ImageSlot::kFarewell, farewell));

  // The whole logo, with stars where it has colour 0, and a few windows as the frame loop shows them.
  const auto logo_palette = ScreenPalette(ImageSlot::kLogo, logo);
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(ImageSlot::kLogo)];
  std::vector<uint8_t> logo_pixels(static_cast<size_t>(g.width) * g.height);
  for (int r = 0; r < g.height; ++r) {
    for (int x = 0; x < g.width; ++x) {
      // Unlike Put, this copies g.width pixels of each row while stepping by stored_row_bytes, so
      // padding stays out of the logo buffer.
      logo_pixels[static_cast<size_t>(r) * g.width + x] =
          logo[kPictureHeaderBytes + static_cast<size_t>(g.height - 1 - r) * g.stored_row_bytes + x];
    }
  }
  // Stars go on a copy: the windows below need the plain logo, as they add stars of their own.
  std::vector<uint8_t> starry = logo_pixels;
  for (size_t i = 0; i < starry.size(); ++i) {
    // Lights about one in 180 of the zero pixels. The hash depends only on the position, so the
    // same stars appear on every run.
    if (starry[i] == 0 && Hash(static_cast<uint32_t>(i), 7, 99) % 180 == 0) starry[i] = 255;
  }
  ok &=
      WritePng(preview_dir + "/logo.png", g.width, g.height, Colourise(starry, logo_palette), kPreviewScale);

  // Each pair is the logo column and row shown at the screen's upper left corner. With {110, -30},
  // screen row 30 shows logo row 0 from column 110, and the 30 rows above it lie outside the logo.
  const int windows[][2] = {{0, 0}, {110, -30}, {248, 40}, {-120, -100}, {410, 70}};
  int n = 0;
  for (const auto& w : windows) {
    Screen frame;
    for (int y = 0; y < kScreenH; ++y) {
      for (int x = 0; x < kScreenW; ++x) {
        const int row = y + w[1];
        const int col = x + w[0];
        uint8_t v = 0;
        if (row >= 0 && row < g.height && col >= 0 && col < g.width) v = logo_pixels[row * g.width + col];
        // Hashing screen coordinates rather than logo coordinates keeps the stars in place from
        // window to window while the logo moves in front of them.
        if (v == 0 && Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 5) % 250 == 0) v = 255;
        frame.pixels[y * kScreenW + x] = v;
      }
    }
    frame.Type(257, 193, "QUORVAN");
    ok &= WriteScreen(preview_dir + "/logo_frame" + std::to_string(n++) + ".png", frame, logo_palette);
  }
  return ok;
}

}  // namespace artgen
