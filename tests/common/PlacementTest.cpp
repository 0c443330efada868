// Sizing and placing media on the screen.

#include <gtest/gtest.h>

#include "Placement.h"
#include "Random.h"

namespace {

TEST(Placement, FitRectIntoA1024By768Box) {
  struct TCase {
    int32_t Sw, Sh;
    TRect Expected;
  };
  // The tighter side fills the box and the other is centred: 1600x900 becomes 1024x576, leaving
  // 192 rows, 96 above and 96 below. For 100x1000 the width 76.8 rounds to 77, and half of the
  // remaining 947 is cut to 473.
  const TCase cases[] = {
      {800, 600, {0, 0, 1024, 768}},    {320, 240, {0, 0, 1024, 768}},
      {600, 800, {224, 0, 800, 768}},   {1600, 900, {0, 96, 1024, 672}},
      {100, 1000, {473, 0, 550, 768}},  {1023, 767, {0, 0, 1024, 768}},
      {1024, 500, {0, 134, 1024, 634}},  // as wide as the box: not enlarged
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FitRect(c.Sw, c.Sh, 1024, 768), c.Expected) << c.Sw << "x" << c.Sh;
}

TEST(Placement, FitRectCutsAnOversizeSourceEquallyOnBothSides) {
  // Same width as the box, taller than it: scaled to the box height.
  EXPECT_EQ(FitRect(100, 400, 100, 200), (TRect{25, 0, 75, 200}));
}

TEST(Placement, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  // Tells rounding away from zero from rounding up, which would turn -1.5 into -1.
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(5, 1, 4), 1);
  EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000);  // 64-bit product
  // A zero divisor gives -1 instead of a division error.
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(Placement, DisplayRectOnA1024By768Screen) {
  struct TCase {
    int32_t W, H;
    uint8_t Size;
    TRect Expected;
  };
  // Double size makes 400x300 into 800x600, with margins of 112 and 84. The quarter screen is
  // 256x192, a quarter of each side. An original of 2000x1000 does not fit and shrinks to
  // 1024x512. A width or height of zero or less gives one pixel at the origin.
  const TCase cases[] = {
      {400, 300, dsDoubleOriginal, {112, 84, 912, 684}},
      {400, 300, dsQuarterScreen, {384, 288, 640, 480}},
      {640, 360, dsFullScreen, {0, 96, 1024, 672}},
      {640, 360, 200, {0, 96, 1024, 672}},  // every value above 6 is full screen
      {400, 300, dsOriginal, {312, 234, 712, 534}},
      {2000, 1000, dsOriginal, {0, 128, 1024, 640}},
      {400, 300, dsHalfOriginal, {412, 309, 612, 459}},
      {400, 300, dsThreeQuarterScreen, {128, 96, 896, 672}},
      {0, 300, dsFullScreen, {0, 0, 1, 1}},
      {400, -1, dsOriginal, {0, 0, 1, 1}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DisplayRect(c.W, c.H, c.Size, 1024, 768), c.Expected)
        << c.W << "x" << c.H << " size " << int(c.Size);
}

TEST(Placement, RandomOriginKeepsTheBoxOnTheScreen) {
  // A fixed seed makes each run draw the same places.
  RandomSeed(1);
  for (int i = 0; i < 200; ++i) {
    // As wide as the screen, one pixel narrower, or wider: the range is 0 .. 0.
    EXPECT_EQ(RandomOrigin(1024, 10, 1024, 768).X, 0);
    EXPECT_EQ(RandomOrigin(1023, 10, 1024, 768).X, 0);
    EXPECT_EQ(RandomOrigin(2000, 2000, 1024, 768), (TPoint{0, 0}));
    const TPoint p = RandomOrigin(1000, 700, 1024, 768);
    // The free space is 24 by 68 pixels and the upper end is not drawn, so the largest origin is
    // 23,67.
    EXPECT_GE(p.X, 0);
    EXPECT_LE(p.X, 23);
    EXPECT_GE(p.Y, 0);
    EXPECT_LE(p.Y, 67);
  }
}

TEST(Placement, RandomPlaceMovesTheOnePixelRectAnywhereKeepingItsSize) {
  RandomSeed(7);
  bool moved = false;
  for (int i = 0; i < 50; ++i) {
    // A size of 0x0 gives the one-pixel rectangle, which leaves 1023 by 767 pixels to move in.
    TRect r = DisplayRect(0, 0, dsOriginal, 1024, 768);
    RandomPlace(r, 1024, 768);
    EXPECT_EQ(r.Width(), 1);
    EXPECT_EQ(r.Height(), 1);
    EXPECT_LT(r.Left, 1023);
    EXPECT_LT(r.Top, 767);
    // A single draw may land on 0,0, so one move in the 50 rounds is enough.
    moved |= r.Left != 0 || r.Top != 0;
  }
  EXPECT_TRUE(moved);
}

}  // namespace
