/*
 * Checks background painting pixel by pixel: gradient bands, plain colours, pictures, and the
 * black that replaces settings or files that cannot be used. The painter is driven in two ways: by
 * writing its fields and then calling Paint, or through its setters, which repaint by themselves
 * when a value changes. The PaintBackground tests fill in a package record instead and compare the
 * returned bitmap with one drawn directly, also looking at which files are left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "PictureFixtures.h"
#include "UnitBackground.h"
#include "UnitGlobe.h"
#include "UnitScreenSaverFile.h"

namespace {

// Reads the red channel alone, which stands for the pixel only where all three channels are equal,
// as between white and black.
uint8_t Grey(const TBitmap32& b, int32_t x, int32_t y) { return GetRValue(b.ColorAt(x, y)); }

// The canvas starts grey so that an unpainted area cannot pass for a black one. FillStyle is left
// alone because the gradient, style 1, is the default.
TBitmap32 Gradient(TColor start, TColor end, uint8_t direction, int32_t w, int32_t h) {
  TBitmap32 canvas(w, h, clGray);
  TBackground painter(canvas, w, h);
  painter.StartColor = start;
  painter.EndColor = end;
  painter.Direction = direction;
  painter.Paint();
  return canvas;
}

// 1024 / 255 is slightly more than 4, so 251 bands of 4 columns and 4 bands of 5 make up the
// width.
TEST(Background, WhiteToBlackLeftToRightHas255Bands) {
  const TBitmap32 b = Gradient(clWhite, clBlack, 0, 1024, 3);
  for (int32_t x = 0; x <= 3; ++x) EXPECT_EQ(b.ColorAt(x, 2), RGB(254, 254, 254)) << x;
  EXPECT_EQ(Grey(b, 4, 0), 253);
  EXPECT_EQ(Grey(b, 1018, 0), 1);
  for (int32_t x = 1019; x <= 1023; ++x) EXPECT_EQ(b.ColorAt(x, 0), clBlack) << x;
  // Band i has grey 255 - i, is 4 or 5 columns wide, and fills every row.
  std::set<uint8_t> greys;
  int32_t bandStart = 0;
  // Runs one step past the last column so that the final band is closed and checked too; testing x
  // < 1024 first keeps that step from reading outside the bitmap.
  for (int32_t x = 1; x <= 1024; ++x) {
    if (x < 1024 && Grey(b, x, 0) == Grey(b, x - 1, 0)) continue;
    const int32_t width = x - bandStart;
    EXPECT_TRUE(width == 4 || width == 5) << "band ending at " << x;
    // The number of greys collected so far is the index of this band, counted from 0: the first
    // gives 254, the last 255 - 254 - 1 = 0.
    EXPECT_EQ(Grey(b, x - 1, 0), 255 - int(greys.size()) - 1);
    greys.insert(Grey(b, x - 1, 0));
    bandStart = x;
  }
  EXPECT_EQ(greys.size(), 255u);
  for (int32_t x = 0; x < 1024; ++x) ASSERT_EQ(b.PixelAt(x, 0), b.PixelAt(x, 2));
}

TEST(Background, BandPositionsInTheOtherDirections) {
  // Direction 1 mirrors direction 0: column x takes the colour of column 1023 - x, so the five
  // black columns now lie at 0 to 4.
  const TBitmap32 rightLeft = Gradient(clWhite, clBlack, 1, 1024, 2);
  for (int32_t x = 1020; x <= 1023; ++x) EXPECT_EQ(Grey(rightLeft, x, 1), 254) << x;
  EXPECT_EQ(Grey(rightLeft, 1019, 1), 253);
  for (int32_t x = 0; x <= 4; ++x) EXPECT_EQ(Grey(rightLeft, x, 1), 0) << x;
  EXPECT_EQ(Grey(rightLeft, 5, 1), 1);

  // 768 / 255 is just over 3, hence a first band of three rows.
  const TBitmap32 bottomUp = Gradient(clWhite, clBlack, 3, 2, 768);
  for (int32_t y = 765; y <= 767; ++y) EXPECT_EQ(Grey(bottomUp, 1, y), 254) << y;
  EXPECT_EQ(Grey(bottomUp, 1, 764), 253);
  EXPECT_EQ(Grey(bottomUp, 0, 0), 0);

  const TBitmap32 topDown = Gradient(clWhite, clBlack, 2, 2, 768);
  for (int32_t y = 0; y <= 2; ++y) EXPECT_EQ(Grey(topDown, 0, y), 254) << y;
  EXPECT_EQ(Grey(topDown, 0, 3), 253);
  EXPECT_EQ(Grey(topDown, 1, 767), 0);
}

TEST(Background, ChannelsAreTruncatedTowardZero) {
  const TBitmap32 redBlue = Gradient(RGB(255, 0, 0), RGB(0, 0, 255), 0, 1024, 1);
  EXPECT_EQ(redBlue.ColorAt(0, 0), RGB(254, 0, 1));
  EXPECT_EQ(redBlue.ColorAt(512, 0), RGB(127, 0, 128));  // band 128
  EXPECT_EQ(redBlue.ColorAt(1023, 0), RGB(0, 0, 255));

  // Band n, counted from 1, adds trunc(-200 * n / 255) to the red. Band 2 gives trunc(-1.57) = -1,
  // so 199; rounding down would already give 199 in band 1 and 198 here.
  const TBitmap32 fade = Gradient(RGB(200, 0, 0), clBlack, 0, 1024, 1);
  EXPECT_EQ(fade.ColorAt(0, 0), RGB(200, 0, 0));  // trunc(-200 / 255) = 0
  EXPECT_EQ(fade.ColorAt(4, 0), RGB(199, 0, 0));
  EXPECT_EQ(fade.ColorAt(1023, 0), clBlack);
}

TEST(Background, NarrowAreaHasOneColumnPerBand) {
  const TBitmap32 b = Gradient(clWhite, clBlack, 0, 200, 2);
  std::set<uint8_t> greys;
  for (int32_t x = 0; x < 200; ++x) {
    // With fewer than 255 columns the width becomes the number of bands and the divisor. Each step
    // is 1.275, so no grey repeats but some are skipped: columns 2 and 3 give 252 and 250.
    EXPECT_EQ(Grey(b, x, 0), 255 + (-255 * (x + 1)) / 200) << x;
    greys.insert(Grey(b, x, 1));
  }
  EXPECT_EQ(greys.size(), 200u);
  EXPECT_EQ(Grey(b, 199, 0), 0);
}

// Counts the repaints that the setters ask for instead of painting, so the picture named in the
// test need not exist.
struct TCountingBackground : TBackground {
  using TBackground::TBackground;
  int Refreshes = 0;
  void Refresh() override { ++Refreshes; }
};

TEST(Background, SettersRepaintOnlyOnChange) {
  TBitmap32 canvas(4, 4);
  TCountingBackground painter(canvas, 4, 4);
  // These calls pass the values a new painter already has, so they also pin down the defaults.
  painter.SetFillStyle(1);
  painter.SetStartColor(clWhite);
  painter.SetEndColor(clBlack);
  painter.SetDirection(0);
  painter.SetFillColor(clBlack);
  painter.SetPictureFile("");
  painter.SetPictureMode(0);
  EXPECT_EQ(painter.Refreshes, 0);
  painter.SetFillStyle(0);
  painter.SetFillColor(clRed);
  painter.SetPictureFile("x.png");
  // The same name again is no change, which is why four calls give three refreshes.
  painter.SetPictureFile("x.png");
  EXPECT_EQ(painter.Refreshes, 3);
}

TEST(Background, PlainColourAndSettingsOutOfRange) {
  TBitmap32 canvas(8, 6, clGray);
  TBackground painter(canvas, 8, 6);
  painter.SetFillColor(clRed);
  painter.SetFillStyle(0);
  EXPECT_EQ(canvas.ColorAt(7, 5), clRed);
  // Out of range: black, whatever was painted before.
  painter.SetFillStyle(7);
  EXPECT_EQ(canvas.ColorAt(7, 5), clBlack);
  painter.SetFillStyle(1);
  // Red is painted over the gradient by hand, so the black below can only come from the repaint in
  // SetDirection.
  canvas.FillRect(TRect{0, 0, 8, 6}, clRed);
  painter.SetDirection(4);
  EXPECT_EQ(canvas.ColorAt(3, 3), clBlack);
}

TEST(Background, PictureStretchedFittedOrTiled) {
  TScratchDir dir;
  const TBitmap32 picture = PatternPicture(40, 30);  // 4:3
  WriteBytes(dir.Path("p.bmp"), EncodeBmp(picture, 24, false));
  // Starts like a PNG but holds no image, so it is the decoding that fails.
  WriteBytes(dir.Path("broken.png"), TBytes{0x89, 'P', 'N', 'G', 1, 2, 3});

  TBitmap32 canvas(160, 90, clGray);  // 16:9
  TBackground painter(canvas, 160, 90);
  painter.FillStyle = 2;
  painter.PictureFile = dir.Path("p.bmp");

  painter.PictureMode = 0;
  painter.Paint();
  TBitmap32 want(160, 90);
  want.StretchDraw(TRect{0, 0, 160, 90}, picture);
  EXPECT_TRUE(SameBitmap(canvas, want));

  painter.PictureMode = 1;  // 120 x 90 in the middle, black bars left and right
  painter.Paint();
  want = TBitmap32(160, 90);
  // The scale is the smaller of 160 / 40 = 4 and 90 / 30 = 3, giving 120 x 90 and a left margin of
  // (160 - 120) / 2 = 20. The right edge is exclusive, so column 140 is already bar.
  want.StretchDraw(TRect{20, 0, 140, 90}, picture);
  EXPECT_TRUE(SameBitmap(canvas, want));
  EXPECT_EQ(canvas.ColorAt(19, 45), clBlack);
  EXPECT_EQ(canvas.ColorAt(140, 45), clBlack);

  painter.PictureMode = 2;
  painter.Paint();
  want.Tile(picture);
  EXPECT_TRUE(SameBitmap(canvas, want));

  // Missing, undecodable, or an unknown mode: black.
  for (const auto& [file, mode] : {std::pair{dir.Path("none.bmp"), 0},
                                   {dir.Path("broken.png"), 0},
                                   {std::string(), 1},
                                   {dir.Path("p.bmp"), 3}}) {
    // Grey again in each round, so that black left by the previous case cannot satisfy the check.
    canvas.FillRect(TRect{0, 0, 160, 90}, clGray);
    painter.PictureFile = file;
    painter.PictureMode = uint8_t(mode);
    painter.Paint();
    EXPECT_TRUE(SameBitmap(canvas, TBitmap32(160, 90))) << file << " mode " << mode;
  }
}

TEST(PaintBackground, DefaultSettingsGiveBlack) {
  TScreenSaverFile package;
  EXPECT_TRUE(SameBitmap(PaintBackground(package, "", "/nonexistent", 32, 24), TBitmap32(32, 24)));
}

TEST(PaintBackground, EmbeddedPictureIsExtractedPaintedAndDeleted) {
  TScratchDir dir;
  const TBitmap32 picture = PatternPicture(16, 12);
  const TBytes bmp = EncodeBmp(picture, 24, true);
  // With 100 bytes before the picture and 50 after it, a wrong offset would not yield a readable
  // picture.
  TBytes packageBytes(100 + bmp.size() + 50, 0x55);  // other content around the picture
  std::copy(bmp.begin(), bmp.end(), packageBytes.begin() + 100);
  WriteBytes(dir.Path("saver.bin"), packageBytes);
  const std::string temp = dir.Path("temp");
  std::filesystem::create_directory(temp);

  TScreenSaverFile package;
  package.BackgroundStyle = 2;
  package.BackgroundPicture = "back.bmp";
  package.BackgroundPictureOffset = 100;
  package.BackgroundPictureSize = int32_t(bmp.size());
  package.BackgroundPictureMode = 2;
  // The canvas is 2.5 tiles wide and high, so the cut tiles at the edges are compared as well.
  TBitmap32 want(40, 30);
  want.Tile(picture);
  EXPECT_TRUE(SameBitmap(PaintBackground(package, dir.Path("saver.bin"), temp, 40, 30), want));
  EXPECT_FALSE(PathExists(temp + "/back.bmp"));
  // Also catches a leftover under some other name.
  EXPECT_TRUE(std::filesystem::is_empty(temp));

  // A copy that fails (the range lies beyond the file) leaves black and no file.
  package.BackgroundPictureOffset = 1 << 20;
  EXPECT_TRUE(
      SameBitmap(PaintBackground(package, dir.Path("saver.bin"), temp, 40, 30), TBitmap32(40, 30)));
  EXPECT_TRUE(std::filesystem::is_empty(temp));

  // A package that cannot be opened: black as well, no error escapes.
  package.BackgroundPictureOffset = 100;
  // The offset is valid again, which leaves the absent package as the only cause of failure.
  EXPECT_TRUE(
      SameBitmap(PaintBackground(package, dir.Path("gone.bin"), temp, 40, 30), TBitmap32(40, 30)));
}

TEST(PaintBackground, PictureOnDiskIsNeverDeleted) {
  TScratchDir dir;
  const TBitmap32 picture = PatternPicture(16, 12);
  WriteBytes(dir.Path("back.bmp"), EncodeBmp(picture, 24, false));
  TScreenSaverFile package;
  package.BackgroundStyle = 2;
  package.BackgroundPicture = dir.Path("back.bmp");
  package.BackgroundPictureOffset = -1;
  package.BackgroundPictureMode = 0;
  TBitmap32 want(32, 24);
  want.StretchDraw(TRect{0, 0, 32, 24}, picture);
  // With offset -1 the picture is painted from the path in BackgroundPicture. That file is the
  // original and not an extracted copy, so the clean-up must leave it in place.
  EXPECT_TRUE(SameBitmap(PaintBackground(package, "", dir.Path("temp"), 32, 24), want));
  EXPECT_TRUE(PathExists(dir.Path("back.bmp")));
}

}  // namespace
