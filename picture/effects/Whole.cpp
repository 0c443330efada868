// Effects that work on the whole picture: fades, pixelation, zooms and
// stretches.

#include <vector>

#include "EffectKit.h"
#include "Kernels.h"

namespace fx {

namespace {

TRect Whole(TIn b) { return {0, 0, b.Width(), b.Height()}; }

// Blocks of size block, each the colour of its centre pixel, blended from a
// towards b by alpha (0..256).
void PixelateInto(TIn a, TIn b, int32_t alpha, int32_t block, TOut o) {
  const int32_t w = a.Width(), h = a.Height();
  if (block <= 1) {
    for (int32_t y = o.Top(); y < o.Bottom(); ++y)
      BlendRow(a.Scanline(y), b.Scanline(y), o.Scanline(y), w, alpha);
    return;
  }
  // The grid is centred so the picture's middle stays in the middle.
  const int32_t ox = (w % block) / 2 - block, oy = (h % block) / 2 - block;
  for (int32_t y0 = oy; y0 < h; y0 += block) {
    // The block's colour comes from the whole block; its rows are drawn only
    // as far as they lie in the band.
    const int32_t blockTop = std::max(0, y0), blockBottom = std::min(h, y0 + block);
    const int32_t top = std::max(o.Top(), y0), bottom = std::min(o.Bottom(), y0 + block);
    if (blockBottom <= blockTop || bottom <= top) continue;
    const int32_t ys = std::clamp(y0 + block / 2, blockTop, blockBottom - 1);
    const uint32_t* ra = a.Scanline(ys);
    const uint32_t* rb = b.Scanline(ys);
    uint32_t* first = o.Scanline(top);
    for (int32_t x0 = ox; x0 < w; x0 += block) {
      const int32_t left = std::max(0, x0), right = std::min(w, x0 + block);
      if (right <= left) continue;
      const int32_t xs = std::clamp(x0 + block / 2, left, right - 1);
      std::fill(first + left, first + right, BlendPixel(ra[xs], rb[xs], alpha));
    }
    for (int32_t y = top + 1; y < bottom; ++y) CopyRow(first, o.Scanline(y), w);
  }
}

// Where the stretched picture lies on one axis at eased progress g: 0 keeps
// the full size, 1 grows from the left (top), -1 from the right (bottom), 2
// from the middle. The kernel and its changed area share it.
void StretchPlace(int32_t dir, double g, double size, double& from, double& extent) {
  extent = dir == 0 ? size : g * size;
  from = dir == 0 || dir == 1 ? 0 : dir == -1 ? size - extent : (size - extent) / 2;
}

// over scaled into (left, top, width, height), with under around it. Under
// is drawn only where over leaves it showing: at 4K a copy beneath would
// cost as much as the scaled picture itself.
void ScaledOver(TIn under, TIn over, double left, double top, double width, double height,
                TOut o) {
  const int32_t w = under.Width(), h = under.Height();
  const TRect target = StretchedPixels(left, top, width, height);
  const int32_t x0 = std::clamp(target.Left, 0, w), x1 = std::clamp(target.Right, x0, w);
  const int32_t y0 = std::clamp(target.Top, 0, h), y1 = std::clamp(target.Bottom, y0, h);
  if (x0 == x1 || y0 == y1 || over.Empty()) return CopyMoved(under, Whole(under), 0, 0, o);
  CopyMoved(under, {0, 0, w, y0}, 0, 0, o);
  CopyMoved(under, {0, y1, w, h}, 0, 0, o);
  CopyMoved(under, {0, y0, x0, y1}, 0, 0, o);
  CopyMoved(under, {x1, y0, w, y1}, 0, 0, o);
  StretchInto(over, left, top, width, height, Whole(under), o);
}

}  // namespace

void CrossFade(TIn s, TIn t, double p, TOut o) {
  // The band's rows lie one after another: one long row.
  const int32_t w = s.Width(), y = o.Top();
  BlendRow(s.Scanline(y), t.Scanline(y), o.Scanline(y), w * (o.Bottom() - y), ToAlpha(Linear(p)));
}

void FadeThrough(TIn s, TIn t, double p, TOut o, uint32_t pixel) {
  const int32_t w = s.Width();
  const std::vector<uint32_t> plain(size_t(std::max(w, 0)), pixel);
  const bool first = p < 0.5;
  // Down to the plain colour in the first half, up to the target in the second.
  const int32_t alpha = first ? ToAlpha(p * 2) : ToAlpha((1 - p) * 2);
  for (int32_t y = o.Top(); y < o.Bottom(); ++y)
    BlendRow(first ? s.Scanline(y) : t.Scanline(y), plain.data(), o.Scanline(y), w, alpha);
}

void Pixelate(TIn s, TIn t, double p, TOut o, bool fade) {
  const double f = Linear(p);
  const int32_t largest = std::max(2, s.Height() / 14);
  if (fade) {
    // Blocks swell and shrink while the pictures blend underneath.
    const int32_t block = 1 + int32_t(std::lround((largest - 1) * std::sin(Pi * f)));
    return PixelateInto(s, t, ToAlpha(f), block, o);
  }
  // The start dissolves into blocks, the target comes back out of them.
  const double g = f < 0.5 ? f * 2 : (1 - f) * 2;
  const int32_t block = 1 + int32_t(std::lround((largest - 1) * g * g));
  PixelateInto(s, t, f < 0.5 ? 0 : 256, block, o);
}

void Zoom(TIn s, TIn t, double p, TOut o, int32_t cornerX, int32_t cornerY, bool in) {
  const double w = s.Width(), h = s.Height();
  const double g = in ? Ease(p) : 1 - Ease(p);
  const double left = (cornerX + 1) / 2.0 * (w - g * w), top = (cornerY + 1) / 2.0 * (h - g * h);
  // Zooming in, the target grows over the start; zooming out, the start
  // shrinks away from over the target.
  ScaledOver(in ? s : t, in ? t : s, left, top, g * w, g * h, o);
}

void Stretch(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy) {
  const double g = Ease(p);
  double left, width, top, height;
  StretchPlace(dx, g, s.Width(), left, width);
  StretchPlace(dy, g, s.Height(), top, height);
  ScaledOver(s, t, left, top, width, height, o);
}

void Squeeze(TIn s, TIn t, double p, TOut o, bool horizontal) {
  const double w = s.Width(), h = s.Height(), g = Ease(p);
  // The target stretches in from one side while the start is squeezed away.
  if (horizontal) {
    const int32_t edge = int32_t(std::lround(g * w));
    StretchInto(t, 0, 0, edge, h, {0, 0, edge, s.Height()}, o);
    StretchInto(s, edge, 0, w - edge, h, {edge, 0, s.Width(), s.Height()}, o);
  } else {
    const int32_t edge = int32_t(std::lround(g * h));
    StretchInto(t, 0, 0, w, edge, {0, 0, s.Width(), edge}, o);
    StretchInto(s, 0, edge, w, h - edge, {0, edge, s.Width(), s.Height()}, o);
  }
}

// ---- Changed areas: a picture drawn anew at another size changes where it
// was and where it is ----

void ZoomArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t cornerX, int32_t cornerY,
              bool in) {
  if (Ease(a) == Ease(b)) return;
  for (const double p : {a, b}) {
    const double g = in ? Ease(p) : 1 - Ease(p);
    const double left = (cornerX + 1) / 2.0 * (w - g * w), top = (cornerY + 1) / 2.0 * (h - g * h);
    AddArea(o, left, top, left + g * w, top + g * h);
  }
}

void StretchArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy) {
  if (Ease(a) == Ease(b)) return;
  for (const double p : {a, b}) {
    const double g = Ease(p);
    double left, width, top, height;
    StretchPlace(dx, g, w, left, width);
    StretchPlace(dy, g, h, top, height);
    AddArea(o, left, top, left + width, top + height);
  }
}

}  // namespace fx
