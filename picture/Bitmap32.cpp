/*
 * Fills, stretches, tiles and copies 32-bit pixels, and supplies the memory that holds them.
 * FillRect, StretchDraw and Draw clip their target rectangle first and return when nothing of it
 * is visible, so their row loops write without bounds checks; Tile limits its copies by the two
 * sizes instead. Rows are copied as plain memory, which relies on a row having no padding. Storage
 * comes from one of two allocators chosen by size, and freeing has to choose the same one.
 */
#include "Bitmap32.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t HugePage = size_t(2) << 20;

// The part of r that lies inside a width x height bitmap.
TRect ClipRect(const TRect& r, int32_t width, int32_t height) {
  return TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width),
               std::min(r.Bottom, height)};
}

}  // namespace

void* AllocatePixels(size_t bytes) {
  if (bytes < HugePage) return ::operator new(bytes);
  // aligned_alloc is given a multiple of its alignment, so a request for 3 MiB takes 4 MiB.
  const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
  void* block = std::aligned_alloc(HugePage, rounded);
  if (!block) throw std::bad_alloc();
  // Only advice: a kernel without such pages, or with none free, gives small ones.
  madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

// bytes must equal the size passed to AllocatePixels, because only that number tells which
// allocator made the block.
void FreePixels(void* block, size_t bytes) noexcept {
  if (bytes < HugePage)
    ::operator delete(block);
  else
    std::free(block);
}

TBitmap32::TBitmap32(int32_t width, int32_t height, TColor fill) { SetSize(width, height, fill); }

void TBitmap32::SetSize(int32_t width, int32_t height, TColor fill) {
  W = std::max(width, 0);
  H = std::max(height, 0);
  Pixels.assign(size_t(W) * size_t(H), ColorToPixel(fill));
}

void TBitmap32::FillRect(const TRect& r, TColor color) {
  const TRect c = ClipRect(r, W, H);
  if (c.Left >= c.Right || c.Top >= c.Bottom) return;
  const uint32_t pixel = ColorToPixel(color);
  for (int32_t y = c.Top; y < c.Bottom; ++y) std::fill_n(Scanline(y) + c.Left, c.Width(), pixel);
}

void TBitmap32::StretchDraw(const TRect& r, const TBitmap32& src) {
  if (src.Empty() || r.Width() <= 0 || r.Height() <= 0) return;
  const TRect c = ClipRect(r, W, H);
  if (c.Left >= c.Right || c.Top >= c.Bottom) return;
  // Scaling uses the unclipped size of r, so a picture partly outside the bitmap is cut off rather
  // than squeezed.
  const int64_t rw = r.Width();
  const int64_t rh = r.Height();
  // The source column of every visible target column, worked out once.
  std::vector<int32_t> columns(size_t(c.Width()));
  for (int32_t x = c.Left; x < c.Right; ++x)
    columns[size_t(x - c.Left)] = int32_t(int64_t(x - r.Left) * src.W / rw);
  int32_t lastRow = -1;
  for (int32_t y = c.Top; y < c.Bottom; ++y) {
    // Rounds down, in 64 bits so the product cannot overflow: 2 source rows stretched over 5 give
    // rows 0, 0, 0, 1, 1.
    const int32_t sy = int32_t(int64_t(y - r.Top) * src.H / rh);
    uint32_t* out = Scanline(y) + c.Left;
    if (sy == lastRow) {
      // Enlarging repeats rows: copy the one just made.
      std::memcpy(out, Scanline(y - 1) + c.Left, size_t(c.Width()) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* in = src.Scanline(sy);
    for (size_t i = 0; i < columns.size(); ++i) out[i] = in[columns[i]];
    lastRow = sy;
  }
}

void TBitmap32::Tile(const TBitmap32& src) {
  if (src.Empty() || Empty()) return;
  const int32_t rows = std::min(H, src.H);
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* out = Scanline(y);
    const uint32_t* in = src.Scanline(y);
    for (int32_t x = 0; x < W; x += src.W)
      std::memcpy(out + x, in, size_t(std::min(src.W, W - x)) * sizeof(uint32_t));
  }
  // Every later row repeats the row one tile height above it.
  for (int32_t y = rows; y < H; ++y)
    std::memcpy(Scanline(y), Scanline(y - src.H), size_t(W) * sizeof(uint32_t));
}

void TBitmap32::Draw(int32_t x, int32_t y, const TBitmap32& src) {
  if (src.Empty()) return;
  const TRect c = ClipRect(TRect{x, y, x + src.W, y + src.H}, W, H);
  if (c.Left >= c.Right || c.Top >= c.Bottom) return;
  // With x = -3, c.Left is 0 and copying starts at source column 3; rows work the same way.
  for (int32_t row = c.Top; row < c.Bottom; ++row)
    std::memcpy(Scanline(row) + c.Left, src.Scanline(row - y) + (c.Left - x),
                size_t(c.Width()) * sizeof(uint32_t));
}
