/*
 * Turns a description of which parts of a frame show the target picture into pixels, and works out
 * which parts change between two progress values. A row generator such as the angular sectors or
 * the polygon fills a span list, and ComposeRow walks that list from left to right, copying the
 * start row in the gaps and blending inside the spans. Threshold effects take another path: a byte
 * map is built once per builder and size, kept in a locked process-wide cache, and compared with
 * the progress pixel by pixel. The area functions mirror the drawing ones and must stay at least
 * as wide as what those draw. SSE2 loops handle pixels in groups, and scalar loops finish the rest
 * of each row.
 */
#include "EffectKit.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fx {

// Sorts by left end, then joins neighbours in place. Only flat spans of equal opacity are joined,
// so [0, 5) and [5.0005, 9) at 256 become [0, 9), while overlapping spans of different opacity
// both stay and ComposeRow gives the shared pixels to the earlier one.
void TRowSpans::Normalize() {
  if (!std::is_sorted(S.begin(), S.begin() + N,
                      [](const TSpan& l, const TSpan& r) { return l.A < r.A; }))
    std::sort(S.begin(), S.begin() + N, [](const TSpan& l, const TSpan& r) { return l.A < r.A; });
  int32_t kept = 0;
  for (int32_t i = 0; i < N; ++i) {
    // Pieces computed from different angles meet with rounding noise; closing
    // the tiny gap keeps a full cover from leaving a seam.
    if (kept > 0 && S[kept - 1].Flat() && S[i].Flat() && S[kept - 1].Alpha == S[i].Alpha &&
        S[i].A <= S[kept - 1].B + 1e-3f) {
      // The later span may end inside the earlier one, so the greater end is kept.
      S[kept - 1].B = std::max(S[kept - 1].B, S[i].B);
    } else {
      // kept never exceeds i, so this write cannot overwrite a span that is still to be read.
      S[kept++] = S[i];
    }
  }
  N = kept;
}

namespace {

#if defined(__SSE2__)
// Four pixels of s blended towards t; alo and ahi hold the opacities of
// pixels 0-1 and 2-3, once per channel. s * (256 - a) + t * a stays below
// 65536 in 16-bit lanes.
inline void Mix4(const uint32_t* s, const uint32_t* t, uint32_t* o, __m128i alo, __m128i ahi) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
  const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  // For channel values 100 and 200 at opacity 64 this gives (100 * 192 + 200 * 64) >> 8 = 125. The
  // top byte is mixed like the colours, so two opaque pixels stay opaque: 255 * 256 >> 8 is 255.
  const __m128i lo = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), _mm_sub_epi16(full, alo)),
                    _mm_mullo_epi16(_mm_unpacklo_epi8(tv, zero), alo)),
      8);
  const __m128i hi = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), _mm_sub_epi16(full, ahi)),
                    _mm_mullo_epi16(_mm_unpackhi_epi8(tv, zero), ahi)),
      8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(lo, hi));
}
#endif

}  // namespace

void BlendRow(const uint32_t* s, const uint32_t* t, uint32_t* o, int32_t n, int32_t alpha) {
  // Both ends become plain copies, which also keeps opacities outside 0..256 away from the lane
  // arithmetic below.
  if (alpha <= 0) return CopyRow(s, o, n);
  if (alpha >= 256) return CopyRow(t, o, n);
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi16(int16_t(alpha));
  for (; i + 4 <= n; i += 4) Mix4(s + i, t + i, o + i, a, a);
#endif
  for (; i < n; ++i) o[i] = BlendPixel(s[i], t[i], alpha);
}

void BlendRowRamp(const uint32_t* s, const uint32_t* t, uint32_t* o, int32_t n,
                  const uint16_t* ramp) {
  int32_t i = 0;
#if defined(__SSE2__)
  // Four pixels use 16 ramp entries, hence two loads of eight. The ramp must hold 4 * n values
  // within 0..256; the scalar tail reads just the first of each four.
  for (; i + 4 <= n; i += 4)
    Mix4(s + i, t + i, o + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(ramp + 4 * i)),
         _mm_loadu_si128(reinterpret_cast<const __m128i*>(ramp + 4 * i + 8)));
#endif
  for (; i < n; ++i) o[i] = BlendPixel(s[i], t[i], ramp[4 * i]);
}

void BlendRowLinear(const uint32_t* s, const uint32_t* t, uint32_t* o, int32_t n, int32_t alpha16,
                    int32_t step16) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
  // Each lane holds one pixel's opacity in 16.16 fixed point, so all four advance by four steps at
  // a time. From 128.5 with a step of 0.5 the lanes hold 128.5, 129, 129.5 and 130, used as 128,
  // 129, 129 and 130.
  __m128i acc =
      _mm_set_epi32(alpha16 + 3 * step16, alpha16 + 2 * step16, alpha16 + step16, alpha16);
  const __m128i inc = _mm_set1_epi32(4 * step16);
  for (; i + 4 <= n; i += 4) {
    // Narrowing saturates instead of wrapping, so an opacity that has run far out of range still
    // lands on the correct side of the clamp to 0..256.
    __m128i a = _mm_packs_epi32(_mm_srai_epi32(acc, 16), zero);
    a = _mm_min_epi16(_mm_max_epi16(a, zero), full);
    // Doubling the 16-bit values here and the 32-bit pairs below yields four copies per pixel, one
    // for each channel, as Mix4 expects.
    const __m128i pairs = _mm_unpacklo_epi16(a, a);
    Mix4(s + i, t + i, o + i, _mm_unpacklo_epi32(pairs, pairs), _mm_unpackhi_epi32(pairs, pairs));
    acc = _mm_add_epi32(acc, inc);
  }
#endif
  for (; i < n; ++i)
    o[i] = BlendPixel(s[i], t[i], std::clamp((alpha16 + i * step16) >> 16, 0, 256));
}

// Clamping to 0..256 matters because the blend computes 256 - a, which must not go negative in its
// lanes.
std::vector<uint16_t> RampOf(const std::vector<int32_t>& alphas) {
  std::vector<uint16_t> ramp(alphas.size() * 4);
  for (size_t i = 0; i < alphas.size(); ++i)
    std::fill_n(ramp.begin() + ptrdiff_t(4 * i), 4, uint16_t(std::clamp(alphas[i], 0, 256)));
  return ramp;
}

namespace {

// Opacity of a pixel a fraction of which the span covers.
inline int32_t Cover(float part, int32_t alpha) { return int32_t(part * float(alpha) + 0.5f); }

}  // namespace

// Spans must come in order of their left ends. Each is split into a partly covered first pixel, a
// run of whole pixels and a partly covered last pixel.
void ComposeRow(const uint32_t* s, const uint32_t* t, uint32_t* o, int32_t w,
                const TRowSpans& spans) {
  // Pixels before cur are written. A pixel that a span's end covers only in
  // part waits as pending, so the next span can add its own part (two spans
  // meeting inside a pixel must not leave a seam of the start image).
  int32_t cur = 0, pending = 0;
  bool hasPending = false;
  auto settle = [&](int32_t x, int32_t alpha) {
    // Overlapping spans can add up to more than full cover in one pixel, so the sum is capped
    // before blending.
    o[x] = BlendPixel(s[x], t[x], std::min(alpha, 256));
  };
  const TSpan* span = spans.Data();
  for (int32_t k = 0; k < spans.Count(); ++k) {
    // Clipping to cur means that pixels already written are not written again when spans overlap.
    const float a = std::max(span[k].A, float(cur));
    const float b = std::min(span[k].B, float(w));
    if (!(b > a)) continue;
    // Opacity at x: constant, or along the span's ramp (from its own ends,
    // not the clipped ones).
    const bool flat = span[k].Flat();
    // The clipped span is not empty here, so B is greater than A and the divisor is not zero.
    const double slope =
        flat ? 0
             : double(span[k].AlphaEnd - span[k].Alpha) / (double(span[k].B) - double(span[k].A));
    auto alphaAt = [&](double x) {
      return flat ? span[k].Alpha
                  : std::clamp(int32_t(span[k].Alpha + (x - span[k].A) * slope + 0.5), 0, 256);
    };
    // Neither end is negative after clipping, so truncation equals floor.
    const int32_t ia = int32_t(a), ib = int32_t(b);
    // The waiting pixel is settled only if this span starts beyond it. If the span starts in the
    // same pixel, the earlier part is carried over in before.
    if (hasPending && ia > cur) {
      settle(cur++, pending);
      hasPending = false;
    }
    CopyRow(s + cur, o + cur, ia - cur);
    cur = std::max(cur, ia);
    const int32_t before = hasPending ? pending : 0;
    // The span starts and ends within one pixel, so it only adds to that pixel's share and leaves
    // it waiting, as yet another span may follow there.
    if (ia == ib) {
      pending = before + Cover(b - a, alphaAt((a + b) / 2.0));
      hasPending = true;
      continue;
    }
    int32_t x = ia;
    // If one span ends at 10.25 and the next starts there, both at 256, pixel 10 has 64 waiting
    // and gains 0.75 * 256 = 192. The sum of 256 shows the target with no seam.
    if (a > float(ia) || hasPending) {
      settle(ia, before + Cover(float(ia + 1) - a, alphaAt(ia + 0.5)));
      hasPending = false;
      x = ia + 1;
    }
    // Whole pixels go to the row blenders. A ramp is sampled at the first pixel's centre, and the
    // added 32768 is half a unit in 16.16, so the later shift rounds to nearest.
    if (flat)
      BlendRow(s + x, t + x, o + x, ib - x, span[k].Alpha);
    else
      BlendRowLinear(s + x, t + x, o + x, ib - x,
                     int32_t((span[k].Alpha + (x + 0.5 - span[k].A) * slope) * 65536 + 32768),
                     int32_t(slope * 65536));
    cur = ib;
    // With b clipped to w, a fractional end implies ib < w, so the waiting pixel lies inside the
    // row.
    if (b > float(ib)) {
      pending = Cover(b - float(ib), alphaAt(ib + 0.5));
      hasPending = true;
    }
  }
  if (hasPending) settle(cur++, pending);
  CopyRow(s + cur, o + cur, w - cur);
}

void MatchSize(const TBitmap32& start, TBitmap32& out) {
  if (out.Width() != start.Width() || out.Height() != start.Height())
    out.SetSize(start.Width(), start.Height());
}

namespace {

// Even multiplied by the 1e-6 that AddRow substitutes for a zero dy, this still reaches a million
// pixels from the centre.
constexpr double Big = 1e12;

// cot(u) for u in [0, pi], with the ends as far-away stand-ins for infinity.
double Cot(double u) {
  if (u <= 1e-12) return Big;
  if (u >= Pi - 1e-12) return -Big;
  return std::cos(u) / std::sin(u);
}

}  // namespace

// Cuts the sector at multiples of pi, because the cotangent falls steadily within each half turn
// and so one piece is one interval per row. From pi/2 to 3 pi/2 there are two pieces: the lower
// with cotangents 0 and -Big, the upper with Big and 0. Both cover the left half of their rows. A
// negative alpha1 means the same opacity throughout.
void TSectors::Add(double a0, double a1, int32_t alpha0, int32_t alpha1) {
  if (alpha1 < 0) alpha1 = alpha0;
  if (!(a1 > a0) || (alpha0 <= 0 && alpha1 <= 0)) return;
  auto alphaAt = [&](double a) {
    return int32_t(std::lround(alpha0 + (alpha1 - alpha0) * (a - a0) / (a1 - a0)));
  };
  // Along a row below the centre the angle runs through (0, pi) as x falls;
  // above it through (pi, 2 pi) as x rises.
  const int32_t first = int32_t(std::floor(a0 / Pi)), last = int32_t(std::ceil(a1 / Pi));
  for (int32_t k = first; k < last; ++k) {
    const double lo = std::max(a0, k * Pi), hi = std::min(a1, (k + 1) * Pi);
    if (!(hi > lo)) continue;
    // The double modulo keeps the parity right for negative k: -1 gives 1, an upper half.
    // Opacities are taken at the cut angles, so both sides of a cut meet at the same value.
    Pieces.push_back(
        {(k % 2 + 2) % 2 == 0, Cot(lo - k * Pi), Cot(hi - k * Pi), alphaAt(lo), alphaAt(hi)});
  }
}

void TSectors::AddRow(TRowSpans& spans, double cx, double dy) const {
  // At exactly zero every ray would meet the row at cx and the intervals would be empty, so the
  // row is treated as lying just below the centre.
  if (dy == 0) dy = 1e-6;
  for (const TPiece& piece : Pieces) {
    if (piece.Lower != (dy > 0)) continue;
    // Below the centre x falls as the angle grows, above it rises.
    if (piece.Lower)
      spans.AddRamp(cx + dy * piece.Cot1, cx + dy * piece.Cot0, piece.Alpha1, piece.Alpha0);
    else
      spans.AddRamp(cx + dy * piece.Cot0, cx + dy * piece.Cot1, piece.Alpha0, piece.Alpha1);
  }
  // Pieces are stored in the order of their angles, which need not be their order along the row.
  spans.Normalize();
}

// Collects where the edges cross the line yc, sorts the crossings and fills between each pair. For
// the triangle (0, 0), (10, 0), (5, 10) at yc = 5 the crossings are 7.5 and 2.5, giving the span
// [2.5, 7.5). The buffer holds 64 crossings per row.
void AddPolygon(TRowSpans& spans, const double* xs, const double* ys, int32_t count, double yc) {
  std::array<double, 64> cross;
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < 64; ++i) {
    const int32_t j = (i + 1) % count;
    const double y0 = ys[i], y1 = ys[j];
    // A corner exactly on the line counts as above it, so an outline passing through the corner is
    // counted once. Horizontal edges are skipped too, which keeps y1 - y0 from being zero below.
    if ((y0 <= yc) == (y1 <= yc)) continue;
    cross[n++] = xs[i] + (yc - y0) * (xs[j] - xs[i]) / (y1 - y0);
  }
  std::sort(cross.begin(), cross.begin() + n);
  for (int32_t i = 0; i + 1 < n; i += 2) spans.Add(cross[i], cross[i + 1]);
}

namespace {
// Atomic, so the count can be read without taking the cache's lock.
std::atomic<int64_t> MapsBuilt{0};
}  // namespace

int64_t ThresholdMapsBuilt() { return MapsBuilt.load(); }

// The returned reference stays valid, since entries are neither removed nor replaced and each map
// has its own allocation. The builder runs with the lock held: other callers wait meanwhile, and a
// builder must not call CachedMap itself, as the mutex is not recursive.
const TThresholdMap& CachedMap(TMapBuilder builder, int32_t w, int32_t h) {
  using TKey = std::tuple<TMapBuilder, int32_t, int32_t>;
  // Never destroyed: a map built ahead on a thread nobody waits for may
  // still be in the making while the program ends.
  static auto* lock = new std::mutex;
  static auto* cache = new std::map<TKey, std::unique_ptr<TThresholdMap>>;
  std::lock_guard<std::mutex> guard(*lock);
  auto& slot = (*cache)[TKey(builder, w, h)];
  // The slot is filled only after the map is complete, so if a builder throws, the slot stays null
  // and the next call builds again.
  if (!slot) {
    auto map = std::make_unique<TThresholdMap>();
    map->W = w;
    map->H = h;
    map->Values.assign(size_t(w) * size_t(h), 0);
    // The builder finds W and H set and Values zeroed at full size; the tile bounds are derived
    // from what it leaves there.
    builder(*map);
    // Rounded up so that a partial tile at the edge counts: a width of 100 gives 4 tiles, the last
    // 4 pixels wide.
    const int32_t tilesX = (w + MapTile - 1) / MapTile, tilesY = (h + MapTile - 1) / MapTile;
    map->TileLow.assign(size_t(tilesX) * size_t(tilesY), 255);
    map->TileHigh.assign(size_t(tilesX) * size_t(tilesY), 0);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = map->Values.data() + size_t(y) * size_t(w);
      const size_t tileRow = size_t(y / MapTile) * size_t(tilesX);
      for (int32_t x = 0; x < w; ++x) {
        const size_t tile = tileRow + size_t(x / MapTile);
        map->TileLow[tile] = std::min(map->TileLow[tile], row[x]);
        map->TileHigh[tile] = std::max(map->TileHigh[tile], row[x]);
      }
    }
    slot = std::move(map);
    ++MapsBuilt;
  }
  return *slot;
}

// Values must already hold at least as many entries as order. For the orders 10, 10, 20, 30 the
// levels are 0, 0, 128 and 192; equal orders share a level and appear together.
void EqualizeInto(const std::vector<uint16_t>& order, TThresholdMap& map) {
  std::vector<uint32_t> histogram(65536, 0);
  for (uint16_t v : order) ++histogram[v];
  std::vector<uint8_t> level(65536, 0);
  const double total = double(order.size());
  uint64_t below = 0;
  for (size_t v = 0; v < histogram.size(); ++v) {
    // The level of a value is the share of pixels ordered before it.
    level[v] = uint8_t(std::min(255.0, std::floor(double(below) / total * 256)));
    below += histogram[v];
  }
  for (size_t i = 0; i < order.size(); ++i) map.Values[i] = level[order[i]];
}

void RenderThreshold(const TBitmap32& start, const TBitmap32& target, double progress,
                     const TThresholdMap& map, const TFrameBand& out) {
  // The band's rows lie one after another: one long row of count pixels.
  const int32_t top = out.Top();
  const size_t count = size_t(start.Width()) * size_t(out.Bottom() - top);
  // A progress of 0.5 gives 128. The limits 0 and 256 return early as plain copies, which leaves
  // 1..255 and lets the limit fit the byte compare below.
  const int32_t limit = int32_t(std::clamp(std::floor(progress * 256), 0.0, 256.0));
  const uint32_t* s = start.Scanline(top);
  const uint32_t* t = target.Scanline(top);
  uint32_t* o = out.Scanline(top);
  if (limit <= 0) return CopyRow(s, o, int32_t(count));
  if (limit >= 256) return CopyRow(t, o, int32_t(count));
  const uint8_t* m = map.Values.data() + size_t(top) * size_t(start.Width());
  size_t i = 0;
#if defined(__SSE2__)
  // Signed byte compare after flipping the top bit: m < limit per pixel,
  // widened to a 32-bit lane mask that picks target or start.
  const __m128i flip = _mm_set1_epi8(char(0x80));
  // SSE2 compares bytes only as signed. With limit 128 the bound becomes 0; a value of 100 becomes
  // -28 and shows the target, while 200 becomes 72 and keeps the start.
  const __m128i bound = _mm_set1_epi8(char(limit ^ 0x80));
  for (; i + 16 <= count; i += 16) {
    const __m128i mv =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)), flip);
    const __m128i take = _mm_cmplt_epi8(mv, bound);
    const __m128i lo16 = _mm_unpacklo_epi8(take, take), hi16 = _mm_unpackhi_epi8(take, take);
    const __m128i masks[4] = {_mm_unpacklo_epi16(lo16, lo16), _mm_unpackhi_epi16(lo16, lo16),
                              _mm_unpacklo_epi16(hi16, hi16), _mm_unpackhi_epi16(hi16, hi16)};
    for (int32_t q = 0; q < 4; ++q) {
      const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4 * q));
      const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 4 * q));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i + 4 * q),
                       _mm_or_si128(_mm_and_si128(masks[q], tv), _mm_andnot_si128(masks[q], sv)));
    }
  }
#endif
  for (; i < count; ++i) o[i] = m[i] < limit ? t[i] : s[i];
}

// Edges from 10.4 to 20.2 become 8 to 23. The result is not clipped to the frame, so it may have
// negative or too large coordinates.
void AddArea(TAreas& out, double left, double top, double right, double bottom) {
  if (!(right > left) || !(bottom > top)) return;
  // Far-off coordinates (an edge outside the picture) are cut before they
  // reach integers.
  auto cut = [](double v) { return std::clamp(v, -1e7, 1e7); };
  out.push_back({int32_t(std::floor(cut(left))) - 2, int32_t(std::floor(cut(top))) - 2,
                 int32_t(std::ceil(cut(right))) + 2, int32_t(std::ceil(cut(bottom))) + 2});
}

void AddStrip(TAreas& out, bool rows, double a, double b, int32_t w, int32_t h) {
  if (a == b) return;
  if (rows)
    AddArea(out, 0, std::min(a, b), w, std::max(a, b));
  else
    AddArea(out, std::min(a, b), 0, std::max(a, b), h);
}

// The two intervals differ only between their old and new left ends and between their old and new
// right ends, so those two strips are enough.
void AddIntervalChange(TAreas& out, bool rows, double a0, double b0, double a1, double b1,
                       int32_t w, int32_t h) {
  // An empty interval is no interval at all, wherever its ends lie.
  if (!(b0 > a0) && !(b1 > a1)) return;
  // An empty interval collapses to the middle of the other one, so the two strips together cover
  // all of it: from nothing to [10, 30) they are 10 to 20 and 20 to 30.
  if (!(b0 > a0)) a0 = b0 = (a1 + b1) / 2;
  if (!(b1 > a1)) a1 = b1 = (a0 + b0) / 2;
  AddStrip(out, rows, a0, a1, w, h);
  AddStrip(out, rows, b0, b1, w, h);
}

void AddMoved(TAreas& out, const TRect& r, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1) {
  if (dx0 == dx1 && dy0 == dy1) return;
  AddArea(out, r.Left + dx0, r.Top + dy0, r.Right + dx0, r.Bottom + dy0);
  AddArea(out, r.Left + dx1, r.Top + dy1, r.Right + dx1, r.Bottom + dy1);
}

void AddPolygonArea(TAreas& out, int32_t h, const double* xs, const double* ys, int32_t count) {
  AddBands(out, h, [&](double top, double bottom, TAreas& areas) {
    // The polygon's extent within the band: its corners inside it and where
    // its edges cross the band's two lines.
    double left = 1e300, right = -1e300;
    auto take = [&](double x) {
      left = std::min(left, x);
      right = std::max(right, x);
    };
    for (int32_t i = 0; i < count; ++i) {
      const int32_t j = (i + 1) % count;
      if (ys[i] >= top && ys[i] <= bottom) take(xs[i]);
      // Edges are straight, so the extremes within a band lie at corners or at these crossings. An
      // edge with both ends on the same side of the line, including a horizontal one, is skipped
      // and never divides by zero.
      for (const double line : {top, bottom})
        if ((ys[i] < line) != (ys[j] < line))
          take(xs[i] + (line - ys[i]) * (xs[j] - xs[i]) / (ys[j] - ys[i]));
    }
    AddArea(areas, left, top, right, bottom);
  });
}

void AddThresholdArea(TAreas& out, const TThresholdMap& map, double from, double to) {
  // Must round exactly as RenderThreshold does, otherwise the areas would not match the pixels it
  // switches.
  auto limit = [](double p) { return int32_t(std::clamp(std::floor(p * 256), 0.0, 256.0)); };
  // A pixel differs when its value lies in [low, high).
  const int32_t low = limit(std::min(from, to)), high = limit(std::max(from, to));
  if (low == high) return;
  const int32_t tilesX = (map.W + MapTile - 1) / MapTile, tilesY = (map.H + MapTile - 1) / MapTile;
  for (int32_t ty = 0; ty < tilesY; ++ty) {
    int32_t run = -1;
    // Runs one column past the last so that a run reaching the right edge is closed. The tx <
    // tilesX test comes first, so the tile arrays are not read there.
    for (int32_t tx = 0; tx <= tilesX; ++tx) {
      const size_t tile = size_t(ty) * size_t(tilesX) + size_t(tx);
      // Compares the tile's value range with [low, high). Going from 0.25 to 0.5 gives [64, 128),
      // so a tile holding 130 to 200 is left out. A tile whose range merely spans the interval is
      // included even if no pixel falls in it.
      const bool changed =
          tx < tilesX && map.TileLow[tile] < high && int32_t(map.TileHigh[tile]) >= low;
      if (changed && run < 0) run = tx;
      if (!changed && run >= 0) {
        AddArea(out, double(run) * MapTile, double(ty) * MapTile, double(tx) * MapTile,
                double(ty + 1) * MapTile);
        run = -1;
      }
    }
  }
}

void CopyMoved(const TBitmap32& src, const TRect& r, int32_t dx, int32_t dy,
               const TFrameBand& out) {
  // The limits are in source coordinates, so the bounds of out are shifted back by the move: with
  // dx = -30, copying starts at source column 30 and lands in column 0. CopyRow uses memcpy, so
  // src and out must not share rows.
  const int32_t left = std::max({r.Left, 0, -dx}),
                right = std::min({r.Right, src.Width(), out.Width() - dx});
  const int32_t top = std::max({r.Top, 0, out.Top() - dy}),
                bottom = std::min({r.Bottom, src.Height(), out.Bottom() - dy});
  if (right <= left) return;
  for (int32_t y = top; y < bottom; ++y)
    CopyRow(src.Scanline(y) + left, out.Scanline(y + dy) + left + dx, right - left);
}

// Pixel x belongs when left <= x + 0.5 < left + width, which is what the rounding up expresses.
// Left 2.5 and width 3 give pixels 2, 3 and 4. Pictures that share an edge therefore neither
// overlap nor leave a gap.
TRect StretchedPixels(double left, double top, double width, double height) {
  if (width <= 0 || height <= 0) return {0, 0, 0, 0};
  return {int32_t(std::ceil(left - 0.5)), int32_t(std::ceil(top - 0.5)),
          int32_t(std::ceil(left + width - 0.5)), int32_t(std::ceil(top + height - 0.5))};
}

void StretchInto(const TBitmap32& src, double left, double top, double width, double height,
                 const TRect& clip, const TFrameBand& out) {
  if (width <= 0 || height <= 0 || src.Empty()) return;
  const TRect covered = StretchedPixels(left, top, width, height);
  const int32_t x0 = std::max({clip.Left, 0, covered.Left});
  const int32_t x1 = std::min({clip.Right, out.Width(), covered.Right});
  const int32_t y0 = std::max({clip.Top, out.Top(), covered.Top});
  const int32_t y1 = std::min({clip.Bottom, out.Bottom(), covered.Bottom});
  if (x1 <= x0 || y1 <= y0) return;
  // The source pixel of each column, sampled at pixel centres; a one-to-one
  // scale at offset 0 maps every pixel onto itself.
  std::vector<int32_t> columns(size_t(x1 - x0));
  // Source pixels per output pixel. A source 100 wide drawn 200 wide has sx = 0.5, so output
  // columns 0 to 3 read source columns 0, 0, 1, 1.
  const double sx = src.Width() / width, sy = src.Height() / height;
  for (int32_t x = x0; x < x1; ++x)
    columns[size_t(x - x0)] =
        std::clamp(int32_t(std::floor((x + 0.5 - left) * sx)), 0, src.Width() - 1);
  // With equal width and a whole-number offset the columns are consecutive, so a row can be copied
  // from columns[0] onwards.
  const bool identityColumns = width == src.Width() && left == std::floor(left);
  int32_t lastRow = -1;
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t row = std::clamp(int32_t(std::floor((y + 0.5 - top) * sy)), 0, src.Height() - 1);
    uint32_t* o = out.Scanline(y) + x0;
    // When enlarging, neighbouring rows often sample the same source row, and the finished row
    // above is copied. lastRow starts at -1, so the first row never looks above y0.
    if (row == lastRow) {
      CopyRow(out.Scanline(y - 1) + x0, o, x1 - x0);
      continue;
    }
    lastRow = row;
    const uint32_t* s = src.Scanline(row);
    if (identityColumns) {
      CopyRow(s + columns[0], o, x1 - x0);
      continue;
    }
    for (int32_t i = 0; i < x1 - x0; ++i) o[i] = s[columns[size_t(i)]];
  }
}

}  // namespace fx
