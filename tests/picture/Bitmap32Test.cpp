/*
 * Checks the drawing operations of TBitmap32 pixel by pixel against a formula worked out in the
 * test. Each case starts from a bitmap of one known colour, draws once, and then walks the whole
 * area, so a pixel changed outside the target is caught as well as a wrong one inside. Targets
 * reach past the edges on purpose, because clipping must cut the drawing without shifting what
 * remains.
 */
#include <gtest/gtest.h>

#include "Bitmap32.h"
#include "PictureFixtures.h"

namespace {

const TColor Ground = RGB(10, 20, 30);

TEST(Bitmap32, ColoursConvertBothWays) {
  // A pixel word holds full alpha in its top byte, then red, green and blue, so red 1, green 2 and
  // blue 3 give 0xFF010203.
  EXPECT_EQ(ColorToPixel(RGB(1, 2, 3)), 0xFF010203u);
  EXPECT_EQ(PixelToColor(0xFF010203u), RGB(1, 2, 3));
  TBitmap32 b(3, 2, clRed);
  EXPECT_EQ(b.ColorAt(2, 1), clRed);
}

TEST(Bitmap32, FillRectIsClippedToTheBitmap) {
  struct {
    TRect R;
    // Rectangles are half-open. {8, 9, 20, 20} leaves columns 8 and 9 of row 9, which is 2 pixels;
    // a rectangle with equal or reversed edges covers none.
    int Inside;  // pixels the fill covers
  } const cases[] = {
      {{2, 3, 5, 6}, 9}, {{-4, -4, 2, 2}, 4}, {{8, 9, 20, 20}, 2}, {{-5, -5, 50, 50}, 100},
      {{5, 5, 5, 9}, 0}, {{7, 7, 3, 3}, 0},   {{20, 0, 30, 5}, 0},
  };
  for (const auto& c : cases) {
    TBitmap32 b(10, 10, Ground);
    b.FillRect(c.R, clWhite);
    int white = 0;
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        const bool in = x >= c.R.Left && x < c.R.Right && y >= c.R.Top && y < c.R.Bottom;
        EXPECT_EQ(b.ColorAt(x, y), in ? clWhite : Ground) << x << "," << y;
        white += in;
      }
    EXPECT_EQ(white, c.Inside);
  }
}

TEST(Bitmap32, StretchDrawPicksTheNearestSourcePixel) {
  const TBitmap32 src = PatternPicture(7, 5);
  const TRect cases[] = {
      {0, 0, 40, 30},    // enlarge
      {3, 2, 6, 4},      // shrink
      {-9, -7, 21, 13},  // cut on the top and left
      {25, 20, 60, 50},  // cut on the bottom and right
      {0, 0, 7, 5},      // same size: a plain copy
  };
  for (const TRect& r : cases) {
    TBitmap32 b(32, 24, Ground);
    b.StretchDraw(r, src);
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        const bool in = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        // Source positions are measured from the rectangle's own corner even when that lies off
        // the bitmap. For {-9, -7, 21, 13} the width is 30, so column 0 reads source column 9 * 7
        // / 30 = 2, not 0.
        const uint32_t want =
            in ? src.PixelAt((x - r.Left) * 7 / r.Width(), (y - r.Top) * 5 / r.Height())
               : ColorToPixel(Ground);
        ASSERT_EQ(b.PixelAt(x, y), want) << x << "," << y << " in " << r.Left << "," << r.Top;
      }
  }
}

TEST(Bitmap32, TileStartsAtTheOriginAndCutsTheLastTiles) {
  const TBitmap32 src = PatternPicture(30, 20);
  TBitmap32 b(100, 65, Ground);
  b.Tile(src);
  // The fourth tile across starts at 90 and keeps 10 of its 30 columns; the fourth one down starts
  // at 60 and keeps 5 of its 20 rows.
  for (int32_t y = 0; y < 65; ++y)
    for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(b.PixelAt(x, y), src.PixelAt(x % 30, y % 20));

  TBitmap32 small(5, 3, Ground);  // a tile larger than the bitmap
  small.Tile(src);
  EXPECT_EQ(small.PixelAt(4, 2), src.PixelAt(4, 2));
}

TEST(Bitmap32, DrawClipsAtEverySide) {
  const TBitmap32 src = PatternPicture(8, 6);
  // The last three offsets put the picture exactly beyond the left, right and top edges: at -8 its
  // eight columns end just before column 0. Nothing may be drawn there.
  const TPoint offsets[] = {{0, 0}, {-3, -2}, {7, 5}, {-8, 0}, {12, 1}, {2, -6}};
  for (const TPoint& o : offsets) {
    TBitmap32 b(12, 9, Ground);
    b.Draw(o.X, o.Y, src);
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 12; ++x) {
        const bool in = x >= o.X && x < o.X + 8 && y >= o.Y && y < o.Y + 6;
        ASSERT_EQ(b.PixelAt(x, y), in ? src.PixelAt(x - o.X, y - o.Y) : ColorToPixel(Ground))
            << x << "," << y << " at " << o.X << "," << o.Y;
      }
  }
}

}  // namespace
