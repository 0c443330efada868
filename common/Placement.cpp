/*
 * Computes where a picture or movie lands on the screen. DisplayRect turns a size code into a
 * target box, cuts it to the screen and fits the source inside, both through FitRect, which scales
 * with MulDiv. RandomPlace keeps a rectangle's size and takes its new corner from RandomOrigin.
 */
#include "Placement.h"

#include "Random.h"

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t num = int64_t(a) * int64_t(b);
  const bool negative = (num < 0) != (c < 0);
  // Rounding the magnitudes treats both signs alike: -5 * 1 / 2 gives (5 + 1) / 2 = 3, returned as
  // -3.
  const int64_t n = num < 0 ? -num : num;
  const int64_t d = c < 0 ? -int64_t(c) : int64_t(c);
  const int64_t q = (n + d / 2) / d;  // halves away from zero
  return static_cast<int32_t>(negative ? -q : q);
}

// Signed halving that rounds toward zero, as the integer division of the
// original arithmetic does; a box larger than the screen is cut equally.
static int32_t Half(int32_t v) { return v / 2; }

TRect FitRect(int32_t sw, int32_t sh, int32_t bw, int32_t bh) {
  int32_t w = sw;
  int32_t h = sh;
  if (sw != bw) {
    w = bw;
    h = MulDiv(sh, bw, sw);
  }
  // 400x300 in a 1000x600 box becomes 1000x750 by width, which is too tall, then 800x600 with Left
  // 100.
  if (h > bh) {
    w = MulDiv(w, bh, h);
    h = bh;
  }
  TRect r;
  r.Left = Half(bw - w);
  r.Top = Half(bh - h);
  r.Right = r.Left + w;
  r.Bottom = r.Top + h;
  return r;
}

TRect DisplayRect(int32_t w, int32_t h, uint8_t size, int32_t screenW, int32_t screenH) {
  if (w <= 0 || h <= 0) return TRect{0, 0, 1, 1};
  int32_t tw, th;
  switch (size) {
    case dsOriginal:
      tw = w;
      th = h;
      break;
    case dsDoubleOriginal:
      tw = 2 * w;
      th = 2 * h;
      break;
    case dsHalfOriginal:
      tw = w / 2;
      th = h / 2;
      break;
    case dsQuarterScreen:
      tw = screenW / 4;
      th = screenH / 4;
      break;
    case dsHalfScreen:
      tw = screenW / 2;
      th = screenH / 2;
      break;
    case dsThreeQuarterScreen:
      // Dividing first drops the remainder: a screen 1366 wide gives 341 * 3 = 1023.
      tw = (screenW / 4) * 3;
      th = (screenH / 4) * 3;
      break;
    default:
      tw = screenW;
      th = screenH;
      break;
  }
  if (tw > screenW || th > screenH) {
    const TRect box = FitRect(tw, th, screenW, screenH);
    tw = box.Width();
    th = box.Height();
  }
  int32_t rw, rh;
  if (tw == w && th == h) {
    rw = tw;
    rh = th;
  } else {
    // The target only bounds the source, which keeps its proportions: 640x480 in 960x540 shows as
    // 720x540.
    const TRect pic = FitRect(w, h, tw, th);
    rw = pic.Width();
    rh = pic.Height();
  }
  TRect r;
  r.Left = Half(screenW - rw);
  r.Top = Half(screenH - rh);
  r.Right = r.Left + rw;
  r.Bottom = r.Top + rh;
  return r;
}

TPoint RandomOrigin(int32_t width, int32_t height, int32_t screenW, int32_t screenH) {
  TPoint p;
  // Random excludes its range, so a narrower box ends at least one pixel short of the right edge;
  // one that fills or exceeds the screen starts at 0.
  p.X = width < screenW ? Random(screenW - width) : 0;
  p.Y = height < screenH ? Random(screenH - height) : 0;
  return p;
}

void RandomPlace(TRect& rect, int32_t screenW, int32_t screenH) {
  const int32_t w = rect.Width();
  const int32_t h = rect.Height();
  const TPoint p = RandomOrigin(w, h, screenW, screenH);
  rect = TRect{p.X, p.Y, p.X + w, p.Y + h};
}
