// SPDX-License-Identifier: GPL-3.0-or-later
// The starfield: the generator's seeds and results, the initial field, the first respawn, and stars
// plotted only where the logo pass left colour 0.
#include "effects/starfield.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/display.h"

namespace {

// Gives each test the reset generator seed and a private frame of colour 0, the only colour on
// which stars are plotted.
class StarfieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStarfield();
    saved_ = BackBuffer;
    frame_.fill(0);
    BackBuffer = frame_.data();
  }
  void TearDown() override { BackBuffer = saved_; }

  // Returns a reference, so tests can set logo pixels as well as read results. There is no range
  // check: x = 320 would land on the first pixel of the next row.
  uint8_t& Pixel(int x, int y) { return frame_[y * kScreenWidth + x]; }
  void PlaceStar(int i, int16_t x, int16_t y, int16_t speed) {
    Stars.x[i] = x;
    Stars.y[i] = y;
    Stars.speed[i] = speed;
  }

  std::array<uint8_t, kScreenBytes> frame_{};
  uint8_t* saved_ = nullptr;
};

// The bounds differ from call to call while the seeds follow one fixed sequence, so the bound must
// affect the result only and not the step.
TEST_F(StarfieldTest, GeneratorStepsTheSeedAndReturnsTheUpperHalfOfSeedTimesBound) {
  struct Case {
    uint16_t n;
    uint32_t seed_after;
    uint16_t result;
  };
  // From seed 0: the first three seeds are 1, 134775814 and 3698175007.
  const Case cases[] = {
      {320, 1u, 0},          // 1 * 320 / 2^32
      {200, 134775814u, 6},  // 134775814 * 200 / 2^32 = 6.27
      {4, 3698175007u, 3},   // 3698175007 * 4 / 2^32 = 3.44
  };
  uint32_t expected_seed = 0;
  for (const Case& c : cases) {
    const uint16_t result = NextRandom(c.n);
    // Unsigned 32-bit arithmetic wraps, which supplies the generator's modulus of 2^32.
    expected_seed = expected_seed * 134775813u + 1u;
    EXPECT_EQ(RandomSeed, c.seed_after);
    EXPECT_EQ(RandomSeed, expected_seed);
    EXPECT_EQ(result, c.result) << "bound " << c.n;
  }
}

// The seed runs on from one bound to the next. A bound of 1 can only give 0.
TEST_F(StarfieldTest, GeneratorStaysBelowItsBoundAndUsesItsWholeRange) {
  for (const uint16_t n : {uint16_t{1}, uint16_t{4}, uint16_t{200}, uint16_t{640}, uint16_t{65535}}) {
    std::vector<bool> seen(n, false);
    for (int k = 0; k < 200000; ++k) {
      const uint16_t r = NextRandom(n);
      // Fatal, because r indexes seen on the next line.
      ASSERT_LT(r, n);
      seen[r] = true;
    }
    // 200000 draws give each of 640 values about 312 hits, but each of 65535 only about three, too
    // few to expect every value to appear.
    if (n <= 640) {
      for (int v = 0; v < n; ++v) EXPECT_TRUE(seen[v]) << "bound " << n << " never gave " << v;
    }
  }
}

TEST_F(StarfieldTest, InitialFieldIsTheSameOnEveryRun) {
  InitStars();
  struct Case {
    int star;
    int16_t x, y, speed;
  };
  // Star 0 matches the generator test: the draws for 320, 200 and 4 give 0, 6 and 3, and the speed
  // is the last one plus 1. The order x, y, speed within a star is therefore fixed.
  const Case cases[] = {
      {0, 0, 6, 4}, {1, 64, 54, 3}, {2, 101, 32, 2}, {3, 136, 16, 2}, {4, 22, 168, 1}, {255, 285, 94, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.star);
    EXPECT_EQ(Stars.x[c.star], c.x);
    EXPECT_EQ(Stars.y[c.star], c.y);
    EXPECT_EQ(Stars.speed[c.star], c.speed);
  }
  // Indexed by speed, with element 0 unused. The assertions on the range below keep the index
  // valid. The four expected counts add up to 256 stars.
  std::array<int, 5> speeds{};
  for (int i = 0; i < kStarCount; ++i) {
    ASSERT_GE(Stars.speed[i], 1);
    ASSERT_LE(Stars.speed[i], 4);
    EXPECT_GE(Stars.x[i], 0);
    EXPECT_LT(Stars.x[i], 320);
    EXPECT_GE(Stars.y[i], 0);
    EXPECT_LT(Stars.y[i], 200);
    ++speeds[Stars.speed[i]];
  }
  EXPECT_EQ(speeds[1], 53);
  EXPECT_EQ(speeds[2], 69);
  EXPECT_EQ(speeds[3], 69);
  EXPECT_EQ(speeds[4], 65);
  // Three generator calls per star and nothing else.
  uint32_t seed = 0;
  // One extra or missing call in InitStars would change this seed and with it what the generator
  // returns afterwards.
  for (int k = 0; k < 3 * kStarCount; ++k) seed = seed * 134775813u + 1u;
  EXPECT_EQ(RandomSeed, seed);
}

TEST_F(StarfieldTest, FirstFrameDrawsEveryStarAtItsInitialPositionAndStarZeroRespawnsFirst) {
  InitStars();
  // Copied before the step, because StepStars draws a star where it stands and only then moves it.
  const StarField initial = Stars;
  StepStars();
  for (int i = 0; i < kStarCount; ++i) {
    EXPECT_EQ(Pixel(initial.x[i], initial.y[i]), 255) << "star " << i;
  }
  // Star 0 starts at x = 0 with speed 4, so it cannot move left any further and gets a new place
  // beyond the right edge.
  EXPECT_EQ(Stars.x[0], 914);
  EXPECT_EQ(Stars.y[0], 124);
  EXPECT_EQ(Stars.speed[0], 3);
  for (int i = 1; i < kStarCount; ++i) {
    // Stars with x below their speed respawn as well and are left out here. With x equal to the
    // speed a star still moves, to column 0.
    if (initial.x[i] >= initial.speed[i]) {
      EXPECT_EQ(Stars.x[i], initial.x[i] - initial.speed[i]) << "star " << i;
    }
  }
}

TEST_F(StarfieldTest, StarsShowOnlyOnColourZeroAndOnlyOnTheScreen) {
  InitStars();
  // Two steps at speed 1 bring these stars only to 598, so they never reach the screen in this
  // test.
  for (int i = 0; i < kStarCount; ++i) PlaceStar(i, 600, 0, 1);  // off screen, out of the way
  PlaceStar(0, 319, 10, 1);                                      // the last column is drawn
  PlaceStar(1, 320, 11, 1);                                      // one beyond is not
  PlaceStar(2, 50, 12, 2);                                       // over a logo pixel of colour 7: hidden
  PlaceStar(3, 60, 13, 1);                                       // two stars on one pixel leave one star
  PlaceStar(4, 60, 13, 3);
  PlaceStar(5, 2, 14, 4);  // x below its speed: drawn, then respawned in the same step
  Pixel(50, 12) = 7;
  // Taken after the logo pixel is set, so the comparison also proves that the 7 survives.
  std::array<uint8_t, kScreenBytes> expected = frame_;
  expected[10 * kScreenWidth + 319] = 255;
  expected[13 * kScreenWidth + 60] = 255;
  expected[14 * kScreenWidth + 2] = 255;

  StepStars();
  EXPECT_TRUE(frame_ == expected);
  EXPECT_EQ(Pixel(50, 12), 7);
  EXPECT_EQ(Stars.x[1], 319);
  EXPECT_GE(Stars.x[5], 320);  // respawned beyond the right edge
  EXPECT_LE(Stars.x[5], 959);

  // The frame comparison showed (319, 11) dark in the first step, so a lit pixel now can only come
  // from the move.
  frame_.fill(0);
  StepStars();
  EXPECT_EQ(Pixel(319, 11), 255) << "the star from x = 320 shows once it has moved onto the screen";
}

TEST_F(StarfieldTest, StarsStayInTheirRangesAndRepeatExactlyFromRunToRun) {
  InitStars();
  std::vector<StarField> first_run;
  // Long enough for repeated respawns: at speed 1 a star from x = 319 respawns in step 320, and
  // one from 959 needs 960 steps, so even the slowest star respawns three times within 2240
  // frames.
  for (int frame = 0; frame < 3000; ++frame) {
    StepStars();
    first_run.push_back(Stars);
    for (int i = 0; i < kStarCount; ++i) {
      ASSERT_GE(Stars.x[i], 0);
      ASSERT_LE(Stars.x[i], 959);
      ASSERT_GE(Stars.y[i], 0);
      ASSERT_LE(Stars.y[i], 199);
      ASSERT_GE(Stars.speed[i], 1);
      ASSERT_LE(Stars.speed[i], 4);
    }
  }
  // Both runs have to begin from the reset state; SetUp provided it for the first one.
  ResetStarfield();
  InitStars();
  for (int frame = 0; frame < 3000; ++frame) {
    StepStars();
    ASSERT_TRUE(Stars.x == first_run[frame].x && Stars.y == first_run[frame].y &&
                Stars.speed == first_run[frame].speed)
        << "frame " << frame + 1;
  }
}

}  // namespace
