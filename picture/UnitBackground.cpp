#include "UnitBackground.h"

#include "FileErrors.h"
#include "Pictures.h"
#include "UnitGlobe.h"
#include "UnitScreenSaverFile.h"

TBackground::TBackground(TBitmap32& canvas, int32_t width, int32_t height)
    : Canvas(canvas), AreaWidth(width), AreaHeight(height) {}

void TBackground::SetFillStyle(uint8_t v) {
  if (v == FillStyle) return;
  FillStyle = v;
  Refresh();
}

void TBackground::SetStartColor(TColor v) {
  if (v == StartColor) return;
  StartColor = v;
  Refresh();
}

void TBackground::SetEndColor(TColor v) {
  if (v == EndColor) return;
  EndColor = v;
  Refresh();
}

void TBackground::SetDirection(uint8_t v) {
  if (v == Direction) return;
  Direction = v;
  Refresh();
}

void TBackground::SetFillColor(TColor v) {
  if (v == FillColor) return;
  FillColor = v;
  Refresh();
}

void TBackground::SetPictureFile(const std::string& v) {
  if (v == PictureFile) return;
  PictureFile = v;
  Refresh();
}

void TBackground::SetPictureMode(uint8_t v) {
  if (v == PictureMode) return;
  PictureMode = v;
  Refresh();
}

void TBackground::Refresh() { Paint(); }

// An empty band (a = b) is widened to the one line before a; only the first
// band (0, 0) is ever empty, and its line lies outside the area.
void TBackground::PaintBandTopDown(int32_t a, int32_t b) {
  if (a == b) --a;
  Canvas.FillRect(TRect{0, a, AreaWidth, b}, BrushColor);
}

void TBackground::PaintBandLeftRight(int32_t a, int32_t b) {
  if (a == b) --a;
  Canvas.FillRect(TRect{a, 0, b, AreaHeight}, BrushColor);
}

void TBackground::PaintBandBottomUp(int32_t a, int32_t b) {
  if (a == b) --a;
  Canvas.FillRect(TRect{0, AreaHeight - b, AreaWidth, AreaHeight - a}, BrushColor);
}

void TBackground::PaintBandRightLeft(int32_t a, int32_t b) {
  if (a == b) --a;
  Canvas.FillRect(TRect{AreaWidth - b, 0, AreaWidth - a, AreaHeight}, BrushColor);
}

void TBackground::PaintGradient(int32_t size, TBandPainter bandPainter) {
  if (size <= 0) return;
  const int32_t n = size < 255 ? size : 255;
  const int32_t s[3] = {GetRValue(StartColor), GetGValue(StartColor), GetBValue(StartColor)};
  const int32_t e[3] = {GetRValue(EndColor), GetGValue(EndColor), GetBValue(EndColor)};
  int32_t previous = 0;
  for (int32_t i = 0; i <= n; ++i) {
    // Integer division truncates toward zero, as the channel rule wants.
    int32_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = s[k] + (e[k] - s[k]) * i / n;
    BrushColor = RGB(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
    const int32_t position = int32_t(int64_t(size) * i / n);
    (this->*bandPainter)(previous, position);
    previous = position;
  }
}

void TBackground::Paint() {
  const TRect area{0, 0, AreaWidth, AreaHeight};
  switch (FillStyle) {
    case 0:
      BrushColor = FillColor;
      Canvas.FillRect(area, BrushColor);
      return;
    case 1:
      switch (Direction) {
        case 0:
          PaintGradient(AreaWidth, &TBackground::PaintBandLeftRight);
          return;
        case 1:
          PaintGradient(AreaWidth, &TBackground::PaintBandRightLeft);
          return;
        case 2:
          PaintGradient(AreaHeight, &TBackground::PaintBandTopDown);
          return;
        case 3:
          PaintGradient(AreaHeight, &TBackground::PaintBandBottomUp);
          return;
      }
      break;
    case 2: {
      if (PictureFile.empty() || !PathExists(PictureFile) || PictureMode > 2) break;
      TBitmap32 picture;
      try {
        picture = LoadPictureFile(PictureFile);
      } catch (const EPictureError&) {
        // A picture that cannot be read leaves the show on black rather than
        // stopping it with an error.
        break;
      }
      if (PictureMode == 0) {
        Canvas.StretchDraw(area, picture);
      } else if (PictureMode == 1) {
        Canvas.FillRect(area, clBlack);
        Canvas.StretchDraw(FitRect(picture.Width(), picture.Height(), AreaWidth, AreaHeight),
                           picture);
      } else {
        Canvas.Tile(picture);
      }
      return;
    }
  }
  // A missing picture, and settings outside their ranges, give black.
  Canvas.FillRect(area, clBlack);
}

TBitmap32 PaintBackground(const TScreenSaverFile& package, const std::string& packagePath,
                          const std::string& tempDir, int32_t width, int32_t height,
                          const TColorResolver& resolveColor) {
  const auto resolved = [&resolveColor](TColor color) {
    return resolveColor ? resolveColor(color) : color;
  };
  TBitmap32 bitmap(width, height);
  TBackground painter(bitmap, width, height);
  // The settings go into the fields, not through the setters: each setter
  // repaints the whole area (and decodes the picture again), and only the
  // one paint at the end is ever seen.
  painter.FillStyle = package.BackgroundStyle;
  painter.StartColor = resolved(package.GradientStartColor);
  painter.EndColor = resolved(package.GradientEndColor);
  painter.FillColor = resolved(package.BackgroundColor);
  painter.Direction = package.GradientDirection;
  const bool embedded = !package.BackgroundPicture.empty() && package.BackgroundPictureOffset != -1;
  std::string copyPath;  // the extracted copy, also when the copy failed halfway
  if (!package.BackgroundPicture.empty()) {
    if (!embedded) {
      painter.PictureFile = package.BackgroundPicture;
    } else {
      std::string extracted;
      try {
        copyPath = TempFilePath(tempDir, package.BackgroundPicture);
        TScreenSaverFile::ExtractToFile(packagePath, copyPath, package.BackgroundPictureOffset,
                                        package.BackgroundPictureSize, extracted);
      } catch (const EFileError&) {
        // Treated like a failed copy: the background goes black, the show goes on.
        extracted.clear();
      }
      painter.PictureFile = extracted;
    }
    painter.PictureMode = package.BackgroundPictureMode;
  }
  painter.Paint();
  if (!copyPath.empty()) DeleteFileQuietly(copyPath);
  return bitmap;
}
