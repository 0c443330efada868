#pragma once
// Building blocks shared by the effect kernels. Effects are described per row:
// either as intervals of the row that show the target (with fractional ends,
// which gives a cheap one-pixel soft edge, and an opacity), or as a threshold
// map computed once per frame size. Everything here works on raw rows so a
// frame costs little more than copying it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Bitmap32.h"

namespace fx {

constexpr double Pi = 3.14159265358979323846;

// A stretch of a row, in pixels (right end exclusive), that shows the target
// blended over the start image with the opacity Alpha (0..256) at A, running
// evenly to AlphaEnd at B (the same for most spans).
struct TSpan {
  float A;
  float B;
  int32_t Alpha;
  int32_t AlphaEnd;
  bool Flat() const { return Alpha == AlphaEnd; }
};

class TRowSpans {
 public:
  static constexpr int32_t Capacity = 2048;
  void Clear() { N = 0; }
  // Spans added in increasing order that touch the previous one with the same
  // opacity are joined, which keeps the copies few and long.
  void Add(double a, double b, int32_t alpha = 256) {
    if (!(b > a) || alpha <= 0) return;
    alpha = std::min(alpha, 256);
    if (N > 0 && S[N - 1].Flat() && S[N - 1].Alpha == alpha && float(a) <= S[N - 1].B &&
        float(a) >= S[N - 1].A) {
      S[N - 1].B = std::max(S[N - 1].B, float(b));
      return;
    }
    if (N < Capacity) S[N++] = {float(a), float(b), alpha, alpha};
  }
  // A span whose opacity runs from alphaA at a to alphaB at b: a soft edge.
  void AddRamp(double a, double b, int32_t alphaA, int32_t alphaB) {
    if (alphaA == alphaB) return Add(a, b, alphaA);
    if (!(b > a) || (alphaA <= 0 && alphaB <= 0)) return;
    if (N < Capacity)
      S[N++] = {float(a), float(b), std::clamp(alphaA, 0, 256), std::clamp(alphaB, 0, 256)};
  }
  // For generators that add spans out of order or overlapping.
  void Normalize();
  int32_t Count() const { return N; }
  const TSpan* Data() const { return S.data(); }

 private:
  std::array<TSpan, Capacity> S;
  int32_t N = 0;
};

inline uint32_t BlendPixel(uint32_t s, uint32_t t, int32_t a) {
  const uint32_t ia = 256 - uint32_t(a);
  const uint32_t rb = (((s & 0xFF00FFu) * ia + (t & 0xFF00FFu) * uint32_t(a)) >> 8) & 0xFF00FFu;
  const uint32_t g = (((s & 0xFF00u) * ia + (t & 0xFF00u) * uint32_t(a)) >> 8) & 0xFF00u;
  return 0xFF000000u | rb | g;
}

// o = s blended towards t by alpha/256; alpha 0 gives s, 256 gives t exactly.
void BlendRow(const uint32_t* s, const uint32_t* t, uint32_t* o, int32_t n, int32_t alpha);
// Like BlendRow with an opacity per pixel: ramp holds each pixel's opacity
// four times over (once per channel), as RampOf makes it.
void BlendRowRamp(const uint32_t* s, const uint32_t* t, uint32_t* o, int32_t n,
                  const uint16_t* ramp);
std::vector<uint16_t> RampOf(const std::vector<int32_t>& alphas);
// Like BlendRow with an opacity that starts at alpha16 / 65536 and changes by
// step16 / 65536 from pixel to pixel.
void BlendRowLinear(const uint32_t* s, const uint32_t* t, uint32_t* o, int32_t n, int32_t alpha16,
                    int32_t step16);
inline void CopyRow(const uint32_t* s, uint32_t* o, int32_t n) {
  if (n > 0) std::memcpy(o, s, size_t(n) * sizeof(uint32_t));
}

// Writes one output row: the start row, with the spans showing the target.
void ComposeRow(const uint32_t* s, const uint32_t* t, uint32_t* o, int32_t w,
                const TRowSpans& spans);

// Gives out the size of start when it differs.
void MatchSize(const TBitmap32& start, TBitmap32& out);

// Calls gen(y, spans) for every row of the band and composes it.
template <class TGen>
void RenderSpans(const TBitmap32& start, const TBitmap32& target, const TFrameBand& out,
                 TGen&& gen) {
  const int32_t w = start.Width();
  TRowSpans spans;
  for (int32_t y = out.Top(); y < out.Bottom(); ++y) {
    spans.Clear();
    gen(y, spans);
    ComposeRow(start.Scanline(y), target.Scanline(y), out.Scanline(y), w, spans);
  }
}

// Fraction of the row [y, y + 1) inside [top, bottom), as an opacity 0..256.
inline int32_t RowCover(int32_t y, double top, double bottom) {
  const double c = std::min(double(y + 1), bottom) - std::max(double(y), top);
  return c <= 0 ? 0 : c >= 1 ? 256 : int32_t(std::lround(c * 256));
}

// Angular sectors around a centre, each showing the target with its own
// opacity. Angles are radians, clockwise on screen from the positive x axis.
// Each row gets its covered intervals from the sectors' bounding rays, worked
// out once per frame, so no pixel and no row needs a trig call.
class TSectors {
 public:
  // [a0, a1), 0 <= a1 - a0 <= 2 pi; the opacity runs from alpha0 at a0 to
  // alpha1 at a1.
  void Add(double a0, double a1, int32_t alpha0 = 256, int32_t alpha1 = -1);
  // Adds the row dy below the centre (negative: above), centre at x = cx.
  void AddRow(TRowSpans& spans, double cx, double dy) const;

 private:
  // A sector cut at a multiple of pi lies in one half: rows there see it as
  // the interval between dy * Cot0 and dy * Cot1.
  struct TPiece {
    bool Lower;
    double Cot0;
    double Cot1;
    int32_t Alpha0;
    int32_t Alpha1;
  };
  std::vector<TPiece> Pieces;
};
// Adds the inside of a closed polygon (even-odd rule) on the row whose centre
// line is yc.
void AddPolygon(TRowSpans& spans, const double* xs, const double* ys, int32_t count, double yc);

// Smooth step of a progress 0..1, so motion starts and ends gently.
inline double Ease(double progress) {
  const double f = std::clamp(progress, 0.0, 1.0);
  return f * f * (3 - 2 * f);
}
inline double Linear(double progress) { return std::clamp(progress, 0.0, 1.0); }
// Maps a 0..1 fraction to an opacity.
inline int32_t ToAlpha(double f) { return int32_t(std::lround(std::clamp(f, 0.0, 1.0) * 256)); }

// A well-mixed 32-bit hash; the "random" effects use it so a frame depends
// only on its inputs.
inline uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
inline uint32_t Hash2(uint32_t a, uint32_t b, uint32_t seed) {
  return Hash(a * 0x9E3779B1u ^ Hash(b + seed * 0x85EBCA77u));
}
inline double Unit(uint32_t h) { return (h >> 8) * (1.0 / 16777216.0); }

// ---- Cells: the frame cut into a grid, each cell with its own progress ----

enum TCellMode : int32_t { cmHard, cmFade, cmWipeRight, cmWipeDown, cmBox, cmCircle, cmDiamond };

// timing(col, row, cols, rows) gives the cell's own progress 0..1; it is
// asked once per cell and frame.
template <class TTiming>
void RenderCells(const TBitmap32& start, const TBitmap32& target, const TFrameBand& out,
                 int32_t cellW, int32_t cellH, TCellMode mode, TTiming&& timing) {
  const int32_t w = start.Width(), h = start.Height();
  if (w <= 0 || h <= 0) return;
  cellW = std::max(1, std::min(cellW, w));
  cellH = std::max(1, std::min(cellH, h));
  const int32_t cols = (w + cellW - 1) / cellW, rows = (h + cellH - 1) / cellH;
  // Hard, fading and sideways-wiping cells look the same on every row of a
  // cell row, so those rows share one set of spans.
  const bool sameRows = mode == cmHard || mode == cmFade || mode == cmWipeRight;
  std::vector<double> cellProgress(size_t(cols), 0.0);
  TRowSpans spans;
  const int32_t firstRow = out.Top() / cellH,
                lastRow = std::min(rows, (out.Bottom() + cellH - 1) / cellH);
  for (int32_t row = firstRow; row < lastRow; ++row) {
    for (int32_t col = 0; col < cols; ++col)
      cellProgress[size_t(col)] = std::clamp(double(timing(col, row, cols, rows)), 0.0, 1.0);
    const double y0 = double(row) * cellH;
    const int32_t yBegin = std::max(out.Top(), row * cellH);
    const int32_t yEnd = std::min({h, (row + 1) * cellH, out.Bottom()});
    for (int32_t y = yBegin; y < yEnd; ++y) {
      if (!sameRows || y == yBegin) {
        spans.Clear();
        const double yc = y + 0.5 - (y0 + cellH / 2.0);
        for (int32_t col = 0; col < cols; ++col) {
          const double f = cellProgress[size_t(col)];
          if (f <= 0) continue;
          const double x0 = double(col) * cellW, x1 = std::min(x0 + cellW, double(w));
          const double xc = x0 + cellW / 2.0;
          if (f >= 1) {
            spans.Add(x0, x1);
            continue;
          }
          switch (mode) {
            case cmHard:
              break;
            case cmFade:
              spans.Add(x0, x1, ToAlpha(f));
              break;
            case cmWipeRight:
              spans.Add(x0, x0 + f * cellW);
              break;
            case cmWipeDown:
              spans.Add(x0, x1, RowCover(y, y0, y0 + f * cellH));
              break;
            case cmBox: {
              const double hw = f * cellW / 2, hh = f * cellH / 2;
              spans.Add(xc - hw, xc + hw,
                        RowCover(y, y0 + cellH / 2.0 - hh, y0 + cellH / 2.0 + hh));
              break;
            }
            case cmCircle: {
              const double r = f * std::hypot(cellW, cellH) / 2;
              if (std::abs(yc) < r) {
                const double hw = std::sqrt(r * r - yc * yc);
                spans.Add(xc - hw, xc + hw);
              }
              break;
            }
            case cmDiamond: {
              const double hw = cellW / 2.0 * (2 * f - std::abs(yc) / (cellH / 2.0));
              spans.Add(xc - hw, xc + hw);
              break;
            }
          }
        }
      }
      ComposeRow(start.Scanline(y), target.Scanline(y), out.Scanline(y), w, spans);
    }
  }
}

// ---- Threshold maps: one byte per pixel, the pixel shows the target once the
// progress has passed its value ----

struct TThresholdMap {
  int32_t W = 0;
  int32_t H = 0;
  std::vector<uint8_t> Values;
  // The least and greatest value of each MapTile-square tile, row by row:
  // what tells which tiles a frame can change.
  std::vector<uint8_t> TileLow;
  std::vector<uint8_t> TileHigh;
};
constexpr int32_t MapTile = 32;
using TMapBuilder = void (*)(TThresholdMap& map);
// The map of the given builder for a size, built once and kept (owner thread
// and any other thread alike: the cache is locked).
const TThresholdMap& CachedMap(TMapBuilder builder, int32_t w, int32_t h);
// How many maps the cache has built so far.
int64_t ThresholdMapsBuilt();
// Spreads the values of a map of raw orders (0..65535 per pixel) evenly over
// 0..255 so the revealed area grows steadily with progress.
void EqualizeInto(const std::vector<uint16_t>& order, TThresholdMap& map);
// Every pixel whose value is below progress * 256 shows the target.
void RenderThreshold(const TBitmap32& start, const TBitmap32& target, double progress,
                     const TThresholdMap& map, const TFrameBand& out);

// ---- Moving pieces ----

// Copies the part r of src to out, moved by (dx, dy), clipped to out.
void CopyMoved(const TBitmap32& src, const TRect& r, int32_t dx, int32_t dy, const TFrameBand& out);
// The pixels a scaled picture at (left, top, width, height) covers: those
// whose centres it holds. Empty for an empty extent.
TRect StretchedPixels(double left, double top, double width, double height);
// Nearest-neighbour draw of all of src scaled into dest (may reach outside
// out), clipped to out and to clip.
void StretchInto(const TBitmap32& src, double left, double top, double width, double height,
                 const TRect& clip, const TFrameBand& out);

// ---- Changed areas: where a frame can differ from the frame of another
// progress. Each effect says it next to its kernel, generously: the view
// sends the screen only these parts ----

using TAreas = std::vector<TRect>;

// [left, right) x [top, bottom), widened by two pixels all round for soft
// edges and rounding; nothing when it has no width or height.
void AddArea(TAreas& out, double left, double top, double right, double bottom);
// The whole frame.
inline void AddWhole(TAreas& out, int32_t w, int32_t h) { AddArea(out, 0, 0, w, h); }
// Full rows (horizontal) or full columns between two positions, either way round.
void AddStrip(TAreas& out, bool rows, double a, double b, int32_t w, int32_t h);
// Where the interval [a0, b0) and [a1, b1) of rows or columns differ.
void AddIntervalChange(TAreas& out, bool rows, double a0, double b0, double a1, double b1,
                       int32_t w, int32_t h);
// The rectangle r drawn moved by (dx0, dy0) in one frame and by (dx1, dy1)
// in the other: both places, or nothing when it did not move.
void AddMoved(TAreas& out, const TRect& r, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1);
// The frame cut into AreaBands bands of rows; range(top, bottom, out) adds
// what changes in the rows [top, bottom).
constexpr int32_t AreaBands = 32;
template <class TRange>
void AddBands(TAreas& out, int32_t h, TRange&& range) {
  for (int32_t i = 0; i < AreaBands; ++i) {
    const int32_t top = int32_t(int64_t(h) * i / AreaBands),
                  bottom = int32_t(int64_t(h) * (i + 1) / AreaBands);
    if (bottom > top) range(double(top), double(bottom), out);
  }
}
// The inside of a closed polygon, band by band.
void AddPolygonArea(TAreas& out, int32_t h, const double* xs, const double* ys, int32_t count);
// The tiles of a threshold map with pixels that one progress shows and the other not.
void AddThresholdArea(TAreas& out, const TThresholdMap& map, double from, double to);

// The cells of RenderCells whose own progress differs between two
// progresses; timing(progress, col, row, cols, rows) as RenderCells asks it.
template <class TTiming>
void AddCells(TAreas& out, int32_t w, int32_t h, int32_t cellW, int32_t cellH, double from,
              double to, TTiming&& timing) {
  if (w <= 0 || h <= 0) return;
  cellW = std::max(1, std::min(cellW, w));
  cellH = std::max(1, std::min(cellH, h));
  const int32_t cols = (w + cellW - 1) / cellW, rows = (h + cellH - 1) / cellH;
  for (int32_t row = 0; row < rows; ++row) {
    // Neighbouring changed cells go as one rectangle.
    int32_t run = -1;
    for (int32_t col = 0; col <= cols; ++col) {
      const bool changed =
          col < cols && std::clamp(double(timing(from, col, row, cols, rows)), 0.0, 1.0) !=
                            std::clamp(double(timing(to, col, row, cols, rows)), 0.0, 1.0);
      if (changed && run < 0) run = col;
      if (!changed && run >= 0) {
        AddArea(out, double(run) * cellW, double(row) * cellH, double(col) * cellW,
                double(row + 1) * cellH);
        run = -1;
      }
    }
  }
}

}  // namespace fx
