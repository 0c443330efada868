// Effects whose boundary is a moving edge: wipes, doors, blinds and bands.

#include <vector>

#include "EffectKit.h"
#include "Kernels.h"

namespace fx {

namespace {

constexpr int32_t CascadeCount = 12;

// Each band wipes in over 40% of the time, starting one after another.
double CascadeProgress(double f, int32_t i) {
  if (f >= 1) return 1.0;
  const double begin = 0.6 * i / (CascadeCount - 1);
  const double g = std::clamp((f - begin) / 0.4, 0.0, 1.0);
  return g * g * (3 - 2 * g);
}

// Half the squares first, the others overlapping the end of their turn.
double CheckerTiming(double f, int32_t c, int32_t r, int32_t, int32_t) {
  return (f - 0.4 * ((c + r) % 2)) / 0.6;
}

double BlindsBand(int32_t size) { return std::max(8.0, std::round(size / 10.0)); }

}  // namespace

void Wipe(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy) {
  const double f = Ease(p), w = s.Width(), h = s.Height();
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    if (dx == 0) {
      const double e = f * h;
      spans.Add(0, w, dy > 0 ? RowCover(y, 0, e) : RowCover(y, h - e, h));
      return;
    }
    // Diagonal: the edge runs from corner to corner, so it needs twice the way.
    const double yn = dy == 0 ? 0 : (dy > 0 ? y + 0.5 : h - y - 0.5) / h;
    const double reach = w * ((dy == 0 ? 1 : 2) * f - yn);
    if (dx > 0)
      spans.Add(0, reach);
    else
      spans.Add(w - reach, w);
  });
}

void SoftWipe(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy) {
  const double f = Linear(p), w = s.Width(), h = s.Height();
  if (dx == 0) {
    const double feather = h / 4, e = -feather + f * (h + feather);
    RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
      const double pos = dy > 0 ? y + 0.5 : h - y - 0.5;
      spans.Add(0, w, ToAlpha((e + feather - pos) / feather));
    });
    return;
  }
  // Positions along the motion, in pixels of the row; a diagonal adds the
  // row's own share so the edge leans from corner to corner. The feather's
  // opacities are worked out once and slide along each row.
  const int32_t iw = s.Width(), feather = std::max(1, iw / 4);
  const double length = dy == 0 ? w : 2 * w;
  const double e = -feather + f * (length + feather);
  std::vector<int32_t> alphas(static_cast<size_t>(feather));
  for (int32_t k = 0; k < feather; ++k)
    alphas[size_t(dx > 0 ? k : feather - 1 - k)] = ToAlpha(1 - (k + 0.5) / feather);
  const std::vector<uint16_t> ramp = RampOf(alphas);
  for (int32_t y = o.Top(); y < o.Bottom(); ++y) {
    const double lift = dy == 0 ? 0 : (dy > 0 ? y + 0.5 : h - y - 0.5) / h * w;
    // Columns before `solid` (counted along the motion) show the target.
    const int32_t solid = int32_t(std::floor(e - lift));
    const int32_t a = dx > 0 ? solid : iw - solid - feather;  // the feather's left end
    const int32_t from = std::clamp(a, 0, iw), to = std::clamp(a + feather, 0, iw);
    const uint32_t* sr = s.Scanline(y);
    const uint32_t* tr = t.Scanline(y);
    uint32_t* orow = o.Scanline(y);
    CopyRow(dx > 0 ? tr : sr, orow, from);
    BlendRowRamp(sr + from, tr + from, orow + from, to - from, ramp.data() + 4 * (from - a));
    CopyRow((dx > 0 ? sr : tr) + to, orow + to, iw - to);
  }
}

void BarnDoors(TIn s, TIn t, double p, TOut o, bool vertical, bool open) {
  const double f = Ease(p), w = s.Width(), h = s.Height();
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    if (vertical) {
      const double half = f * w / 2;
      if (open) {
        spans.Add(w / 2 - half, w / 2 + half);
      } else {
        spans.Add(0, half);
        spans.Add(w - half, w);
      }
      return;
    }
    const double half = f * h / 2;
    const int32_t alpha = open ? RowCover(y, h / 2 - half, h / 2 + half)
                               : std::min(256, RowCover(y, 0, half) + RowCover(y, h - half, h));
    spans.Add(0, w, alpha);
  });
}

void Blinds(TIn s, TIn t, double p, TOut o, bool horizontal, int32_t dir) {
  const double f = Ease(p), w = s.Width();
  const double band = BlindsBand(horizontal ? s.Height() : s.Width());
  // The covered part of the band starting at b0: growing down (right), up
  // (left) or open from the band's middle.
  auto covered = [&](double b0, double& a, double& b) {
    const double size = f * band;
    a = dir > 0 ? b0 : dir < 0 ? b0 + band - size : b0 + (band - size) / 2;
    b = a + size;
  };
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    double a, b;
    if (horizontal) {
      covered(std::floor(y / band) * band, a, b);
      spans.Add(0, w, RowCover(y, a, b));
      return;
    }
    for (double b0 = 0; b0 < w; b0 += band) {
      covered(b0, a, b);
      spans.Add(a, b);
    }
  });
}

void CascadeBands(TIn s, TIn t, double p, TOut o, bool horizontal) {
  const double f = Linear(p), w = s.Width(), h = s.Height();
  constexpr int32_t Bands = CascadeCount;
  auto bandProgress = [&](int32_t i) { return CascadeProgress(f, i); };
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    if (horizontal) {
      const int32_t i = std::min(Bands - 1, int32_t((y + 0.5) * Bands / h));
      spans.Add(0, bandProgress(i) * w);
      return;
    }
    for (int32_t i = 0; i < Bands; ++i) {
      const double a = w * i / Bands, b = w * (i + 1) / Bands;
      spans.Add(a, b, RowCover(y, 0, bandProgress(i) * h));
    }
  });
}

void Interleave(TIn s, TIn t, double p, TOut o, bool rows) {
  const double f = Ease(p), w = s.Width(), h = s.Height();
  const double band = std::max(2.0, std::round(h / 54));
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    if (rows) {
      const bool even = int32_t(y / band) % 2 == 0;
      if (even)
        spans.Add(0, f * w);
      else
        spans.Add(w - f * w, w);
      return;
    }
    const int32_t down = RowCover(y, 0, f * h), up = RowCover(y, h - f * h, h);
    for (int32_t i = 0; i * band < w; ++i) spans.Add(i * band, (i + 1) * band, i % 2 ? up : down);
  });
}

void Checkerboard(TIn s, TIn t, double p, TOut o, int32_t variant) {
  const double f = Linear(p);
  const int32_t cell = std::max(4, s.Height() / 8);
  static constexpr TCellMode Modes[] = {cmWipeRight, cmWipeDown, cmFade};
  RenderCells(s, t, o, cell, cell, Modes[variant],
              [&](int32_t c, int32_t r, int32_t cols, int32_t rows) {
                return CheckerTiming(f, c, r, cols, rows);
              });
}

void WaveWipe(TIn s, TIn t, double p, TOut o, int32_t variant) {
  const double f = Ease(p), w = s.Width(), h = s.Height();
  if (variant == 0) {
    // A wavy edge travelling right; it starts and ends a full amplitude
    // outside the picture.
    const double amp = w / 40, wave = h / 3;
    const double e = -amp + f * (w + 2 * amp);
    RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
      spans.Add(0, e + amp * std::sin(2 * Pi * (y + 0.5) / wave + f * 6));
    });
    return;
  }
  // A zig-zag edge travelling down.
  const double amp = h / 12, period = w / 12;
  const double e = -amp + f * (h + amp);
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    // Column x is covered while y is above e + amp * tri(x): tri runs 1..0..1
    // over each period.
    const double c = (y + 0.5 - e) / amp;
    if (c <= 0) return spans.Add(0, w);
    if (c >= 1) return;
    for (double x0 = 0; x0 < w; x0 += period) {
      spans.Add(x0, x0 + period * (1 - c) / 2);
      spans.Add(x0 + period * (1 + c) / 2, x0 + period);
    }
  });
}

// ---- Changed areas ----

void WipeArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy) {
  const double f0 = Ease(a), f1 = Ease(b);
  if (dx == 0) {
    const double e0 = f0 * h, e1 = f1 * h;
    return dy > 0 ? AddStrip(o, true, e0, e1, w, h) : AddStrip(o, true, h - e0, h - e1, w, h);
  }
  if (dy == 0) {
    const double r0 = f0 * w, r1 = f1 * w;
    return dx > 0 ? AddStrip(o, false, r0, r1, w, h) : AddStrip(o, false, w - r0, w - r1, w, h);
  }
  if (f0 == f1) return;
  // The edge leans: per band of rows, from the edge's least reach in one
  // frame to its greatest in the other.
  const double fLow = std::min(f0, f1), fHigh = std::max(f0, f1);
  AddBands(o, h, [&](double top, double bottom, TAreas& areas) {
    const double ynLow = dy > 0 ? top / h : (h - bottom) / h;
    const double ynHigh = dy > 0 ? bottom / h : (h - top) / h;
    const double lo = w * (2 * fLow - ynHigh), hi = w * (2 * fHigh - ynLow);
    if (dx > 0)
      AddArea(areas, lo, top, hi, bottom);
    else
      AddArea(areas, w - hi, top, w - lo, bottom);
  });
}

void SoftWipeArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy) {
  const double f0 = Linear(a), f1 = Linear(b);
  if (f0 == f1) return;
  if (dx == 0) {
    const double feather = h / 4.0;
    const double e0 = -feather + f0 * (h + feather), e1 = -feather + f1 * (h + feather);
    // The feather is the rows whose position lies in (e, e + feather).
    const double from = std::min(e0, e1), to = std::max(e0, e1) + feather;
    return dy > 0 ? AddArea(o, 0, from, w, to) : AddArea(o, 0, h - to, w, h - from);
  }
  const int32_t feather = std::max(1, w / 4);
  const double length = dy == 0 ? w : 2.0 * w;
  const double e0 = -feather + f0 * (length + feather), e1 = -feather + f1 * (length + feather);
  const double eLow = std::min(e0, e1), eHigh = std::max(e0, e1);
  AddBands(o, h, [&](double top, double bottom, TAreas& areas) {
    // How far the row's share pushes the edge back, least and most.
    const double liftLow = dy == 0 ? 0 : (dy > 0 ? top : h - bottom) / h * w;
    const double liftHigh = dy == 0 ? 0 : (dy > 0 ? bottom : h - top) / h * w;
    const double lo = eLow - liftHigh - 1, hi = eHigh - liftLow + feather;
    if (dx > 0)
      AddArea(areas, lo, top, hi, bottom);
    else
      AddArea(areas, w - hi, top, w - lo, bottom);
  });
}

void BarnDoorsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool vertical, bool open) {
  const double size = vertical ? w : h;
  const double half0 = Ease(a) * size / 2, half1 = Ease(b) * size / 2;
  const bool rows = !vertical;
  if (open) {
    AddStrip(o, rows, size / 2 - half0, size / 2 - half1, w, h);
    AddStrip(o, rows, size / 2 + half0, size / 2 + half1, w, h);
  } else {
    AddStrip(o, rows, half0, half1, w, h);
    AddStrip(o, rows, size - half0, size - half1, w, h);
  }
}

void BlindsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool horizontal, int32_t dir) {
  const int32_t size = horizontal ? h : w;
  const double band = BlindsBand(size);
  const double s0 = Ease(a) * band, s1 = Ease(b) * band;
  if (s0 == s1) return;
  auto start = [&](double b0, double covered) {
    return dir > 0 ? b0 : dir < 0 ? b0 + band - covered : b0 + (band - covered) / 2;
  };
  for (double b0 = 0; b0 < size; b0 += band)
    AddIntervalChange(o, horizontal, start(b0, s0), start(b0, s0) + s0, start(b0, s1),
                      start(b0, s1) + s1, w, h);
}

void CascadeBandsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool horizontal) {
  for (int32_t i = 0; i < CascadeCount; ++i) {
    const double g0 = CascadeProgress(Linear(a), i), g1 = CascadeProgress(Linear(b), i);
    if (g0 == g1) continue;
    if (horizontal)
      AddArea(o, std::min(g0, g1) * w, double(h) * i / CascadeCount, std::max(g0, g1) * w,
              double(h) * (i + 1) / CascadeCount);
    else
      AddArea(o, double(w) * i / CascadeCount, std::min(g0, g1) * h,
              double(w) * (i + 1) / CascadeCount, std::max(g0, g1) * h);
  }
}

void InterleaveArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool rows) {
  const double f0 = Ease(a), f1 = Ease(b), size = rows ? w : h;
  // Rows slide their edges along the columns; columns theirs along the rows.
  AddStrip(o, !rows, f0 * size, f1 * size, w, h);
  AddStrip(o, !rows, size - f0 * size, size - f1 * size, w, h);
}

void CheckerboardArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t) {
  const int32_t cell = std::max(4, h / 8);
  AddCells(o, w, h, cell, cell, Linear(a), Linear(b), CheckerTiming);
}

void WaveWipeArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t variant) {
  const double f0 = Ease(a), f1 = Ease(b);
  if (f0 == f1) return;
  if (variant == 0) {
    // The edge swings a full amplitude either side of where it stands.
    const double amp = w / 40.0;
    const double e0 = -amp + f0 * (w + 2 * amp), e1 = -amp + f1 * (w + 2 * amp);
    return AddArea(o, std::min(e0, e1) - amp, 0, std::max(e0, e1) + amp, h);
  }
  const double amp = h / 12.0;
  const double e0 = -amp + f0 * (h + amp), e1 = -amp + f1 * (h + amp);
  AddArea(o, 0, std::min(e0, e1) - 1, w, std::max(e0, e1) + amp);
}

}  // namespace fx
