// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop window's picture of a screen at a given output size, for the browser tests to compare the
// canvas with: the monitor's painter (as the X11 window draws with it) on a W x H output.
//
//   painted_reference IN.rgba IN_W IN_H OUT_W OUT_H OUT.rgba
//
// IN is red, green, blue, alpha bytes: a 320x200 graphics picture (a recorder's snapshot; its colours,
// at most 256, become the palette again) or the 720x400 text page. OUT is RGBA bytes as a canvas holds them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "monitor/monitor_image.h"
#include "monitor/monitor_painter.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: painted_reference IN.rgba IN_W IN_H OUT_W OUT_H OUT.rgba\n");
    return 2;
  }
  const int in_w = std::atoi(argv[2]), in_h = std::atoi(argv[3]);
  const int out_w = std::atoi(argv[4]), out_h = std::atoi(argv[5]);
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (rgba.size() != static_cast<size_t>(in_w) * in_h * 4 || out_w <= 0 || out_h <= 0) {
    std::fprintf(stderr, "painted_reference: %s is not %dx%d RGBA\n", argv[1], in_w, in_h);
    return 1;
  }
  std::vector<uint32_t> out(static_cast<size_t>(out_w) * out_h);
  std::vector<PictureRect> changed;
  if (in_w == kScreenWidth && in_h == kScreenHeight) {
    // The graphics picture: through the painter from colour indices, as the window gets it.
    static MonitorState state;
    state.mode = kModeGraphics;
    std::map<uint32_t, uint8_t> index_of;
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint32_t colour = rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
      auto [it, added] = index_of.emplace(colour, static_cast<uint8_t>(index_of.size()));
      if (added) {
        if (index_of.size() > kPaletteEntries) {
          std::fprintf(stderr, "painted_reference: more than 256 colours\n");
          return 1;
        }
        state.palette[it->second] =
            DacColor{static_cast<uint8_t>(rgba[4 * i] >> 2), static_cast<uint8_t>(rgba[4 * i + 1] >> 2),
                     static_cast<uint8_t>(rgba[4 * i + 2] >> 2)};
      }
      state.pixels[i] = it->second;
    }
    MonitorPainter painter;
    painter.Paint(state, Canvas{out.data(), out_w, out_w, out_h}, changed);
  } else {
    // The text page: the painter scales the monitor's text picture; the bars are black.
    std::vector<uint32_t> argb(static_cast<size_t>(in_w) * in_h);
    for (size_t i = 0; i < argb.size(); ++i) {
      argb[i] = 0xFF000000u | rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
    }
    std::fill(out.begin(), out.end(), 0xFF000000u);
    const PictureRect fit = FitPicture(out_w, out_h);
    MonitorScaler scaler;
    scaler.Scale(argb.data(), in_w, in_h, out.data() + static_cast<size_t>(fit.y) * out_w + fit.x, out_w,
                 fit.w, fit.h);
  }
  std::vector<uint8_t> bytes(out.size() * 4);
  for (size_t i = 0; i < out.size(); ++i) {
    bytes[4 * i] = static_cast<uint8_t>(out[i] >> 16);
    bytes[4 * i + 1] = static_cast<uint8_t>(out[i] >> 8);
    bytes[4 * i + 2] = static_cast<uint8_t>(out[i]);
    bytes[4 * i + 3] = 0xFF;
  }
  std::ofstream file(argv[6], std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file.good() ? 0 : 1;
}
