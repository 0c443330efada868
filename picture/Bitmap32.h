#pragma once
// A 32-bit bitmap and the few canvas operations the show needs. Pixels are
// stored as 0xFFRRGGBB words, row after row without padding (the layout of
// QImage::Format_RGB32, so the window can show a bitmap without converting).
// Colours at the interface are TColor values (0x00BBGGRR).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Types.h"

inline uint32_t ColorToPixel(TColor c) {
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
         GetBValue(c);
}
inline TColor PixelToColor(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// Storage for pixels. A frame is megabytes, and fresh memory costs a page
// fault for each 4 KiB first touched: large blocks ask the kernel for 2 MiB
// pages instead, where it offers them, so that a new frame costs a handful.
// Effects reading whole frames also miss the address cache less.
void* AllocatePixels(size_t bytes);
void FreePixels(void* block, size_t bytes) noexcept;

template <typename T>
struct TPixelAllocator {
  using value_type = T;
  TPixelAllocator() = default;
  template <typename U>
  TPixelAllocator(const TPixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  void deallocate(T* block, size_t n) noexcept { FreePixels(block, n * sizeof(T)); }
  friend bool operator==(const TPixelAllocator&, const TPixelAllocator&) { return true; }
};

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int32_t width, int32_t height, TColor fill = clBlack);

  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  bool Empty() const { return W <= 0 || H <= 0; }
  void SetSize(int32_t width, int32_t height, TColor fill = clBlack);

  uint32_t* Bits() { return Pixels.data(); }
  const uint32_t* Bits() const { return Pixels.data(); }
  uint32_t* Scanline(int32_t y) { return Pixels.data() + size_t(y) * size_t(W); }
  const uint32_t* Scanline(int32_t y) const { return Pixels.data() + size_t(y) * size_t(W); }
  uint32_t PixelAt(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(W) + x]; }
  TColor ColorAt(int32_t x, int32_t y) const { return PixelToColor(PixelAt(x, y)); }

  // Solid fill of r, clipped to the bitmap.
  void FillRect(const TRect& r, TColor color);
  // Plain (nearest-neighbour) stretch of src into r, clipped.
  void StretchDraw(const TRect& r, const TBitmap32& src);
  // Fills the whole bitmap with src as a pattern whose tiles start at (0, 0).
  void Tile(const TBitmap32& src);
  // Opaque draw of src with its top-left at (x, y), which may be negative.
  void Draw(int32_t x, int32_t y, const TBitmap32& src);

  friend bool operator==(const TBitmap32&, const TBitmap32&) = default;

 private:
  int32_t W = 0;
  int32_t H = 0;
  std::vector<uint32_t, TPixelAllocator<uint32_t>> Pixels;
};

// Pixels to draw a frame into, in a bitmap or in memory of the window's own,
// rows of Width() pixels one after another; of the frame, only the rows
// [Top(), Bottom()) are to be drawn. Bands of one frame can be drawn side by
// side, each by a thread of its own.
class TFrameBand {
 public:
  TFrameBand(uint32_t* bits, int32_t width, int32_t height)
      : Bits(bits), W(width), H(height), Y0(0), Y1(height) {}
  explicit TFrameBand(TBitmap32& b) : TFrameBand(b.Bits(), b.Width(), b.Height()) {}
  // The rows [top, bottom) of this band.
  TFrameBand Rows(int32_t top, int32_t bottom) const {
    TFrameBand band = *this;
    band.Y0 = std::max(Y0, top);
    band.Y1 = std::max(band.Y0, std::min(Y1, bottom));
    return band;
  }
  int32_t Width() const { return W; }
  int32_t Height() const { return H; }
  int32_t Top() const { return Y0; }
  int32_t Bottom() const { return Y1; }
  uint32_t* Scanline(int32_t y) const { return Bits + size_t(y) * size_t(W); }

 private:
  uint32_t* Bits;
  int32_t W;
  int32_t H;
  int32_t Y0;
  int32_t Y1;
};
