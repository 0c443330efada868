// Effects where a shape grows or shrinks: boxes, irises, diamonds, crosses,
// stars and grids of small shapes.

#include "EffectKit.h"
#include "Kernels.h"

namespace fx {

namespace {

// The row y of the rectangle [x0, x1) x [y0, y1); inverted, the row outside it.
void AddRect(TRowSpans& spans, int32_t y, double w, double x0, double x1, double y0, double y1,
             bool invert) {
  // Coverage runs from 0 to 256, so a box edge that falls inside a row blends that row instead of
  // jumping by a whole pixel.
  const int32_t cover = RowCover(y, y0, y1);
  if (!invert) return spans.Add(x0, x1, cover);
  spans.Add(0, x0);
  // Between the sides only the part of the row above or below the box counts: a row covered by 64
  // gets 192 here, and one clear of the box gets 256.
  spans.Add(x0, x1, 256 - cover);
  spans.Add(x1, w);
}

// The row's part inside a shape symmetric about x = cx whose half width at
// height yc is halfAt(yc) (or the part outside it when inverted). Four
// sub-rows give the flat top and bottom of a round shape soft edges too.
template <class THalf>
void AddChord(TRowSpans& spans, double w, double cx, int32_t y, bool invert, THalf&& halfAt) {
  constexpr int32_t Subrows = 4;
  std::array<double, Subrows> l, r;
  for (int32_t k = 0; k < Subrows; ++k) {
    // Samples lie at the sub-row centres, y + 0.125, 0.375, 0.625 and 0.875. Negative half widths,
    // which Diamond returns beyond its tips, become 0 and so give an empty chord at cx.
    const double half = std::max(0.0, double(halfAt(y + (k + 0.5) / Subrows)));
    l[size_t(k)] = cx - half;
    r[size_t(k)] = cx + half;
  }
  // Half widths can rise or fall down the row, while the spans below need their edges in ascending
  // order.
  std::sort(l.begin(), l.end());
  std::sort(r.begin(), r.end());
  // Left of cx, k + 1 sub-rows are inside past l[k]; right of it, past r[k]
  // one fewer each time.
  auto inside = [&](int32_t rowsIn) {
    return invert ? 256 - 256 * rowsIn / Subrows : 256 * rowsIn / Subrows;
  };
  if (invert) spans.Add(0, l[0]);
  // With cx = 100 and half widths 10, 12, 14 and 16 the left edges are 84, 86, 88 and 90. The
  // steps between them get 64, 128 and 192, 90 to 110 is full, and the right side falls back
  // through 192, 128 and 64. Inverted, the steps are 192, 128, 64 and the middle gets no span.
  for (int32_t k = 0; k + 1 < Subrows; ++k)
    spans.Add(l[size_t(k)], l[size_t(k) + 1], inside(k + 1));
  if (!invert) spans.Add(l[Subrows - 1], r[0]);
  for (int32_t k = 0; k + 1 < Subrows; ++k)
    spans.Add(r[size_t(k)], r[size_t(k) + 1], inside(Subrows - 1 - k));
  if (invert) spans.Add(r[Subrows - 1], w);
}

}  // namespace

// Scales the picture's rectangle by g about its anchor. With w = 800 and g = 0.25 the box spans
// 300 to 500 from the centre, or 600 to 800 for cornerX = 1. With in, g runs from 1 down to 0 and
// the outside is drawn, so the start picture remains in the shrinking box.
void Box(TIn s, TIn t, double p, TOut o, int32_t cornerX, int32_t cornerY, bool in) {
  const double w = s.Width(), h = s.Height();
  const double g = in ? 1 - Ease(p) : Ease(p);
  // The box's anchor: the centre, or a corner it grows from.
  const double x0 = cornerX < 0 ? 0 : cornerX > 0 ? w - g * w : (w - g * w) / 2;
  const double y0 = cornerY < 0 ? 0 : cornerY > 0 ? h - g * h : (h - g * h) / 2;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    AddRect(spans, y, w, x0, x0 + g * w, y0, y0 + g * h, in);
  });
}

void Circle(TIn s, TIn t, double p, TOut o, int32_t cornerX, int32_t cornerY, bool in) {
  const double w = s.Width(), h = s.Height();
  const double cx = (cornerX + 1) * w / 2, cy = (cornerY + 1) * h / 2;
  // Distance from the centre to the farthest picture corner, plus a pixel of margin. For 800 x 600
  // that is 501 from the middle and 1001 from a corner.
  const double reach = std::hypot(cornerX ? w : w / 2, cornerY ? h : h / 2) + 1;
  const double r = (in ? 1 - Ease(p) : Ease(p)) * reach;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    AddChord(spans, w, cx, y, in, [&](double yc) {
      const double dy = yc - cy;
      // Rows beyond the circle return 0, which also keeps the square root's argument positive.
      return std::abs(dy) < r ? std::sqrt(r * r - dy * dy) : 0.0;
    });
  });
}

void Ellipse(TIn s, TIn t, double p, TOut o, bool in) {
  const double w = s.Width(), h = s.Height();
  // Semi-axes in the picture's proportions; at full size the corners lie inside.
  const double g = (in ? 1 - Ease(p) : Ease(p)) * 1.4143;
  // The factor is just above the square root of 2: at full size a picture corner lies at 1 /
  // 1.4143 of each semi-axis, and the squares add up to slightly less than 1. At g = 0 both
  // semi-axes are 0, and the test against b below prevents a division by zero.
  const double a = g * w / 2, b = g * h / 2;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    AddChord(spans, w, w / 2, y, in, [&](double yc) {
      const double dy = yc - h / 2;
      return std::abs(dy) < b ? a * std::sqrt(1 - (dy / b) * (dy / b)) : 0.0;
    });
  });
}

void Diamond(TIn s, TIn t, double p, TOut o, bool in) {
  const double w = s.Width(), h = s.Height();
  const double g = in ? 1 - Ease(p) : Ease(p);
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    // The half width falls linearly with the distance from the middle row. At g = 0.5 the tips
    // touch the middles of the picture's four edges; at g = 1 even the top and bottom edges have a
    // half width of w / 2, so the corners are covered.
    AddChord(spans, w, w / 2, y, in,
             [&](double yc) { return w / 2 * (2 * g - std::abs(yc - h / 2) / (h / 2)); });
  });
}

void Cross(TIn s, TIn t, double p, TOut o, bool in) {
  const double w = s.Width(), h = s.Height();
  const double g = in ? 1 - Ease(p) : Ease(p);
  const double hw = g * w / 2, hh = g * h / 2;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    // Rows crossed by the horizontal bar are (partly) covered end to end.
    const int32_t bar = RowCover(y, h / 2 - hh, h / 2 + hh);
    // The upright bar is full in every row, and the horizontal bar adds its coverage only on
    // either side of it, so nothing is counted twice where they cross. Inverted, only the four
    // corner rectangles are drawn and the middle is left out.
    if (!in) {
      spans.Add(0, w / 2 - hw, bar);
      spans.Add(w / 2 - hw, w / 2 + hw);
      spans.Add(w / 2 + hw, w, bar);
    } else {
      spans.Add(0, w / 2 - hw, 256 - bar);
      spans.Add(w / 2 + hw, w, 256 - bar);
    }
  });
}

void DiagonalCross(TIn s, TIn t, double p, TOut o) {
  const double w = s.Width(), h = s.Height();
  const double band = Ease(p) * h * 0.505, k = w / h;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    const double dy = y + 0.5 - h / 2;
    // k turns a vertical distance into a horizontal one, so the arms follow the picture's
    // diagonals at any proportions. At full size band is 0.505 h: on the bottom edge one arm
    // starts at 0.495 w and the other ends at 0.505 w, so together they fill the row.
    spans.Add(w / 2 + (dy - band) * k, w / 2 + (dy + band) * k);
    spans.Add(w / 2 + (-dy - band) * k, w / 2 + (-dy + band) * k);
    // The arms cross, so their spans can overlap, and above the middle the second starts to the
    // right of the first while below it starts to the left.
    spans.Normalize();
  });
}

namespace {

// Fills in the corners for both Star and StarArea, so the drawn star and its reported area can't
// drift apart. Dividing by cos(Pi / 5) makes the inner pentagon's sides, not its corners, clear
// half the diagonal: for 800 x 600 the full inner radius is about 619 and the outer about 1486.
void StarCorners(double w, double h, double p, double (&xs)[10], double (&ys)[10]) {
  const double f = Ease(p);
  // At full size the star's inner pentagon holds the whole picture.
  const double inner = f * (std::hypot(w, h) / 2 + 1) / std::cos(Pi / 5), outer = inner * 2.4;
  for (int32_t i = 0; i < 10; ++i) {
    // Even corners are tips and odd ones notches. -Pi / 2 points up because y grows downwards, and
    // the extra 0.8 radians fade out so that the star ends upright.
    const double a = -Pi / 2 + i * Pi / 5 + (1 - f) * 0.8, r = i % 2 ? inner : outer;
    xs[i] = w / 2 + r * std::cos(a);
    ys[i] = h / 2 + r * std::sin(a);
  }
}

void SquareCorners(double w, double h, double p, double (&xs)[4], double (&ys)[4]) {
  const double f = Ease(p);
  // half is half a side, and the corners lie the square root of 2 farther out. At full size it
  // exceeds half the diagonal, so the square holds the picture at any angle.
  const double half = f * (std::hypot(w, h) / 2 + 1), turn = (1 - f) * Pi / 2;
  for (int32_t i = 0; i < 4; ++i) {
    const double a = turn + Pi / 4 + i * Pi / 2;
    xs[i] = w / 2 + half * std::sqrt(2.0) * std::cos(a);
    ys[i] = h / 2 + half * std::sqrt(2.0) * std::sin(a);
  }
}

// A wave across the grid from the top-left corner.
double GridTiming(double f, int32_t c, int32_t r, int32_t cols, int32_t rows) {
  // d is 0 in the top-left cell and 1 in the bottom-right one; the maximum avoids dividing by zero
  // in a grid of one cell.
  const double d = double(c + r) / std::max(1, cols + rows - 2);
  // Each cell takes half the run, and the last starts when the first is done: at f = 0.5 they give
  // 0 and 1 respectively. The result isn't clamped and ranges from -1 to 2, so values below 0 mean
  // not started and values above 1 mean finished.
  return (f - 0.5 * d) / 0.5;
}

}  // namespace

void Star(TIn s, TIn t, double p, TOut o) {
  double xs[10], ys[10];
  StarCorners(s.Width(), s.Height(), p, xs, ys);
  // The polygon is cut once per row, at the row's centre, rather than at the four sub-rows used
  // for chords.
  RenderSpans(s, t, o,
              [&](int32_t y, TRowSpans& spans) { AddPolygon(spans, xs, ys, 10, y + 0.5); });
}

void TurningSquare(TIn s, TIn t, double p, TOut o) {
  double xs[4], ys[4];
  SquareCorners(s.Width(), s.Height(), p, xs, ys);
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) { AddPolygon(spans, xs, ys, 4, y + 0.5); });
}

void ShapeGrid(TIn s, TIn t, double p, TOut o, int32_t mode) {
  const double f = Linear(p);
  // Square cells, six to the picture's height, with a minimum of 4 so that a tiny picture doesn't
  // give a size of 0. ShapeGridArea must use the same size.
  const int32_t cell = std::max(4, s.Height() / 6);
  RenderCells(s, t, o, cell, cell, mode == 0 ? cmCircle : cmDiamond,
              [&](int32_t c, int32_t r, int32_t cols, int32_t rows) {
                return GridTiming(f, c, r, cols, rows);
              });
}

// ---- Changed areas ----

namespace {

// Between two shapes symmetric about x = cx, with half widths half0(yc)
// and half1(yc) that shrink as yc leaves cy: per band, the parts between
// the narrower and the wider of the two.
template <class THalf0, class THalf1>
void AddChordChange(TAreas& o, int32_t h, double cx, double cy, THalf0&& half0, THalf1&& half1) {
  AddBands(o, h, [&](double top, double bottom, TAreas& areas) {
    // The half widths shrink away from cy, so the row nearest to it bounds the wider shape over
    // the band and the farthest row bounds the narrower one. If cy lies inside the band, the
    // nearest row is cy itself.
    const double nearest = std::clamp(cy, top, bottom);
    const double farthest = std::abs(top - cy) > std::abs(bottom - cy) ? top : bottom;
    const double widest = std::max({0.0, half0(nearest), half1(nearest)});
    const double narrowest = std::max(0.0, std::min(half0(farthest), half1(farthest)));
    // Neither shape reaches this band.
    if (widest <= 0) return;
    // With cx = 400, widest 120 and narrowest 90, the areas are 280 to 310 and 490 to 520. When
    // narrowest is 0 the two meet at cx.
    AddArea(areas, cx - widest, top, cx - narrowest, bottom);
    AddArea(areas, cx + narrowest, top, cx + widest, bottom);
  });
}

}  // namespace

void BoxArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t cornerX, int32_t cornerY,
             bool in) {
  // Repeats the geometry of Box as left, top, right, bottom; a change to the anchor there has to
  // be made here too.
  auto box = [&](double p) {
    const double g = in ? 1 - Ease(p) : Ease(p);
    const double x0 = cornerX < 0 ? 0 : cornerX > 0 ? w - g * w : (w - g * w) / 2;
    const double y0 = cornerY < 0 ? 0 : cornerY > 0 ? h - g * h : (h - g * h) / 2;
    return std::array<double, 4>{x0, y0, x0 + g * w, y0 + g * h};
  };
  const auto b0 = box(a), b1 = box(b);
  if (b0 == b1) return;
  // The frame of the larger box around the smaller.
  const double l = std::min(b0[0], b1[0]), t = std::min(b0[1], b1[1]), r = std::max(b0[2], b1[2]),
               bt = std::max(b0[3], b1[3]);
  const double il = std::max(b0[0], b1[0]), it = std::max(b0[1], b1[1]),
               ir = std::min(b0[2], b1[2]), ib = std::min(b0[3], b1[3]);
  // Boxes with a common anchor nest, so the intersection is the smaller one. If it is no more than
  // 4 pixels wide or high, leaving it out saves little and one rectangle covers everything.
  if (!(ir > il + 4) || !(ib > it + 4)) return AddArea(o, l, t, r, bt);
  // Top and bottom strips run the full width and the side strips only fill the height between
  // them, so the four don't overlap.
  AddArea(o, l, t, r, it);
  AddArea(o, l, ib, r, bt);
  AddArea(o, l, it, il, ib);
  AddArea(o, ir, it, r, ib);
}

void CircleArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t cornerX,
                int32_t cornerY, bool in) {
  const double cx = (cornerX + 1) * w / 2.0, cy = (cornerY + 1) * h / 2.0;
  const double reach = std::hypot(cornerX ? w : w / 2.0, cornerY ? h : h / 2.0) + 1;
  const double r0 = (in ? 1 - Ease(a) : Ease(a)) * reach, r1 = (in ? 1 - Ease(b) : Ease(b)) * reach;
  if (r0 == r1) return;
  auto chord = [&](double r) {
    // Captures by value because the returned function outlives this call and its parameter r; the
    // chords of EllipseArea do so for the same reason.
    return [=](double yc) {
      return std::abs(yc - cy) < r ? std::sqrt(r * r - (yc - cy) * (yc - cy)) : 0.0;
    };
  };
  AddChordChange(o, h, cx, cy, chord(r0), chord(r1));
}

void EllipseArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool in) {
  auto chord = [&](double p) {
    const double g = (in ? 1 - Ease(p) : Ease(p)) * 1.4143;
    const double ax = g * w / 2, by = g * h / 2, cy = h / 2.0;
    return [=](double yc) {
      const double dy = yc - cy;
      return std::abs(dy) < by ? ax * std::sqrt(1 - (dy / by) * (dy / by)) : 0.0;
    };
  };
  if (Ease(a) != Ease(b)) AddChordChange(o, h, w / 2.0, h / 2.0, chord(a), chord(b));
}

void DiamondArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool in) {
  auto chord = [&](double p) {
    const double g = in ? 1 - Ease(p) : Ease(p), hw = w / 2.0, hh = h / 2.0;
    // Negative beyond the tips, as in Diamond; AddChordChange raises such widths to 0.
    return [=](double yc) { return hw * (2 * g - std::abs(yc - hh) / hh); };
  };
  if (Ease(a) != Ease(b)) AddChordChange(o, h, w / 2.0, h / 2.0, chord(a), chord(b));
}

void CrossArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool in) {
  const double g0 = in ? 1 - Ease(a) : Ease(a), g1 = in ? 1 - Ease(b) : Ease(b);
  // The two bars are handled separately: first the upright one's left and right edges, then the
  // horizontal one's top and bottom. Swapping inside and outside moves the same edges, so in
  // matters only through g.
  AddIntervalChange(o, false, w / 2.0 - g0 * w / 2, w / 2.0 + g0 * w / 2, w / 2.0 - g1 * w / 2,
                    w / 2.0 + g1 * w / 2, w, h);
  AddIntervalChange(o, true, h / 2.0 - g0 * h / 2, h / 2.0 + g0 * h / 2, h / 2.0 - g1 * h / 2,
                    h / 2.0 + g1 * h / 2, w, h);
}

void DiagonalCrossArea(int32_t w, int32_t h, double a, double b, TAreas& o) {
  const double band0 = Ease(a) * h * 0.505, band1 = Ease(b) * h * 0.505, k = double(w) / h;
  if (band0 == band1) return;
  const double narrow = std::min(band0, band1), wide = std::max(band0, band1);
  AddBands(o, h, [&](double top, double bottom, TAreas& areas) {
    // Each arm's two edges move out along the row; dy runs over the band,
    // the other arm's over its mirror.
    const double low = top - h / 2.0, high = bottom - h / 2.0;
    for (const auto& [dyLow, dyHigh] : {std::pair{low, high}, std::pair{-high, -low}}) {
      // An edge moves between narrow and wide and also slants across the band, so its range pairs
      // the lowest dy with one extreme and the highest with the other. With w = 800, k = 4/3, dy 0
      // to 16, narrow 30 and wide 40, the left edge stays between about 347 and 381.
      AddArea(areas, w / 2.0 + (dyLow - wide) * k, top, w / 2.0 + (dyHigh - narrow) * k, bottom);
      AddArea(areas, w / 2.0 + (dyLow + narrow) * k, top, w / 2.0 + (dyHigh + wide) * k, bottom);
    }
  });
}

void StarArea(int32_t w, int32_t h, double a, double b, TAreas& o) {
  if (Ease(a) == Ease(b)) return;
  double xs[10], ys[10];
  StarCorners(w, h, a, xs, ys);
  // The star turns as it grows, so one outline needn't contain the other; both are added whole.
  // This has to happen before the next call overwrites the corner arrays.
  AddPolygonArea(o, h, xs, ys, 10);
  StarCorners(w, h, b, xs, ys);
  AddPolygonArea(o, h, xs, ys, 10);
}

void TurningSquareArea(int32_t w, int32_t h, double a, double b, TAreas& o) {
  if (Ease(a) == Ease(b)) return;
  double xs[4], ys[4];
  SquareCorners(w, h, a, xs, ys);
  AddPolygonArea(o, h, xs, ys, 4);
  SquareCorners(w, h, b, xs, ys);
  AddPolygonArea(o, h, xs, ys, 4);
}

void ShapeGridArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t) {
  // Cell size, Linear progress and GridTiming are the ones ShapeGrid draws with, so each cell's
  // timing at a and b matches its picture.
  const int32_t cell = std::max(4, h / 6);
  AddCells(o, w, h, cell, cell, Linear(a), Linear(b), GridTiming);
}

}  // namespace fx
