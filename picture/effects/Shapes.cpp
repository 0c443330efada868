// Effects where a shape grows or shrinks: boxes, irises, diamonds, crosses,
// stars and grids of small shapes.

#include "EffectKit.h"
#include "Kernels.h"

namespace fx {

namespace {

// The row y of the rectangle [x0, x1) x [y0, y1); inverted, the row outside it.
void AddRect(TRowSpans& spans, int32_t y, double w, double x0, double x1, double y0, double y1,
             bool invert) {
  const int32_t cover = RowCover(y, y0, y1);
  if (!invert) return spans.Add(x0, x1, cover);
  spans.Add(0, x0);
  spans.Add(x0, x1, 256 - cover);
  spans.Add(x1, w);
}

// The row's part inside [cx - half, cx + half) (or outside it when inverted).
void AddChord(TRowSpans& spans, double w, double cx, double half, bool invert) {
  if (!invert) return spans.Add(cx - half, cx + half);
  if (half <= 0) return spans.Add(0, w);
  spans.Add(0, cx - half);
  spans.Add(cx + half, w);
}

}  // namespace

void Box(TIn s, TIn t, int32_t p, TOut o, int32_t cornerX, int32_t cornerY, bool in) {
  const double w = s.Width(), h = s.Height();
  const double g = in ? 1 - Ease(p) : Ease(p);
  // The box's anchor: the centre, or a corner it grows from.
  const double x0 = cornerX < 0 ? 0 : cornerX > 0 ? w - g * w : (w - g * w) / 2;
  const double y0 = cornerY < 0 ? 0 : cornerY > 0 ? h - g * h : (h - g * h) / 2;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    AddRect(spans, y, w, x0, x0 + g * w, y0, y0 + g * h, in);
  });
}

void Circle(TIn s, TIn t, int32_t p, TOut o, int32_t cornerX, int32_t cornerY, bool in) {
  const double w = s.Width(), h = s.Height();
  const double cx = (cornerX + 1) * w / 2, cy = (cornerY + 1) * h / 2;
  const double reach = std::hypot(cornerX ? w : w / 2, cornerY ? h : h / 2) + 1;
  const double r = (in ? 1 - Ease(p) : Ease(p)) * reach;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    const double dy = y + 0.5 - cy;
    AddChord(spans, w, cx, std::abs(dy) < r ? std::sqrt(r * r - dy * dy) : 0, in);
  });
}

void Ellipse(TIn s, TIn t, int32_t p, TOut o, bool in) {
  const double w = s.Width(), h = s.Height();
  // Semi-axes in the picture's proportions; at full size the corners lie inside.
  const double g = (in ? 1 - Ease(p) : Ease(p)) * 1.4143;
  const double a = g * w / 2, b = g * h / 2;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    const double dy = y + 0.5 - h / 2;
    const double half = std::abs(dy) < b ? a * std::sqrt(1 - (dy / b) * (dy / b)) : 0;
    AddChord(spans, w, w / 2, half, in);
  });
}

void Diamond(TIn s, TIn t, int32_t p, TOut o, bool in) {
  const double w = s.Width(), h = s.Height();
  const double g = in ? 1 - Ease(p) : Ease(p);
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    const double dy = std::abs(y + 0.5 - h / 2) / (h / 2);
    AddChord(spans, w, w / 2, std::max(0.0, w / 2 * (2 * g - dy)), in);
  });
}

void Cross(TIn s, TIn t, int32_t p, TOut o, bool in) {
  const double w = s.Width(), h = s.Height();
  const double g = in ? 1 - Ease(p) : Ease(p);
  const double hw = g * w / 2, hh = g * h / 2;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    // Rows crossed by the horizontal bar are (partly) covered end to end.
    const int32_t bar = RowCover(y, h / 2 - hh, h / 2 + hh);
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

void DiagonalCross(TIn s, TIn t, int32_t p, TOut o) {
  const double w = s.Width(), h = s.Height();
  const double band = Ease(p) * h * 0.505, k = w / h;
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) {
    const double dy = y + 0.5 - h / 2;
    spans.Add(w / 2 + (dy - band) * k, w / 2 + (dy + band) * k);
    spans.Add(w / 2 + (-dy - band) * k, w / 2 + (-dy + band) * k);
    spans.Normalize();
  });
}

void Star(TIn s, TIn t, int32_t p, TOut o) {
  const double w = s.Width(), h = s.Height(), f = Ease(p);
  // At full size the star's inner pentagon holds the whole picture.
  const double inner = f * (std::hypot(w, h) / 2 + 1) / std::cos(Pi / 5), outer = inner * 2.4;
  double xs[10], ys[10];
  for (int32_t i = 0; i < 10; ++i) {
    const double a = -Pi / 2 + i * Pi / 5 + (1 - f) * 0.8, r = i % 2 ? inner : outer;
    xs[i] = w / 2 + r * std::cos(a);
    ys[i] = h / 2 + r * std::sin(a);
  }
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) { AddPolygon(spans, xs, ys, 10, y + 0.5); });
}

void TurningSquare(TIn s, TIn t, int32_t p, TOut o) {
  const double w = s.Width(), h = s.Height(), f = Ease(p);
  const double half = f * (std::hypot(w, h) / 2 + 1), turn = (1 - f) * Pi / 2;
  double xs[4], ys[4];
  for (int32_t i = 0; i < 4; ++i) {
    const double a = turn + Pi / 4 + i * Pi / 2;
    xs[i] = w / 2 + half * std::sqrt(2.0) * std::cos(a);
    ys[i] = h / 2 + half * std::sqrt(2.0) * std::sin(a);
  }
  RenderSpans(s, t, o, [&](int32_t y, TRowSpans& spans) { AddPolygon(spans, xs, ys, 4, y + 0.5); });
}

void ShapeGrid(TIn s, TIn t, int32_t p, TOut o, int32_t mode) {
  const double f = Linear(p);
  const int32_t cell = std::max(4, s.Height() / 6);
  RenderCells(s, t, o, cell, cell, mode == 0 ? cmCircle : cmDiamond,
              [&](int32_t c, int32_t r, int32_t cols, int32_t rows) {
                // A wave across the grid from the top-left corner.
                const double d = double(c + r) / std::max(1, cols + rows - 2);
                return (f - 0.5 * d) / 0.5;
              });
}

}  // namespace fx
