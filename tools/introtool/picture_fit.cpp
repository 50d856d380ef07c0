// SPDX-License-Identifier: GPL-3.0-or-later
#include "introtool/picture_fit.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif
#include <libimagequant.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>

#include "common/slot_bmp.h"
#include "resources/picture.h"

namespace {

const char* const kRoles[kImageSlots] = {"farewell", "altered", "integrity", "logo"};

// What the PNG holds, decoded: palette indices with the palette, or RGBA pixels.
struct DecodedPng {
  int width = 0;
  int height = 0;
  bool indexed = false;
  std::vector<uint8_t> pixels;     // indexed: one byte a pixel; otherwise 4 (RGBA)
  std::vector<png_color> palette;  // indexed only
  bool transparent = false;        // a tRNS chunk, for an indexed PNG
  std::vector<png_bytep> rows;     // into pixels (kept here: libpng may leave by longjmp)
  std::string problem;
};

// What the decoding of the last row may read. It needs a few kilobytes; libpng goes on to inflate
// whatever image data follows (a file under the size cap can hold gigabytes of it), so more is refused.
constexpr size_t kLastRowReadLimit = 64 << 10;
constexpr size_t kNoLimit = SIZE_MAX;

struct PngSource {
  const std::vector<uint8_t>* bytes = nullptr;
  size_t at = 0;
  std::string problem;
  size_t last_row_from = kNoLimit;  // where the reading of the last row began
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  if (source->problem.empty()) source->problem = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->bytes->size() - source->at < count)
    png_error(png, "the file ends in the middle of the picture");
  if (source->last_row_from != kNoLimit && source->at + count - source->last_row_from > kLastRowReadLimit)
    png_error(png, "its image data goes on far past the picture's last row");
  std::memcpy(out, source->bytes->data() + source->at, count);
  source->at += count;
}

// The libpng calls; false when libpng left through the error handler. Nothing here owns memory, since
// a longjmp out of it runs no destructor. Returns true without decoding when the size is wrong.
bool DecodeRows(png_structp png, png_infop info, const SlotGeometry& g, DecodedPng& out) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  // Refused by its size before the rows are decoded.
  if (out.width != g.width || out.height != g.height) return true;
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  out.transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  out.indexed = colour_type == PNG_COLOR_TYPE_PALETTE && !out.transparent;
  if (out.indexed) {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    out.palette.assign(colours, colours + count);
    if (depth < 8) png_set_packing(png);
  } else {
    png_set_expand(png);  // palette, grey below 8 bits and tRNS to RGB(A)
    if (depth == 16) png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  if (row_bytes != static_cast<size_t>(out.width) * (out.indexed ? 1 : 4))
    png_error(png, "an unexpected pixel format");
  out.pixels.resize(row_bytes * static_cast<size_t>(out.height));
  out.rows.resize(static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    out.rows[static_cast<size_t>(y)] = out.pixels.data() + row_bytes * static_cast<size_t>(y);
  // Row by row, as png_read_image reads, so that the reading of the last row can be watched.
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < out.height; ++y) {
      if (pass == passes - 1 && y == out.height - 1) source->last_row_from = source->at;
      png_read_row(png, out.rows[static_cast<size_t>(y)], nullptr);
    }
  }
  source->last_row_from = kNoLimit;
  png_read_end(png, nullptr);
  return true;
}

DecodedPng Decode(const std::vector<uint8_t>& bytes, const SlotGeometry& g) {
  DecodedPng out;
  PngSource source{&bytes, 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    out.problem = "out of memory";
  } else {
    png_set_read_fn(png, &source, ReadBytes);
    // A stranger's file: any size in the header (a picture of the wrong size is refused by it before
    // memory is taken for its rows), no chunk that unpacks past 8 MiB, and every chunk but the
    // picture's own skipped unread (libpng would take memory for the length a text or profile chunk
    // declares before finding that the file is shorter).
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(png, 8 << 20);
    png_set_chunk_cache_max(png, 64);
    static const png_byte kIgnored[] =
        "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0tIME\0pHYs\0sBIT\0sRGB\0cHRM\0gAMA\0bKGD\0hIST\0oFFs\0pCAL\0sCA"
        "L";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, static_cast<int>(sizeof kIgnored / 5));
    if (!DecodeRows(png, info, g, out))
      out.problem = source.problem.empty() ? "libpng failed" : source.problem;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

uint8_t SixBits(uint8_t v) { return static_cast<uint8_t>((v * 63 + 127) / 255); }
uint8_t EightBits(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

DacColor ShownColour(const png_color& c) { return {SixBits(c.red), SixBits(c.green), SixBits(c.blue)}; }

// libimagequant spreads its work over OpenMP threads; on a picture this small they cost ten times the
// time they save (they spin while waiting), so the quantiser runs on one thread.
void QuantiseOnOneThread() {
#ifndef __EMSCRIPTEN__  // WebAssembly's build of the quantiser has no threads
  using SetThreads = void (*)(int);
  if (const auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
#endif
}

struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Fits RGBA pixels (made opaque over black) to at most `colours` entries: the indices and each entry's
// 6-bit colour, darkest first, the brightest in the last entry. Entry 0 has no red: when the darkest
// colour has some, the picture is fitted to one colour fewer and entry 0 is black. False when the
// quantiser fails.
bool Quantise(const std::vector<uint8_t>& rgba, int width, int height, int colours, bool dither,
              std::vector<uint8_t>& indices, std::vector<DacColor>& shown) {
  QuantiseOnOneThread();
  for (const int first : {0, 1}) {
    const int fitted = colours - first;
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), fitted) != LIQ_OK) return false;
    liq_set_min_posterization(attr.get(), 2);  // the DAC has 6 bits a component
    std::unique_ptr<liq_image, LiqDeleter> image(
        liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
    liq_result* raw = nullptr;
    if (!image || liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) return false;
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
    std::vector<uint8_t> remapped(static_cast<size_t>(width) * height);
    if (liq_write_remapped_image(result.get(), image.get(), remapped.data(), remapped.size()) != LIQ_OK)
      return false;
    const liq_palette* palette = liq_get_palette(result.get());
    const auto count = static_cast<size_t>(palette->count);
    std::vector<DacColor> quantised(count);
    for (size_t i = 0; i < count; ++i) {
      const liq_color& c = palette->entries[i];
      quantised[i] = {SixBits(c.r), SixBits(c.g), SixBits(c.b)};
    }
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    const auto brightness = [&](size_t i) {
      return 299 * quantised[i].red + 587 * quantised[i].green + 114 * quantised[i].blue;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return brightness(a) < brightness(b); });
    if (first == 0 && count > 0 && quantised[order[0]].red != 0 && colours > 1) continue;
    // The brightest goes to the slot's last table entry; the others from `first` up.
    std::vector<uint8_t> new_index(count);
    shown.assign(static_cast<size_t>(colours), DacColor{0, 0, 0});
    for (size_t k = 0; k < count; ++k) {
      const size_t entry = k + 1 == count ? static_cast<size_t>(colours) - 1 : k + static_cast<size_t>(first);
      new_index[order[k]] = static_cast<uint8_t>(entry);
      shown[entry] = quantised[order[k]];
    }
    if (shown[0].red != 0) shown[0].red = 0;  // a one-colour fit: nothing else can hold it
    // The quantiser's entries are finer than the DAC's 6 bits, so two of them can show as one colour.
    // Which of such twins a pixel went to follows from float sums whose last bits differ between
    // builds of the quantiser (native and WebAssembly): every pixel of a twin takes the lowest entry
    // showing that colour, so that the picture's bytes follow from its colours alone.
    std::vector<uint8_t> first_entry(count);
    for (size_t k = 0; k < count; ++k) {
      first_entry[k] = new_index[k];
      for (size_t j = 0; j < count; ++j) {
        if (shown[new_index[j]] == shown[new_index[k]] && new_index[j] < first_entry[k])
          first_entry[k] = new_index[j];
      }
    }
    indices.resize(remapped.size());
    for (size_t i = 0; i < remapped.size(); ++i) indices[i] = first_entry[remapped[i]];
    return true;
  }
  return false;
}

// The mean absolute difference per channel (red, green, blue) between the picture and what the screen
// shows of it, in 8-bit steps after the 6-bit DAC.
std::array<double, 3> MeanError(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& indices,
                                const std::vector<DacColor>& shown) {
  std::array<double, 3> sum{};
  for (size_t i = 0; i < indices.size(); ++i) {
    const DacColor c = shown[indices[i]];
    const uint8_t on_screen[3] = {EightBits(c.red), EightBits(c.green), EightBits(c.blue)};
    for (int k = 0; k < 3; ++k) sum[k] += std::abs(int{rgba[4 * i + k]} - int{on_screen[k]});
  }
  for (double& v : sum) v /= static_cast<double>(std::max<size_t>(indices.size(), 1));
  return sum;
}

// The decoded picture as RGBA over black: what the fit takes and is measured against.
std::vector<uint8_t> OverBlack(DecodedPng& decoded) {
  std::vector<uint8_t> rgba;
  if (decoded.indexed) {
    rgba.resize(decoded.pixels.size() * 4);
    for (size_t i = 0; i < decoded.pixels.size(); ++i) {
      const png_color c =
          decoded.pixels[i] < decoded.palette.size() ? decoded.palette[decoded.pixels[i]] : png_color{};
      rgba[4 * i] = c.red;
      rgba[4 * i + 1] = c.green;
      rgba[4 * i + 2] = c.blue;
      rgba[4 * i + 3] = 255;
    }
  } else {
    rgba = std::move(decoded.pixels);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      const unsigned alpha = rgba[i + 3];
      for (int k = 0; k < 3; ++k) rgba[i + k] = static_cast<uint8_t>((rgba[i + k] * alpha + 127) / 255);
      rgba[i + 3] = 255;
    }
  }
  return rgba;
}

// How many colours of the 6-bit DAC the RGBA pixels hold (each channel as the screen shows it).
int DacColoursIn(const std::vector<uint8_t>& rgba) {
  std::vector<bool> seen(1 << 18, false);
  int count = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const size_t colour = static_cast<size_t>(SixBits(rgba[i])) << 12 |
                          static_cast<size_t>(SixBits(rgba[i + 1])) << 6 | SixBits(rgba[i + 2]);
    if (!seen[colour]) {
      seen[colour] = true;
      ++count;
    }
  }
  return count;
}

}  // namespace

bool IsPngSignature(const uint8_t* bytes, size_t count) {
  return count >= 8 && png_sig_cmp(const_cast<png_bytep>(bytes), 0, 8) == 0;
}

std::vector<uint8_t> SlotPngRgba(const std::vector<uint8_t>& png, ImageSlot slot) {
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(slot)];
  DecodedPng decoded = Decode(png, g);
  if (!decoded.problem.empty() || decoded.width != g.width || decoded.height != g.height) return {};
  return OverBlack(decoded);
}

FittedPicture FitPngToSlot(const std::string& path, const std::vector<uint8_t>& png, ImageSlot slot,
                           bool dither) {
  const int s = static_cast<int>(slot);
  const SlotGeometry& g = kSlotGeometry[s];
  const SlotPaletteRule& rule = kSlotPaletteRules[s];
  FittedPicture out;
  DecodedPng decoded = Decode(png, g);
  if (!decoded.problem.empty()) {
    out.problems.push_back(path + ": not a readable PNG: " + decoded.problem);
    return out;
  }
  if (decoded.width != g.width || decoded.height != g.height) {
    out.problems.push_back(path + ": is " + std::to_string(decoded.width) + "x" +
                           std::to_string(decoded.height) + "; the " + kRoles[s] + " picture is " +
                           std::to_string(g.width) + "x" + std::to_string(g.height));
    return out;
  }
  const size_t fits = static_cast<size_t>(std::min(rule.table_entries, rule.highest_pixel_index + 1));
  // The picture as RGBA over black, to fit it and to measure the fit against.
  const std::vector<uint8_t> rgba = OverBlack(decoded);
  std::vector<uint8_t> indices;
  std::vector<DacColor> shown;
  // An indexed PNG that fits is kept as it is; if its entry 0 has red, that colour moves to a free entry
  // and entry 0 becomes black (the screen shows entry 0 without red).
  const bool red_at_zero =
      decoded.indexed && !decoded.palette.empty() && ShownColour(decoded.palette[0]).red != 0;
  const size_t needed = decoded.palette.size() + (red_at_zero ? 1 : 0);
  if (decoded.indexed && needed <= fits) {
    indices = std::move(decoded.pixels);
    for (uint8_t& index : indices) {
      if (index >= decoded.palette.size()) index = 0;  // libpng passes an index past the palette through
      if (red_at_zero && index == 0) index = static_cast<uint8_t>(decoded.palette.size());
    }
    for (const png_color& c : decoded.palette) shown.push_back(ShownColour(c));
    if (red_at_zero) {
      shown.push_back(shown[0]);
      shown[0] = DacColor{0, 0, 0};
    }
  } else {
    if (!Quantise(rgba, g.width, g.height, static_cast<int>(fits), dither, indices, shown)) {
      out.problems.push_back(path + ": cannot be fitted to the " + std::string(kRoles[s]) +
                             " picture's colours (the quantiser failed)");
      return out;
    }
    out.quantised = true;
  }
  std::vector<bool> used(256, false);
  for (const uint8_t index : indices) used[index] = true;
  out.colours_used = static_cast<int>(std::count(used.begin(), used.end(), true));
  out.mean_error = MeanError(rgba, indices, shown);
  char line[256];
  std::snprintf(line, sizeof line,
                "%s: %s, %d colour%s used, mean error per channel red %.1f, green %.1f, blue %.1f of 255",
                path.c_str(), out.quantised ? "fitted" : "kept as it is", out.colours_used,
                out.colours_used == 1 ? "" : "s", out.mean_error[0], out.mean_error[1], out.mean_error[2]);
  out.summary = line;
  if (out.quantised && !dither) {
    // Left undithered, a picture of more colours than fit shows steps where it was smooth: say so.
    const int colours = DacColoursIn(rgba);
    if (colours > static_cast<int>(fits)) {
      out.summary += "; it has " + std::to_string(colours) + " colours, more than the " +
                     std::to_string(fits) + " that fit: --dither smooths the steps between them";
    }
  }
  out.bmp = EncodeSlotBmp(slot, indices, MakeSlotColourTable(slot, shown.data(), shown.size()));
  return out;
}
