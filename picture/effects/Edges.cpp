// Effects whose boundary is a moving edge: wipes, doors, blinds and bands.

#include <vector>

#include "EffectKit.h"
#include "Kernels.h"

namespace fx {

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
  const double f = Ease(p), w = s.Width(), h = s.Height();
  const double band = std::max(8.0, std::round((horizontal ? h : w) / 10));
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
  constexpr int32_t Bands = 12;
  // Each band wipes in over 40% of the time, starting one after another.
  auto bandProgress = [&](int32_t i) {
    if (f >= 1) return 1.0;
    const double begin = 0.6 * i / (Bands - 1);
    const double g = std::clamp((f - begin) / 0.4, 0.0, 1.0);
    return g * g * (3 - 2 * g);
  };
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
  RenderCells(s, t, o, cell, cell, Modes[variant], [&](int32_t c, int32_t r, int32_t, int32_t) {
    // Half the squares first, the others overlapping the end of their turn.
    return (f - 0.4 * ((c + r) % 2)) / 0.6;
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

}  // namespace fx
