// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's picture: palette and text rendering, the 4:3 letter-box, the integer prescale and the
// one-pass scaling chain checked against a plain two-step reference.
#include "monitor/monitor_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "monitor/scaler_taps.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/vector_paths.h"

namespace {

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

TEST(MonitorImageTest, GraphicsPixelsTakeTheirDacColourWidenedToEightBits) {
  MonitorState state;
  state.mode = kModeGraphics;
  state.palette[7] = DacColor{63, 32, 0};
  state.palette[200] = DacColor{1, 16, 62};
  state.pixels[0] = 7;
  state.pixels[kScreenBytes - 1] = 200;
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  RenderMonitorImage(state, argb, w, h);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  EXPECT_EQ(argb[0], 0xFFFF8200u);                 // 63 -> 255, 32 -> 130, 0 -> 0
  EXPECT_EQ(argb[kScreenBytes - 1], 0xFF0441FBu);  // 1 -> 4, 16 -> 65, 62 -> 251
}

TEST(MonitorImageTest, PixelsBecomeRedGreenBlueBytesWithAnOpaqueAlphaWhenAskedFor) {
  const uint32_t argb[] = {0xFF102030u, 0x00FFFFFFu, 0x80000001u};
  struct Case {
    PixelBytes layout;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {PixelBytes::kRgb, {0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01}},
      {PixelBytes::kRgba, {0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0xFF}},
  };
  for (const Case& c : cases) {
    // One byte more than is written, to see that nothing is written past the end.
    std::vector<uint8_t> out(c.bytes.size() + 1, 0xAB);
    ArgbToBytes(argb, 3, c.layout, out.data());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.bytes) << static_cast<int>(c.layout);
    EXPECT_EQ(out.back(), 0xAB);
  }
}

TEST(MonitorImageTest, TextCursorLightsLinesThirteenAndFourteenOfItsCellInTheCellsForeground) {
  MonitorState state;
  state.mode = kModeText;
  for (auto& cell : state.text) cell = TextCell{' ', 0x1E};  // yellow on blue
  state.cursor_column = 79;
  state.cursor_row = 24;
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  const auto pixel = [&](int x, int y) { return argb[static_cast<size_t>(y) * w + x]; };
  const uint32_t yellow = 0xFFFFFF55u, blue = 0xFF0000AAu;

  state.cursor_lit = false;
  RenderMonitorImage(state, argb, w, h);
  ASSERT_EQ(w, kTextImageWidth);
  ASSERT_EQ(h, kTextImageHeight);
  EXPECT_EQ(pixel(719, 399 - 2), blue);

  state.cursor_lit = true;
  RenderMonitorImage(state, argb, w, h);
  for (int dot = 0; dot < 9; ++dot) {
    const int x = 79 * 9 + dot;
    EXPECT_EQ(pixel(x, 24 * 16 + 12), blue) << dot;
    EXPECT_EQ(pixel(x, 24 * 16 + 13), yellow) << dot;
    EXPECT_EQ(pixel(x, 24 * 16 + 14), yellow) << dot;
    EXPECT_EQ(pixel(x, 24 * 16 + 15), blue) << dot;
  }
  EXPECT_EQ(pixel(78 * 9 + 8, 24 * 16 + 13), blue);  // the cell to the left stays dark
}

TEST(MonitorImageTest, CursorBlinksEightRefreshesOnEightOff) {
  for (int64_t k = 0; k < 64; ++k) EXPECT_EQ(CursorLitAt(k), (k % 16) < 8) << k;
}

// Each change to the adapter, and whether it is one the monitor shows in that mode; run on a machine of
// its own (headless).
void ChangeTheAdapterAndCompare() {
  MonitorState state;
  const auto taken = [&state] {
    CaptureMonitorState(state);
    return AdapterShows(state);
  };
  SetVideoMode(kModeGraphics);
  EXPECT_TRUE(taken());
  TextMemory[5].ch = 'x';  // text memory is not on screen in graphics mode
  PrintText("ab");         // nor is the cursor
  EXPECT_TRUE(AdapterShows(state));
  SetDacWriteIndex(255);
  WriteDacEntry(0, 0, 1);
  EXPECT_FALSE(AdapterShows(state));
  EXPECT_TRUE(taken());
  ScreenMemory[kScreenBytes - 1] ^= 1;
  EXPECT_FALSE(AdapterShows(state));

  SetVideoMode(kModeText);
  EXPECT_FALSE(AdapterShows(state));  // the mode itself
  EXPECT_TRUE(taken());
  ScreenMemory[0] ^= 9;  // graphics memory is not on screen in text mode
  EXPECT_TRUE(AdapterShows(state));
  PrintText("c");
  EXPECT_FALSE(AdapterShows(state));  // a cell and the cursor
  EXPECT_TRUE(taken());
  TextMemory[kTextRows * kTextColumns - 1].attr ^= 0x70;
  EXPECT_FALSE(AdapterShows(state));
  EXPECT_TRUE(taken());
  const CursorPosition before = ConsoleCursor();
  PrintText(" ");  // over a blank cell: only the cursor moves
  ASSERT_TRUE(std::equal(std::begin(state.text), std::end(state.text), std::begin(TextMemory)));
  ASSERT_NE(ConsoleCursor().column, before.column);
  EXPECT_FALSE(AdapterShows(state));
}

TEST(MonitorImageTest, TheAdapterShowsTheSameOnlyWhileWhatTheModePutsOnScreenIsUnchanged) {
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  EXPECT_EQ(RunHeadless(host, ChangeTheAdapterAndCompare), 0);
}

TEST(MonitorGeometryTest, PictureIsTheLargestCentredFourByThreeRectangle) {
  struct Case {
    int out_w, out_h;
    PictureRect expected;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},    {1280, 960, {0, 0, 1280, 960}},   {1920, 1080, {240, 0, 1440, 1080}},
      {800, 1000, {0, 200, 800, 600}}, {1921, 1440, {0, 0, 1920, 1440}}, {1366, 768, {171, 0, 1024, 768}},
      {0, 480, {0, 0, 0, 0}},          {641, 480, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    const PictureRect r = FitPicture(c.out_w, c.out_h);
    EXPECT_EQ(r, c.expected) << c.out_w << "x" << c.out_h << " gave " << r.x << "," << r.y << " " << r.w
                             << "x" << r.h;
  }
}

TEST(MonitorGeometryTest, PrescaleIsTheSmallestIntegerThatReachesTheTarget) {
  struct Case {
    int src_w, src_h, target_w, target_h;
    Prescale expected;
  };
  const Case cases[] = {
      {320, 200, 1280, 960, {4, 5}},  {320, 200, 640, 480, {2, 3}}, {320, 200, 640, 400, {2, 2}},
      {720, 400, 1280, 960, {2, 3}},  {720, 400, 640, 480, {1, 2}}, {320, 200, 200, 150, {1, 1}},
      {320, 200, 1440, 1080, {5, 6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChoosePrescale(c.src_w, c.src_h, c.target_w, c.target_h), c.expected)
        << c.src_w << "x" << c.src_h << " -> " << c.target_w << "x" << c.target_h;
  }
}

// Distinct colours everywhere: red from the column, green from the row, blue mixed.
std::vector<uint32_t> PatternImage(int w, int h) {
  std::vector<uint32_t> image(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      image[static_cast<size_t>(y) * w + x] = 0xFF000000u | (uint32_t((x * 37) & 0xFF) << 16) |
                                              (uint32_t((y * 53) & 0xFF) << 8) |
                                              uint32_t((x * 11 + y * 7) & 0xFF);
    }
  }
  return image;
}

// The chain done plainly: a prescaled copy, then a bilinear sample at each output pixel's centre.
std::vector<uint32_t> ReferenceScale(const std::vector<uint32_t>& src, int src_w, int src_h, int dst_w,
                                     int dst_h) {
  const Prescale f = ChoosePrescale(src_w, src_h, dst_w, dst_h);
  const int pw = src_w * f.x_factor, ph = src_h * f.y_factor;
  std::vector<uint32_t> big(static_cast<size_t>(pw) * ph);
  PrescaleImage(src.data(), src_w, src_h, f, big.data(), pw);
  std::vector<uint32_t> out(static_cast<size_t>(dst_w) * dst_h);
  for (int y = 0; y < dst_h; ++y) {
    const double v = std::clamp((y + 0.5) * ph / dst_h - 0.5, 0.0, ph - 1.0);
    const int y0 = static_cast<int>(v), y1 = std::min(y0 + 1, ph - 1);
    const double fy = v - y0;
    for (int x = 0; x < dst_w; ++x) {
      const double u = std::clamp((x + 0.5) * pw / dst_w - 0.5, 0.0, pw - 1.0);
      const int x0 = static_cast<int>(u), x1 = std::min(x0 + 1, pw - 1);
      const double fx = u - x0;
      uint32_t pixel = 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8) {
        const auto at = [&](int px, int py) { return double(Channel(big[size_t(py) * pw + px], shift)); };
        const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        pixel |= uint32_t(std::lround(top * (1 - fy) + bottom * fy)) << shift;
      }
      out[size_t(y) * dst_w + x] = pixel;
    }
  }
  return out;
}

TEST(MonitorScalerTest, OnePassMatchesPrescaleThenLinearFitAtCommonSizes) {
  struct Case {
    int src_w, src_h, dst_w, dst_h;
  };
  const Case cases[] = {
      {320, 200, 640, 480}, {320, 200, 1280, 960},  {320, 200, 1024, 768},
      {320, 200, 800, 600}, {320, 200, 1440, 1080}, {320, 200, 640, 400},
      {720, 400, 640, 480}, {720, 400, 1280, 960},  {320, 200, 333, 250},
  };
  MonitorScaler scaler;  // one scaler through all sizes: its tables must follow the geometry
  for (const Case& c : cases) {
    const auto src = PatternImage(c.src_w, c.src_h);
    const auto expected = ReferenceScale(src, c.src_w, c.src_h, c.dst_w, c.dst_h);
    std::vector<uint32_t> out(static_cast<size_t>(c.dst_w) * c.dst_h);
    scaler.Scale(src.data(), c.src_w, c.src_h, out.data(), c.dst_w, c.dst_w, c.dst_h);
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i] >> 24, 0xFFu);
      for (int shift = 0; shift <= 16; shift += 8) {
        worst = std::max(worst, std::abs(int(Channel(out[i], shift)) - int(Channel(expected[i], shift))));
      }
    }
    EXPECT_LE(worst, 2) << c.src_w << "x" << c.src_h << " -> " << c.dst_w << "x" << c.dst_h;
  }
}

// Crisp at 4:3: at 640x480 and 1280x960 every source column is exactly 2 or 4 output columns, and between
// two source rows at most one output row is a blend; every other row is one source row's own colours.
TEST(MonitorScalerTest, ColumnsKeepEvenWidthsAndRowsBlendAtMostOneLineAtEachEdge) {
  for (const int scale : {2, 4}) {
    const int dst_w = 320 * scale, dst_h = 240 * scale;
    const auto src = PatternImage(320, 200);
    std::vector<uint32_t> out(static_cast<size_t>(dst_w) * dst_h);
    MonitorScaler scaler;
    scaler.Scale(src.data(), 320, 200, out.data(), dst_w, dst_w, dst_h);
    for (int x = 0; x < dst_w; ++x) ASSERT_EQ(out[x], src[x / scale]) << "column " << x;
    // Which source row each output row shows (-1: a blend), down column 0.
    std::vector<int> source_row(dst_h, -1);
    for (int y = 0; y < dst_h; ++y) {
      for (int r = 0; r < 200; ++r) {
        if (out[size_t(y) * dst_w] == src[size_t(r) * 320]) source_row[y] = r;
      }
    }
    int expected_row = 0, pure_run = 0;
    std::set<int> run_lengths;
    for (int y = 0; y < dst_h; ++y) {
      if (source_row[y] == -1) {
        ASSERT_GT(y, 0);
        ASSERT_NE(source_row[y - 1], -1) << "two blended rows in a row at " << y;
        continue;
      }
      if (source_row[y] != expected_row) {
        ASSERT_EQ(source_row[y], expected_row + 1) << "row " << y << " skips a source row";
        run_lengths.insert(pure_run);
        ++expected_row;
        pure_run = 0;
      }
      ++pure_run;
    }
    EXPECT_EQ(expected_row, 199);
    for (const int run : run_lengths) {
      EXPECT_GE(run, scale * 6 / 5 - 1) << "scale " << scale;
      EXPECT_LE(run, scale * 6 / 5 + 1) << "scale " << scale;
    }
  }
}

// Processors without the vector code fit the columns with plain loops: both ways give the same pixels,
// at sizes with blended columns, whole factors and shrinking.
TEST(MonitorScalerTest, PlainLoopsGiveTheVectorCodesPixels) {
  struct Case {
    int src_w, src_h, dst_w, dst_h;
  };
  const Case cases[] = {{320, 200, 1024, 768},  {320, 200, 1920, 1440}, {320, 200, 933, 700},
                        {320, 200, 2900, 2175}, {720, 400, 1024, 768},  {640, 400, 333, 250},
                        {9, 7, 100, 75}};
  for (const Case& c : cases) {
    const auto src = PatternImage(c.src_w, c.src_h);
    std::vector<uint32_t> vector_code(static_cast<size_t>(c.dst_w) * c.dst_h);
    std::vector<uint32_t> plain(vector_code.size());
    MonitorScaler with_vectors;
    with_vectors.Scale(src.data(), c.src_w, c.src_h, vector_code.data(), c.dst_w, c.dst_w, c.dst_h);
    UseVectorPath(VectorPath::kAvx2, false);
    MonitorScaler without;
    without.Scale(src.data(), c.src_w, c.src_h, plain.data(), c.dst_w, c.dst_w, c.dst_h);
    UseVectorPath(VectorPath::kAvx2, true);
    EXPECT_TRUE(vector_code == plain) << c.src_w << "x" << c.src_h << " -> " << c.dst_w << "x" << c.dst_h;
  }
}

TEST(MonitorScalerTest, WritesOnlyTheTargetRectangleOfAWiderPitch) {
  const auto src = PatternImage(320, 200);
  const int pitch = 700;
  std::vector<uint32_t> out(static_cast<size_t>(pitch) * 480, 0x12345678u);
  MonitorScaler scaler;
  scaler.Scale(src.data(), 320, 200, out.data(), pitch, 640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 640; x < pitch; ++x) ASSERT_EQ(out[size_t(y) * pitch + x], 0x12345678u) << x << "," << y;
  }
  EXPECT_EQ(out[0], src[0]);
  EXPECT_EQ(out[size_t(479) * pitch + 639], src[size_t(199) * 320 + 319]);
}

// The graphics picture scaled from its colour indices, frame after frame, against the full chain
// (RenderMonitorImage + Scale) done afresh for each frame; with the vector code where the processor has
// it, and with the plain loops.
class IndexedScaleTest : public ::testing::TestWithParam<bool> {
 protected:
  struct Size {
    int w, h, pitch;
  };

  void SetUp() override {
    UseVectorPath(VectorPath::kAvx2, GetParam());
    state_.mode = kModeGraphics;
    for (int i = 0; i < kScreenBytes; ++i) state_.pixels[i] = static_cast<uint8_t>((i * 13) ^ (i / 320) * 7);
    for (int i = 0; i < kPaletteEntries; ++i) {
      state_.palette[i] =
          DacColor{uint8_t((i * 5) & 63), uint8_t((i * 3 + 17) & 63), uint8_t((255 - i) & 63)};
    }
  }

  void TearDown() override { UseVectorPath(VectorPath::kAvx2, true); }

  std::vector<uint32_t> Expected(const Size& size) {
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    RenderMonitorImage(state_, argb, w, h);
    std::vector<uint32_t> out(static_cast<size_t>(size.pitch) * size.h, kPadding);
    MonitorScaler fresh;
    fresh.Scale(argb.data(), w, h, out.data(), size.pitch, size.w, size.h);
    return out;
  }

  // Scales the current state into out (which holds the previous frame) and checks the pixels against a
  // fresh full chain, and that every pixel that changed lies in a reported rectangle.
  void ShowAndCheck(const Size& size, std::vector<uint32_t>& out, const char* step) {
    const std::vector<uint32_t> before = out;
    uint32_t colours[kPaletteEntries];
    PaletteToArgb(state_.palette, colours);
    std::vector<PictureRect> changed;
    scaler_.ScaleIndexed(state_.pixels, colours, out.data(), size.pitch, size.w, size.h, changed);
    const std::vector<uint32_t> expected = Expected(size);
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.pitch; ++x) {
        const size_t i = static_cast<size_t>(y) * size.pitch + x;
        ASSERT_EQ(out[i], expected[i])
            << step << " at " << x << "," << y << " in " << size.w << "x" << size.h;
        if (out[i] == before[i]) continue;
        const bool covered = std::any_of(changed.begin(), changed.end(), [&](const PictureRect& r) {
          return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        });
        ASSERT_TRUE(covered) << step << ": " << x << "," << y << " changed outside the reported rectangles";
      }
    }
    last_changed_ = changed;
  }

  static constexpr uint32_t kPadding = 0x12345678u;
  MonitorState state_;
  MonitorScaler scaler_;
  std::vector<PictureRect> last_changed_;
};

TEST_P(IndexedScaleTest, EachFrameMatchesTheFullChainWhateverChangedSinceTheLastOne) {
  const Size sizes[] = {{640, 480, 640}, {1280, 960, 1300},  {933, 700, 933}, {320, 240, 320},
                        {333, 250, 340}, {1440, 1080, 1440}, {256, 192, 256}};
  for (const Size& size : sizes) {
    SetUp();
    std::vector<uint32_t> out(static_cast<size_t>(size.pitch) * size.h, kPadding);
    ShowAndCheck(size, out, "first frame");
    ASSERT_EQ(last_changed_.size(), 1u);
    EXPECT_EQ(last_changed_[0], (PictureRect{0, 0, size.w, size.h}));

    // Single pixels on both sides of a chunk edge, at the picture's corners and in a blended column.
    for (const int x : {0, 15, 16, 31, 160, 303, 304, 319}) {
      for (const int y : {0, 1, 99, 198, 199}) {
        state_.pixels[y * 320 + x] ^= 0x5A;
        ShowAndCheck(size, out, "one pixel");
      }
    }
    // A moving block and a row-wide band, as the animation does.
    for (int step = 0; step < 6; ++step) {
      for (int y = 40 + step * 9; y < 70 + step * 9; ++y) {
        for (int x = 50 + step * 23; x < 90 + step * 23; ++x) state_.pixels[y * 320 + x] += 31;
      }
      for (int x = 0; x < 320; ++x) state_.pixels[(150 + step) * 320 + x] = static_cast<uint8_t>(x + step);
      ShowAndCheck(size, out, "moving block");
    }
    // A new colour redoes everything, even where no index changed.
    state_.palette[state_.pixels[5]] = DacColor{63, 0, 63};
    ShowAndCheck(size, out, "palette change");
  }
}

// The animated screen's kind of picture: rows of colour 0 that are equal to their neighbours except where
// a star or the edge of a block stands, so that many blended rows mix two equal rows in some chunks and
// two different ones in the next, at sizes with and without blended columns.
TEST_P(IndexedScaleTest, RowsThatAreEqualInPartsMatchTheFullChainAsThingsMoveAcrossThem) {
  const Size sizes[] = {
      {640, 480, 640}, {1280, 960, 1280}, {933, 700, 940}, {1024, 768, 1024}, {1920, 1440, 1920}};
  for (const Size& size : sizes) {
    std::fill(std::begin(state_.pixels), std::end(state_.pixels), uint8_t{0});
    std::vector<uint32_t> out(static_cast<size_t>(size.pitch) * size.h, kPadding);
    ShowAndCheck(size, out, "black");
    std::vector<int> stars;
    for (int step = 0; step < 12; ++step) {
      // Stars that move on by a pixel or more each frame; marks on both sides of chunk edges.
      for (const int at : stars) state_.pixels[at] = 0;
      stars.clear();
      for (int star = 0; star < 24; ++star) {
        const int x = (star * 37 + step * (star % 3 + 1)) % 320, y = (star * 53 + step) % 200;
        stars.push_back(y * 320 + x);
        state_.pixels[y * 320 + x] = static_cast<uint8_t>(200 + star);
      }
      for (const int x : {15, 16, 31, 32})
        state_.pixels[(100 + step) * 320 + x] = static_cast<uint8_t>(step + 1);
      // A block of one colour sliding down and right: its rows equal, its edges not.
      for (int y = 20 + step * 3; y < 60 + step * 3; ++y) {
        for (int x = 40 + step * 5; x < 100 + step * 5; ++x) state_.pixels[y * 320 + x] = 77;
      }
      ShowAndCheck(size, out, "stars and block");
    }
  }
}

// Outputs more than eight times the picture's width without being a whole multiple of it: runs of
// up to nine copies of a source pixel across, longer than the scaler stores at once.
TEST_P(IndexedScaleTest, OutputsWithRunsOfMoreThanEightCopiesAcrossMatchTheFullChain) {
  const Size size{2900, 2175, 2910};
  std::vector<uint32_t> out(static_cast<size_t>(size.pitch) * size.h, kPadding);
  ShowAndCheck(size, out, "first frame");
  for (const int x : {0, 15, 16, 160, 319}) state_.pixels[77 * 320 + x] ^= 0x33;
  ShowAndCheck(size, out, "a few pixels");
}

TEST_P(IndexedScaleTest, AnUnchangedPictureWritesNothingUntilInvalidated) {
  const Size size{640, 480, 640};
  std::vector<uint32_t> out(static_cast<size_t>(size.pitch) * size.h, kPadding);
  ShowAndCheck(size, out, "first frame");
  // What the output holds is taken on trust: a mark in it survives an unchanged picture...
  out[1000] = 0xFFABCDEFu;
  uint32_t colours[kPaletteEntries];
  PaletteToArgb(state_.palette, colours);
  std::vector<PictureRect> changed;
  scaler_.ScaleIndexed(state_.pixels, colours, out.data(), size.pitch, size.w, size.h, changed);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(out[1000], 0xFFABCDEFu);
  // ...and is repainted after Invalidate, after a plain Scale into the same output, and when the
  // output moves.
  scaler_.Invalidate();
  ShowAndCheck(size, out, "after Invalidate");
  int w = 0, h = 0;
  state_.mode = kModeText;
  std::vector<uint32_t> text;
  RenderMonitorImage(state_, text, w, h);
  scaler_.Scale(text.data(), w, h, out.data(), size.pitch, size.w, size.h);
  state_.mode = kModeGraphics;
  ShowAndCheck(size, out, "after a text picture");
  std::vector<uint32_t> moved(out.size(), kPadding);
  ShowAndCheck(size, moved, "into another buffer");
}

INSTANTIATE_TEST_SUITE_P(Columns, IndexedScaleTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithVectorCode" : "WithPlainLoops";
                         });

}  // namespace
