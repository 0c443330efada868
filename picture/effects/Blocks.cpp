// Effects that reveal the target piece by piece: blocks in random, spiral,
// snake and wave order, random bars, dissolves, rain and a burn.

#include <vector>

#include "EffectKit.h"
#include "Kernels.h"

namespace fx {

namespace {

// Cells for the grid effects: roughly square, about eight rows.
int32_t GridCell(int32_t h) { return std::max(4, (h + 7) / 8); }

// Position of each cell of a cols x rows grid on a clockwise spiral from the
// outside in.
std::vector<int32_t> SpiralOrder(int32_t cols, int32_t rows) {
  // order is indexed by cell (row * cols + column) and holds the cell's step along the spiral. A 3
  // x 3 grid gives 0 1 2 / 7 8 3 / 6 5 4: each round takes the top row, the right column, the
  // bottom row and the left column, then all four bounds move in by one.
  std::vector<int32_t> order(size_t(cols) * size_t(rows), 0);
  int32_t left = 0, top = 0, right = cols - 1, bottom = rows - 1, n = 0;
  while (left <= right && top <= bottom) {
    for (int32_t c = left; c <= right; ++c) order[size_t(top) * cols + c] = n++;
    for (int32_t r = top + 1; r <= bottom; ++r) order[size_t(r) * cols + right] = n++;
    // With a single row left, the way back would renumber the cells the top pass has just
    // numbered.
    if (top < bottom)
      for (int32_t c = right - 1; c >= left; --c) order[size_t(bottom) * cols + c] = n++;
    // Likewise for a single column left, which the right-hand pass has already numbered.
    if (left < right)
      for (int32_t r = bottom - 1; r > top; --r) order[size_t(r) * cols + left] = n++;
    ++left, ++top, --right, --bottom;
  }
  return order;
}

// Pixels in the same Grain x Grain square share one hash, whose top byte is their threshold, so
// the square turns as a whole.
template <int32_t Grain>
void BuildDissolve(TThresholdMap& map) {
  for (int32_t y = 0; y < map.H; ++y)
    for (int32_t x = 0; x < map.W; ++x)
      map.Values[size_t(y) * map.W + x] = uint8_t(Hash2(x / Grain, y / Grain, 7) >> 24);
}

void BuildColumns(TThresholdMap& map) {
  // A 1920 pixel wide picture gets columns 4 pixels thick; the lower bound keeps the division by
  // thick valid below a width of 480.
  const int32_t thick = std::max(1, map.W / 480);
  for (int32_t y = 0; y < map.H; ++y)
    for (int32_t x = 0; x < map.W; ++x)
      map.Values[size_t(y) * map.W + x] = uint8_t(Hash(uint32_t(x / thick) + 991) >> 24);
}

void BuildSpiral(TThresholdMap& map) {
  // Two and a half turns of an arm that thickens until it fills the picture:
  // a pixel's value is how far it lies along the gap between two turns.
  constexpr double Turns = 2.5;
  const double cx = map.W / 2.0, cy = map.H / 2.0, reach = std::hypot(cx, cy);
  for (int32_t y = 0; y < map.H; ++y)
    for (int32_t x = 0; x < map.W; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // The angle in turns, -0.5 to 0.5. It jumps by a whole turn on the left of the centre, which
      // leaves no seam because only the fraction of v is kept.
      const double a = std::atan2(dy, dx) / (2 * Pi);
      const double v = std::hypot(dx, dy) / reach * Turns - a;
      // For a tiny negative v the difference can round to exactly 1, and the resulting 256 would
      // not fit the byte; hence the upper bound.
      map.Values[size_t(y) * map.W + x] = uint8_t(std::min(255.0, (v - std::floor(v)) * 256));
    }
}

template <bool Down>
void BuildRain(TThresholdMap& map) {
  const int32_t thick = std::max(2, map.W / 320);
  for (int32_t y = 0; y < map.H; ++y) {
    // Distance from the edge where the rain starts, as a share of the height, taken at the pixel's
    // centre.
    const double fall = (Down ? y + 0.5 : map.H - y - 0.5) / map.H;
    for (int32_t x = 0; x < map.W; ++x) {
      // One delay per column strip. Delay and fall each supply up to half of the threshold, so
      // with Unit within 0..1 the sum fits a byte: delay 0.25 and fall 0.5 give 0.5 * 255.99,
      // stored as 127.
      const double delay = Unit(Hash(uint32_t(x / thick) * 7 + 3)) * 0.5;
      map.Values[size_t(y) * map.W + x] = uint8_t((delay + fall * 0.5) * 255.99);
    }
  }
}

void BuildBurn(TThresholdMap& map) {
  // Two octaves of value noise: blotches with ragged edges.
  auto noise = [](double x, double y, int32_t cell, uint32_t seed) {
    // Coordinates are never negative here, so the conversion to int rounds down and gx - ix is the
    // position inside the noise cell.
    const double gx = x / cell, gy = y / cell;
    const int32_t ix = int32_t(gx), iy = int32_t(gy);
    double fx = gx - ix, fy = gy - iy;
    // Smoothing makes the slope zero at the cell borders; plain linear blending would show the
    // lattice as creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int32_t i, int32_t j) { return Unit(Hash2(i, j, seed)); };
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * fx;
    const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
  };
  // A height of 1080 gives cells of 216 and 72 pixels. The lower bounds keep the cells from
  // shrinking to zero, by which noise divides.
  const int32_t big = std::max(8, map.H / 5), small = std::max(2, big / 3);
  std::vector<uint16_t> order(map.Values.size());
  for (int32_t y = 0; y < map.H; ++y)
    for (int32_t x = 0; x < map.W; ++x) {
      const double v = 0.8 * noise(x, y, big, 11) + 0.2 * noise(x, y, small, 12);
      order[size_t(y) * map.W + x] = uint16_t(std::clamp(v, 0.0, 1.0) * 65535);
    }
  EqualizeInto(order, map);
}

// The progress of each cell of a grid effect at the effect's progress f.
double RandomBlockTiming(double f, int32_t c, int32_t r, int32_t size, bool fade) {
  // The hash depends only on cell and size, so a block keeps its turn from frame to frame. Fading
  // takes 30% of the time: u = 0.5 runs from f = 0.35 to 0.65, and the latest start, 0.7, still
  // ends at 1. Outside its turn the value leaves 0..1.
  const double u = Unit(Hash2(c, r, uint32_t(size)));
  return fade ? (f - 0.7 * u) / 0.3 : (f > u ? 1.0 : 0.0);
}

// size is meant for a height of 1080 and scales with the picture: 64 becomes 32 at a height of
// 540.
int32_t RandomBlockCell(int32_t h, int32_t size) { return std::max(2, h * size / 1080); }

// Each block fades in over the time of two blocks, so the spiral flows.
double SpiralTiming(double f, int32_t c, int32_t r, int32_t cols, int32_t rows,
                    const std::vector<int32_t>& order, bool outward) {
  const int32_t n = cols * rows, k = order[size_t(r) * cols + c], i = outward ? n - 1 - k : k;
  // Block i runs from f = i / (n + 2) to (i + 2) / (n + 2). With n = 10, block 4 runs from 1/3 to
  // 1/2, and the last one is done at 11/12, before the effect ends.
  return (f * (n + 2) - i) / 2;
}

double SnakeTiming(double f, int32_t c, int32_t r, int32_t cols, int32_t rows) {
  // Odd rows count from the right, so the path never jumps: with 4 columns, cell 3 ends row 0 and
  // cell 4 lies directly below it.
  const int32_t i = r * cols + (r % 2 ? cols - 1 - c : c);
  // Each block takes the time of three, and the 3 added to the count lets the last one finish
  // before f = 1.
  return (f * (cols * rows + 3) - i) / 3;
}

double WaveTiming(double f, int32_t c, int32_t r, int32_t cols, int32_t rows, bool fromCentre) {
  double d;
  if (fromCentre) {
    const double dx = c + 0.5 - cols / 2.0, dy = r + 0.5 - rows / 2.0;
    // Scaled by the distance from centre to corner, so d stays below 1 for every cell.
    d = std::hypot(dx, dy) / std::hypot(cols / 2.0, rows / 2.0);
  } else {
    // A grid of one cell would otherwise divide zero by zero.
    d = double(c + r) / std::max(1, cols + rows - 2);
  }
  // A cell at d starts at 0.6 * d and takes 0.4 of the time: d = 0.5 runs from 0.3 to 0.7, d = 1
  // ends exactly at 1.
  return (f - 0.6 * d) / 0.4;
}

int32_t BarThickness(int32_t h) { return std::max(1, h / 270); }
// The strict comparison keeps every bar hidden at f = 0, even one whose hash gives 0.
bool BarShown(double f, int32_t bar) { return f > Unit(Hash(uint32_t(bar) + 17)); }

}  // namespace

void RandomBlocks(TIn s, TIn t, double p, TOut o, int32_t size, bool fade) {
  const double f = Linear(p);
  const int32_t cell = RandomBlockCell(s.Height(), size);
  RenderCells(s, t, o, cell, cell, fade ? cmFade : cmHard,
              [&](int32_t c, int32_t r, int32_t, int32_t) {
                return RandomBlockTiming(f, c, r, size, fade);
              });
}

void RandomBars(TIn s, TIn t, double p, TOut o, bool horizontal) {
  if (!horizontal) return RenderThreshold(s, t, p, ColumnsMap(s.Width(), s.Height()), o);
  const double f = Linear(p), w = s.Width();
  const int32_t thick = BarThickness(s.Height());
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    if (BarShown(f, y / thick)) spans.Add(0, w);
  });
}

void BlockSpiral(TIn s, TIn t, double p, TOut o, bool outward) {
  const double f = Linear(p);
  const int32_t cell = GridCell(s.Height());
  // Rounded up to count the cells cut off by the right and bottom edges, since the timing looks up
  // order for them too. 1920 x 1080 has cells of 135 pixels, 15 across and 8 down.
  const int32_t cols = (s.Width() + cell - 1) / cell, rows = (s.Height() + cell - 1) / cell;
  const std::vector<int32_t> order = SpiralOrder(cols, rows);
  RenderCells(s, t, o, cell, cell, cmFade, [&](int32_t c, int32_t r, int32_t, int32_t) {
    return SpiralTiming(f, c, r, cols, rows, order, outward);
  });
}

void BlockSnake(TIn s, TIn t, double p, TOut o) {
  const double f = Linear(p);
  const int32_t cell = GridCell(s.Height());
  RenderCells(s, t, o, cell, cell, cmBox, [&](int32_t c, int32_t r, int32_t cols, int32_t rows) {
    return SnakeTiming(f, c, r, cols, rows);
  });
}

void BlockWave(TIn s, TIn t, double p, TOut o, bool fromCentre) {
  const double f = Linear(p);
  // GridCell is at least 4, so half of it is never zero.
  const int32_t cell = GridCell(s.Height()) / 2;
  RenderCells(s, t, o, cell, cell, cmFade, [&](int32_t c, int32_t r, int32_t cols, int32_t rows) {
    return WaveTiming(f, c, r, cols, rows, fromCentre);
  });
}

void Dissolve(TIn s, TIn t, double p, TOut o, int32_t grain) {
  RenderThreshold(s, t, p, DissolveMap(s.Width(), s.Height(), grain), o);
}

void Spiral(TIn s, TIn t, double p, TOut o) {
  RenderThreshold(s, t, p, SpiralMap(s.Width(), s.Height()), o);
}

void Rain(TIn s, TIn t, double p, TOut o, bool down) {
  RenderThreshold(s, t, p, RainMap(s.Width(), s.Height(), down), o);
}

void Burn(TIn s, TIn t, double p, TOut o) {
  RenderThreshold(s, t, p, BurnMap(s.Width(), s.Height()), o);
}

// ---- Changed areas ----

void RandomBlocksArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t size,
                      bool fade) {
  // Cell size and timing come from the same helpers as in RandomBlocks. A change made to only one
  // side would report areas that differ from what is drawn.
  const int32_t cell = RandomBlockCell(h, size);
  AddCells(o, w, h, cell, cell, Linear(a), Linear(b),
           [&](double f, int32_t c, int32_t r, int32_t, int32_t) {
             return RandomBlockTiming(f, c, r, size, fade);
           });
}

void RandomBarsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool horizontal) {
  if (!horizontal) return AddThresholdArea(o, ColumnsMap(w, h), Linear(a), Linear(b));
  const int32_t thick = BarThickness(h);
  // Neighbouring bars that turn go as one rectangle.
  int32_t run = -1;
  for (int32_t bar = 0; bar * thick <= h; ++bar) {
    // Comparing for inequality catches bars that turn either way, so a may lie after b.
    const bool turned = bar * thick < h && BarShown(Linear(a), bar) != BarShown(Linear(b), bar);
    if (turned && run < 0) run = bar;
    if (!turned && run >= 0) {
      // The current bar did not turn, so its top edge ends the run: with bars 4 pixels thick, bars
      // 3 to 5 give rows 12 to 24.
      AddArea(o, 0, double(run) * thick, w, double(bar) * thick);
      run = -1;
    }
  }
}

void BlockSpiralArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool outward) {
  const int32_t cell = GridCell(h);
  const int32_t cols = (w + cell - 1) / cell, rows = (h + cell - 1) / cell;
  const std::vector<int32_t> order = SpiralOrder(cols, rows);
  AddCells(o, w, h, cell, cell, Linear(a), Linear(b),
           [&](double f, int32_t c, int32_t r, int32_t, int32_t) {
             return SpiralTiming(f, c, r, cols, rows, order, outward);
           });
}

void BlockSnakeArea(int32_t w, int32_t h, double a, double b, TAreas& o) {
  const int32_t cell = GridCell(h);
  AddCells(o, w, h, cell, cell, Linear(a), Linear(b), SnakeTiming);
}

void BlockWaveArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool fromCentre) {
  const int32_t cell = GridCell(h) / 2;
  AddCells(o, w, h, cell, cell, Linear(a), Linear(b),
           [&](double f, int32_t c, int32_t r, int32_t cols, int32_t rows) {
             return WaveTiming(f, c, r, cols, rows, fromCentre);
           });
}

const TThresholdMap& ColumnsMap(int32_t w, int32_t h) { return CachedMap(BuildColumns, w, h); }

const TThresholdMap& DissolveMap(int32_t w, int32_t h, int32_t grain) {
  // Only two grains exist: any value above 1 gives squares of 4 pixels, the rest single pixels.
  return CachedMap(grain > 1 ? BuildDissolve<4> : BuildDissolve<1>, w, h);
}

const TThresholdMap& SpiralMap(int32_t w, int32_t h) { return CachedMap(BuildSpiral, w, h); }

const TThresholdMap& RainMap(int32_t w, int32_t h, bool down) {
  return CachedMap(down ? BuildRain<true> : BuildRain<false>, w, h);
}

const TThresholdMap& BurnMap(int32_t w, int32_t h) { return CachedMap(BuildBurn, w, h); }

}  // namespace fx
