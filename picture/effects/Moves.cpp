// Effects that move whole pictures or pieces of them: covers, reveals,
// pushes, doors and combs.

#include "EffectKit.h"
#include "Kernels.h"

namespace fx {

namespace {

// Edges are left, top, right, bottom. Right and bottom are exclusive, so pieces that share an edge
// value meet without overlapping.
TRect Whole(TIn b) { return {0, 0, b.Width(), b.Height()}; }

// Offsets of a picture that travels its own size along (dx, dy) by fraction f.
int32_t Travel(double f, int32_t size, int32_t dir) { return int32_t(std::lround(f * size)) * dir; }

}  // namespace

void Cover(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy) {
  const double f = Ease(p);
  CopyMoved(s, Whole(s), 0, 0, o);
  CopyMoved(t, Whole(t), Travel(1 - f, s.Width(), -dx), Travel(1 - f, s.Height(), -dy), o);
}

void Reveal(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy) {
  const double f = Ease(p);
  CopyMoved(t, Whole(t), 0, 0, o);
  CopyMoved(s, Whole(s), Travel(f, s.Width(), dx), Travel(f, s.Height(), dy), o);
}

void Push(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy) {
  const double f = Ease(p);
  const int32_t w = s.Width(), h = s.Height();
  const int32_t ox = Travel(f, w, dx), oy = Travel(f, h, dy);
  // A diagonal push leaves two strips uncovered by either picture; the
  // target fills them as if it were a larger sheet.
  if (dx != 0 && dy != 0) CopyMoved(t, Whole(t), 0, 0, o);
  CopyMoved(s, Whole(s), ox, oy, o);
  // Derived from the already rounded ox and oy, so the pictures meet exactly. With w = 1001, f =
  // 0.5 and dx = 1, ox is 501 and the target starts at -500, ending where the start picture
  // begins.
  CopyMoved(t, Whole(t), ox - dx * w, oy - dy * h, o);
}

void SlidingDoors(TIn s, TIn t, double p, TOut o, bool vertical, bool open) {
  const double f = Ease(p);
  const int32_t w = s.Width(), h = s.Height();
  // For an odd size the second half is one pixel larger: 1081 splits into 540 and 541.
  const int32_t size = vertical ? h : w, half = size / 2;
  const TRect first = vertical ? TRect{0, 0, w, half} : TRect{0, 0, half, h};
  const TRect second = vertical ? TRect{0, half, w, h} : TRect{half, 0, w, h};
  // The doors are the start picture moving apart, or the target closing in.
  const TBitmap32& doors = open ? s : t;
  CopyMoved(open ? t : s, Whole(s), 0, 0, o);
  // Both doors travel the larger half's length, so the larger one also leaves the picture
  // completely; with 1081 rows that is 541.
  const int32_t d = int32_t(std::lround((open ? f : 1 - f) * (size - half)));
  CopyMoved(doors, first, vertical ? 0 : -d, vertical ? -d : 0, o);
  CopyMoved(doors, second, vertical ? 0 : d, vertical ? d : 0, o);
}

void Quarters(TIn s, TIn t, double p, TOut o, bool out) {
  const double f = Ease(p);
  const int32_t w = s.Width(), h = s.Height(), hw = w / 2, hh = h / 2;
  const TBitmap32& pieces = out ? s : t;
  CopyMoved(out ? t : s, Whole(s), 0, 0, o);
  const double g = out ? f : 1 - f;
  // Each axis has its own distance, again the larger half, so the pieces reach the corners
  // together whatever the picture's proportions.
  const int32_t dx = int32_t(std::lround(g * (w - hw))), dy = int32_t(std::lround(g * (h - hh)));
  CopyMoved(pieces, {0, 0, hw, hh}, -dx, -dy, o);
  CopyMoved(pieces, {hw, 0, w, hh}, dx, -dy, o);
  CopyMoved(pieces, {0, hh, hw, h}, -dx, dy, o);
  CopyMoved(pieces, {hw, hh, w, h}, dx, dy, o);
}

void Comb(TIn s, TIn t, double p, TOut o, bool rows) {
  const double f = Ease(p);
  const int32_t w = s.Width(), h = s.Height();
  CopyMoved(s, Whole(s), 0, 0, o);
  // Teeth of the target slide in from both sides at once, alternately.
  const int32_t tooth = std::max(4, (rows ? h : w) / 16);
  // The distance still to go, shared by all teeth: a full picture length at the start, 0 at the
  // end.
  const int32_t size = rows ? w : h, d = int32_t(std::lround((1 - f) * size));
  for (int32_t i = 0; i * tooth < (rows ? h : w); ++i) {
    // The last tooth is cut off at the picture's edge. A height of 1080 gives teeth of 67 rows, so
    // 16 of them cover 1072 and a seventeenth takes the last 8.
    const int32_t a = i * tooth, b = std::min((i + 1) * tooth, rows ? h : w);
    const int32_t shift = i % 2 ? d : -d;
    if (rows)
      CopyMoved(t, {0, a, w, b}, shift, 0, o);
    else
      CopyMoved(t, {a, 0, b, h}, 0, shift, o);
  }
}

// ---- Changed areas: a moving piece changes where it was and where it is ----

void CoverArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy) {
  // Uses the same Travel calls as Cover, so the rounded positions match what is drawn. The picture
  // at rest needs no area of its own: it shows up only where the moving one was.
  const double f0 = Ease(a), f1 = Ease(b);
  AddMoved(o, {0, 0, w, h}, Travel(1 - f0, w, -dx), Travel(1 - f0, h, -dy), Travel(1 - f1, w, -dx),
           Travel(1 - f1, h, -dy));
}

void RevealArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy) {
  const double f0 = Ease(a), f1 = Ease(b);
  AddMoved(o, {0, 0, w, h}, Travel(f0, w, dx), Travel(f0, h, dy), Travel(f1, w, dx),
           Travel(f1, h, dy));
}

void PushArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy) {
  const double f0 = Ease(a), f1 = Ease(b);
  // Compares rounded offsets, not fractions: with w = 1000, fractions 0.5001 and 0.5004 both give
  // 500 and nothing is added. Both axes are checked because on a diagonal one can step while the
  // other stands still.
  if (Travel(f0, w, dx) != Travel(f1, w, dx) || Travel(f0, h, dy) != Travel(f1, h, dy))
    AddWhole(o, w, h);
}

void SlidingDoorsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool vertical,
                      bool open) {
  const int32_t size = vertical ? h : w, half = size / 2;
  const TRect first = vertical ? TRect{0, 0, w, half} : TRect{0, 0, half, h};
  const TRect second = vertical ? TRect{0, half, w, h} : TRect{half, 0, w, h};
  // Must stay the same formula as d in SlidingDoors, including the larger half as the distance.
  auto apart = [&](double p) {
    return int32_t(std::lround((open ? Ease(p) : 1 - Ease(p)) * (size - half)));
  };
  const int32_t d0 = apart(a), d1 = apart(b);
  if (vertical) {
    AddMoved(o, first, 0, -d0, 0, -d1);
    AddMoved(o, second, 0, d0, 0, d1);
  } else {
    AddMoved(o, first, -d0, 0, -d1, 0);
    AddMoved(o, second, d0, 0, d1, 0);
  }
}

void QuartersArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool out) {
  const int32_t hw = w / 2, hh = h / 2;
  // Gives the distance that Quarters uses on one axis; the signs below send each piece towards its
  // own corner, as there.
  auto shift = [&](double p, int32_t size, int32_t half) {
    return int32_t(std::lround((out ? Ease(p) : 1 - Ease(p)) * (size - half)));
  };
  const int32_t x0 = shift(a, w, hw), y0 = shift(a, h, hh), x1 = shift(b, w, hw),
                y1 = shift(b, h, hh);
  AddMoved(o, {0, 0, hw, hh}, -x0, -y0, -x1, -y1);
  AddMoved(o, {hw, 0, w, hh}, x0, -y0, x1, -y1);
  AddMoved(o, {0, hh, hw, h}, -x0, y0, -x1, y1);
  AddMoved(o, {hw, hh, w, h}, x0, y0, x1, y1);
}

void CombArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool rows) {
  const int32_t size = rows ? w : h;
  // All teeth share one distance, so a single comparison decides for the whole comb.
  if (std::lround((1 - Ease(a)) * size) != std::lround((1 - Ease(b)) * size)) AddWhole(o, w, h);
}

}  // namespace fx
