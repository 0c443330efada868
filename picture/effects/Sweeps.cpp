// Effects that sweep round a centre: clocks, fans, windmills and wipers. The
// leading edge of every sweep is soft over a few degrees.

#include <vector>

#include "EffectKit.h"
#include "Kernels.h"

namespace fx {

namespace {

constexpr double WideFeather = 0.14;

// A sweep from base in direction dir (+1 clockwise) that can cover at most
// total radians; progress f carries its soft leading edge from just before
// base to just past the end.
void AddSweep(TSectors& sectors, double base, int32_t dir, double total, double f,
              double feather = WideFeather) {
  const double reach = f * (total + feather);
  // The opacity falls from full at reach - feather to nothing at reach.
  auto alphaAt = [&](double u) { return ToAlpha((reach - u) / feather); };
  const double u0 = std::max(0.0, reach - feather), u1 = std::min(reach, total);
  auto add = [&](double from, double to, int32_t alphaFrom, int32_t alphaTo) {
    if (!(to > from)) return;
    if (dir > 0)
      sectors.Add(base + from, base + to, alphaFrom, alphaTo);
    else
      sectors.Add(base - to, base - from, alphaTo, alphaFrom);
  };
  add(0, std::min(u0, total), 256, 256);
  // Rows see the opacity change linearly in x, not in angle; a few pieces
  // keep the two close even where a ray runs almost along a row.
  constexpr int32_t Pieces = 4;
  for (int32_t k = 0; k < Pieces; ++k) {
    const double from = u0 + (u1 - u0) * k / Pieces, to = u0 + (u1 - u0) * (k + 1) / Pieces;
    add(from, to, alphaAt(from), alphaAt(to));
  }
}

// Where a sweep's frames differ: the angles from the soft edge's start in
// one frame to its end in the other, as a wedge from the centre reaching
// past every corner, band by band.
void AddSweepArea(TAreas& o, int32_t w, int32_t h, double cx, double cy, double base, int32_t dir,
                  double total, double f0, double f1, double feather = WideFeather) {
  if (f0 == f1) return;
  const double from = std::clamp(std::min(f0, f1) * (total + feather) - feather, 0.0, total);
  const double to = std::clamp(std::max(f0, f1) * (total + feather), 0.0, total);
  if (!(to > from)) return;
  // Arc corners no further apart than pi / 8, pushed out so the chords
  // between them stay outside the picture.
  const int32_t steps = std::max(1, int32_t(std::ceil((to - from) / (Pi / 8))));
  const double reach = (std::hypot(w, h) * 2 + 4) / std::cos(Pi / 16);
  std::vector<double> xs{cx}, ys{cy};
  for (int32_t k = 0; k <= steps; ++k) {
    const double angle = base + dir * (from + (to - from) * k / steps);
    xs.push_back(cx + reach * std::cos(angle));
    ys.push_back(cy + reach * std::sin(angle));
  }
  AddPolygonArea(o, h, xs.data(), ys.data(), int32_t(xs.size()));
}

void RenderSweep(TIn s, TIn t, TOut o, double cx, double cy, const TSectors& sectors) {
  RenderSpans(s, t, o,
              [&](int32_t y, TRowSpans& spans) { sectors.AddRow(spans, cx, y + 0.5 - cy); });
}

}  // namespace

void Clock(TIn s, TIn t, double p, TOut o, double startAngle, int32_t turn) {
  TSectors sectors;
  AddSweep(sectors, startAngle, turn, 2 * Pi, Linear(p));
  RenderSweep(s, t, o, s.Width() / 2.0, s.Height() / 2.0, sectors);
}

void Fan(TIn s, TIn t, double p, TOut o, double axisAngle) {
  TSectors sectors;
  AddSweep(sectors, axisAngle, 1, Pi, Linear(p));
  AddSweep(sectors, axisAngle, -1, Pi, Linear(p));
  RenderSweep(s, t, o, s.Width() / 2.0, s.Height() / 2.0, sectors);
}

void Windmill(TIn s, TIn t, double p, TOut o, int32_t blades) {
  TSectors sectors;
  // Many blades share the soft edge out among them, which keeps the blended
  // area (the costly part) the same for any number of blades.
  const double feather = WideFeather * 4 / std::max(4, blades);
  for (int32_t k = 0; k < blades; ++k)
    AddSweep(sectors, -Pi / 2 + k * 2 * Pi / blades, 1, 2 * Pi / blades, Linear(p), feather);
  RenderSweep(s, t, o, s.Width() / 2.0, s.Height() / 2.0, sectors);
}

void CornerSweep(TIn s, TIn t, double p, TOut o, int32_t cornerX, int32_t cornerY) {
  // From the top-left corner the ray turns from the top edge down; from the
  // bottom-right corner from the bottom edge up.
  TSectors sectors;
  AddSweep(sectors, cornerY > 0 ? Pi : 0, 1, Pi / 2, Linear(p));
  RenderSweep(s, t, o, cornerX > 0 ? s.Width() : 0, cornerY > 0 ? s.Height() : 0, sectors);
}

void Wiper(TIn s, TIn t, double p, TOut o, bool top) {
  TSectors sectors;
  AddSweep(sectors, Pi, top ? -1 : 1, Pi, Linear(p));
  RenderSweep(s, t, o, s.Width() / 2.0, top ? 0.0 : double(s.Height()), sectors);
}

// ---- Changed areas ----

void ClockArea(int32_t w, int32_t h, double a, double b, TAreas& o, double startAngle,
               int32_t turn) {
  AddSweepArea(o, w, h, w / 2.0, h / 2.0, startAngle, turn, 2 * Pi, Linear(a), Linear(b));
}

void FanArea(int32_t w, int32_t h, double a, double b, TAreas& o, double axisAngle) {
  for (const int32_t dir : {1, -1})
    AddSweepArea(o, w, h, w / 2.0, h / 2.0, axisAngle, dir, Pi, Linear(a), Linear(b));
}

void WindmillArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t blades) {
  const double feather = WideFeather * 4 / std::max(4, blades);
  for (int32_t k = 0; k < blades; ++k)
    AddSweepArea(o, w, h, w / 2.0, h / 2.0, -Pi / 2 + k * 2 * Pi / blades, 1, 2 * Pi / blades,
                 Linear(a), Linear(b), feather);
}

void CornerSweepArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t cornerX,
                     int32_t cornerY) {
  AddSweepArea(o, w, h, cornerX > 0 ? w : 0, cornerY > 0 ? h : 0, cornerY > 0 ? Pi : 0, 1, Pi / 2,
               Linear(a), Linear(b));
}

void WiperArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool top) {
  AddSweepArea(o, w, h, w / 2.0, top ? 0.0 : double(h), Pi, top ? -1 : 1, Pi, Linear(a), Linear(b));
}

}  // namespace fx
