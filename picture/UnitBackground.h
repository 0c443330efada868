#pragma once
// The background painter: plain colour, a gradient of at most 255 bands in
// four directions, or a picture stretched, fitted or tiled.

#include <cstdint>
#include <functional>
#include <string>

#include "Bitmap32.h"

class TScreenSaverFile;

class TBackground {
 public:
  TBackground(TBitmap32& canvas, int32_t width, int32_t height);
  virtual ~TBackground() = default;

  void SetFillStyle(uint8_t v);
  void SetStartColor(TColor v);
  void SetEndColor(TColor v);
  void SetDirection(uint8_t v);
  void SetFillColor(TColor v);
  void SetPictureFile(const std::string& v);
  void SetPictureMode(uint8_t v);

  uint8_t FillStyle = 1;
  TColor StartColor = clWhite;
  TColor EndColor = clBlack;
  uint8_t Direction = 0;
  TColor FillColor = clBlack;
  std::string PictureFile;
  uint8_t PictureMode = 0;

  virtual void Refresh();
  virtual void PaintBandTopDown(int32_t a, int32_t b);
  virtual void PaintBandLeftRight(int32_t a, int32_t b);
  virtual void PaintBandBottomUp(int32_t a, int32_t b);
  virtual void PaintBandRightLeft(int32_t a, int32_t b);
  using TBandPainter = void (TBackground::*)(int32_t, int32_t);
  virtual void PaintGradient(int32_t size, TBandPainter bandPainter);
  void Paint();

 protected:
  TBitmap32& Canvas;
  int32_t AreaWidth;
  int32_t AreaHeight;
  TColor BrushColor = clWhite;
};

// Turns a stored colour into a plain one: system colours are the desktop's
// to decide, and the painter knows no desktop.
using TColorResolver = std::function<TColor(TColor)>;

// Builds the show's background bitmap (width x height) from the package's
// settings; an embedded picture is extracted into tempDir and deleted again
// (with no tempDir nothing is extracted and the picture paints black). The
// three colours go through resolveColor when one is given.
TBitmap32 PaintBackground(const TScreenSaverFile& package, const std::string& packagePath,
                          const std::string& tempDir, int32_t width, int32_t height,
                          const TColorResolver& resolveColor = {});
