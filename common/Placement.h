#pragma once
// Rectangle arithmetic that sizes and places media on the screen. Pure
// functions: the screen size is passed in, so tests call them with tables.

#include <cstdint>

#include "Types.h"

// a * b / c in 64 bits, rounded to nearest with halves away from zero.
// Returns -1 when c is 0 (nothing sensible to divide by).
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// The largest rectangle of the source's aspect ratio that fits the box,
// centred in a box whose top-left corner is (0, 0).
TRect FitRect(int32_t sw, int32_t sh, int32_t bw, int32_t bh);

// Display-size values of videos and Flash movies.
enum TDisplaySize : uint8_t {
  dsOriginal = 0,
  dsDoubleOriginal = 1,
  dsHalfOriginal = 2,
  dsQuarterScreen = 3,
  dsHalfScreen = 4,
  dsThreeQuarterScreen = 5,
  dsFullScreen = 6,  // and every value above
};

// A movie of w x h sized by a display-size value, centred on a screen of
// screenW x screenH. A source without a size gives the 1x1 top-left pixel.
TRect DisplayRect(int32_t w, int32_t h, uint8_t size, int32_t screenW, int32_t screenH);

// A random top-left corner that keeps a box of width x height on the screen.
TPoint RandomOrigin(int32_t width, int32_t height, int32_t screenW, int32_t screenH);

// Moves rect to a random place on the screen, keeping its size.
void RandomPlace(TRect& rect, int32_t screenW, int32_t screenH);
