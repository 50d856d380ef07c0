// SPDX-License-Identifier: GPL-3.0-or-later
// PNG output through libpng. libpng reports an error through its error handler, which keeps the first
// message and leaves by longjmp; a write that fails keeps errno's text instead of libpng's "Write Error".
#include "introtool/png_writer.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "introtool/output_file.h"
#include "monitor/monitor_image.h"

namespace {

// One PngSink is both the error pointer and the I/O pointer of a write, so the callbacks below
// share it. It lives in WritePng's frame, outside the function that calls setjmp, so the message
// is still there after a longjmp.
struct PngSink {
  FILE* file = nullptr;
  std::string problem;  // the first problem; libpng is left at once after it
};

// libpng requires that an error handler does not return; the jump lands at the setjmp in
// EncodePng.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->problem.empty()) sink->problem = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void WriteBytes(png_structp png, png_bytep data, size_t count) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, count, sink->file) != count) {
    if (sink->problem.empty()) sink->problem = std::strerror(errno);
    png_longjmp(png, 1);
  }
}

// fwrite may only fill stdio's buffer, so a full disk can show here first, or later still at
// fclose.
void FlushBytes(png_structp png) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (std::fflush(sink->file) != 0) {
    if (sink->problem.empty()) sink->problem = std::strerror(errno);
    png_longjmp(png, 1);
  }
}

// Runs the libpng calls; false when libpng left through the error handler.
template <typename Configure>
bool EncodePng(png_structp png, png_infop info, PngSink* sink, const std::vector<png_bytep>& rows,
               Configure& configure) {
  // Set before the calls that can fail: an error in any of them comes back here with a nonzero
  // value. The rows, the sink and the configure object belong to the caller, so the jump skips no
  // destructor.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, sink, WriteBytes, FlushBytes);
  configure(png, info);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  return true;
}

// Writes the rows with the header configured by `configure`; "" or the reason it failed.
template <typename Configure>
std::string WritePng(const std::string& path, const std::vector<png_bytep>& rows, Configure configure) {
  std::string why;
  const std::optional<std::string> file = RegularOutputPath(path, &why);
  if (!file) return why;
  // Written beside the file and renamed over it: a failure leaves the path as it was.
  std::string temp = *file + ".partXXXXXX";
  // mkstemp replaces the six X's in place, so temp then holds the real name that rename and unlink
  // need.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::string("no temporary file can be made beside it: ") + std::strerror(errno);
  PngSink sink;
  // mkstemp creates the file with mode 0600; without the fchmod the finished picture would be
  // readable by its owner only. A failed fchmod skips fdopen and shares its error path.
  sink.file = ::fchmod(fd, 0644) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (sink.file == nullptr) {
    // Saved first, since close and unlink can change errno. No stream took over the descriptor, so
    // it is closed directly.
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return std::strerror(error);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info == nullptr) {
    sink.problem = "out of memory";
  } else {
    ok = EncodePng(png, info, &sink, rows, configure);
  }
  png_destroy_write_struct(&png, &info);
  // fclose runs whether or not the encoding succeeded, but its error counts only after a success,
  // so an earlier reason is kept. It writes out the last buffered bytes, so it has to come before
  // the rename.
  if (std::fclose(sink.file) != 0 && ok) {
    sink.problem = std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(temp.c_str(), file->c_str()) != 0) {
    sink.problem = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    // An empty string means success to the caller, so a failure must always carry some text.
    if (sink.problem.empty()) sink.problem = "libpng failed";
  }
  return ok ? std::string() : sink.problem;
}

}  // namespace

std::string WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                            const DacPalette& palette) {
  if (width <= 0 || height <= 0 || pixels == nullptr) return "no picture";
  std::vector<png_bytep> rows;
  rows.reserve(static_cast<size_t>(height));
  // The rows point into the caller's pixels, one byte a pixel without padding: at width 320, row 2
  // starts at byte 640.
  for (int y = 0; y < height; ++y)
    rows.push_back(const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
  png_color colours[kPaletteEntries];
  for (int i = 0; i < kPaletteEntries; ++i) {
    colours[i] = png_color{WidenDacComponent(palette[i].red), WidenDacComponent(palette[i].green),
                           WidenDacComponent(palette[i].blue)};
  }
  // The lambda holds colours by reference, which is sound because WritePng calls it before
  // returning.
  return WritePng(path, rows, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Comes after png_set_IHDR, since libpng checks the palette's size against the colour type and
    // depth set there.
    png_set_PLTE(png, info, colours, kPaletteEntries);
  });
}

std::string WriteRgbPng(const std::string& path, int width, int height, const uint32_t* argb) {
  if (width <= 0 || height <= 0 || argb == nullptr) return "no picture";
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Three bytes a pixel, so alpha is not stored. The rows point into this buffer, which must keep
  // its size until WritePng returns.
  std::vector<uint8_t> rgb(pixels * 3);
  ArgbToBytes(argb, pixels, PixelBytes::kRgb, rgb.data());
  std::vector<png_bytep> rows;
  rows.reserve(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows.push_back(rgb.data() + static_cast<size_t>(y) * width * 3);
  return WritePng(path, rows, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
  });
}
