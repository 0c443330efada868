// libFuzzer target for one picture decoder, chosen when it is built
// (FUZZ_JPEG, FUZZ_PNG, FUZZ_GIF, FUZZ_WEBP or FUZZ_BMP). Besides reading no
// byte out of bounds, whatever decodes must be a sane picture: a size within
// the limit and every pixel opaque. Lossless formats must come back pixel for
// pixel through their own encoder; JPEG's header-only size must match the
// decoded picture, and a scaled decode must still cover what it was asked for.
// A WebP picture must match libwebp's own decode of the stream: the same size
// as its header declares, opaque pixels as they are, see-through ones black.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(FUZZ_WEBP)
#include <webp/decode.h>
#include <webp/encode.h>
#endif

#include "FuzzSupport.h"
#include "PictureFixtures.h"
#include "PictureFormats.h"
#include "Pictures.h"

namespace {

TBitmap32 Decode(const uint8_t* data, size_t size) {
#if defined(FUZZ_JPEG)
  return DecodeJpeg(data, size);
#elif defined(FUZZ_PNG)
  return DecodePng(data, size);
#elif defined(FUZZ_GIF)
  return DecodeGif(data, size);
#elif defined(FUZZ_WEBP)
  return DecodeWebp(data, size);
#elif defined(FUZZ_BMP)
  return DecodeBmp(data, size);
#endif
}

// Small pictures only: the encoders are slow next to the decoders.
[[maybe_unused]] constexpr uint64_t RoundTripPixels = 1 << 12;

#if defined(FUZZ_WEBP)
// Lossless at the encoder's fastest effort: the round trip is what counts,
// and the default effort took most of each run.
TBytes FastLosslessWebp(const TBitmap32& picture) {
  WebPConfig config;
  WebPPicture p;
  Check(WebPConfigInit(&config) && WebPPictureInit(&p));
  config.lossless = 1;
  config.method = 0;
  config.exact = 1;
  p.use_argb = 1;
  p.width = picture.Width();
  p.height = picture.Height();
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  p.writer = WebPMemoryWrite;
  p.custom_ptr = &writer;
  Check(WebPPictureImportBGRA(&p, reinterpret_cast<const uint8_t*>(picture.Bits()),
                              picture.Width() * 4) &&
        WebPEncode(&config, &p));
  TBytes bytes(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&p);
  return bytes;
}

// By each pixel's own alpha, not the header's: a lossless stream may say it
// has no alpha and still carry some. The branches also let the fuzzer tell
// opaque streams from see-through ones, and so keep an input of each.
void CheckAgainstLibwebp(const uint8_t* data, size_t size, const TBitmap32& picture) {
  int width = 0, height = 0;
  uint8_t* raw = WebPDecodeBGRA(data, size, &width, &height);
  Check(raw != nullptr);
  Check(width == picture.Width() && height == picture.Height());
  const auto* pixels = reinterpret_cast<const uint32_t*>(raw);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t want = pixels[size_t(y) * size_t(width) + size_t(x)];
      if (want >> 24 == 0xFF)
        Check(picture.PixelAt(x, y) == want);
      else if (want >> 24 == 0)
        Check(picture.PixelAt(x, y) == 0xFF000000u);
      // blended: any shade is fair
    }
  WebPFree(raw);
}
#endif

[[maybe_unused]] size_t ColourCount(const TBitmap32& picture, size_t stopAt) {
  std::vector<uint32_t> seen;
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x) {
      const uint32_t p = picture.PixelAt(x, y);
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) {
        seen.push_back(p);
        if (seen.size() > stopAt) return seen.size();
      }
    }
  return seen.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap32 picture;
  try {
    picture = Decode(data, size);
  } catch (const EPictureError&) {
    return 0;  // refused with the decoders' own error: fine
  }
  Check(picture.Width() > 0 && picture.Height() > 0);
  const uint64_t pixels = uint64_t(picture.Width()) * uint64_t(picture.Height());
  Check(pixels <= MaxPicturePixels);
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x) Check(picture.PixelAt(x, y) >> 24 == 0xFF);

#if defined(FUZZ_WEBP)
  CheckAgainstLibwebp(data, size, picture);
#endif
#if defined(FUZZ_JPEG)
  const TPoint upright = JpegPictureSize(data, size);
  Check(upright == (TPoint{picture.Width(), picture.Height()}));
  const int32_t wantW = (picture.Width() + 2) / 3, wantH = (picture.Height() + 2) / 3;
  const TBitmap32 scaled = DecodeJpeg(data, size, wantW, wantH);
  Check(scaled.Width() >= wantW && scaled.Height() >= wantH);
  Check(scaled.Width() <= picture.Width() && scaled.Height() <= picture.Height());
#else
  if (pixels > RoundTripPixels) return 0;
#if defined(FUZZ_PNG)
  const TBytes again = EncodePng(picture);
  Check(SameBitmap(DecodePng(again.data(), again.size()), picture));
#elif defined(FUZZ_WEBP)
  const TBytes again = FastLosslessWebp(picture);
  Check(SameBitmap(DecodeWebp(again.data(), again.size()), picture));
#elif defined(FUZZ_BMP)
  const TBytes again = EncodeBmp(picture, 32, pixels % 2 == 0);
  Check(SameBitmap(DecodeBmp(again.data(), again.size()), picture));
#elif defined(FUZZ_GIF)
  if (ColourCount(picture, 256) > 256) return 0;
  const TBytes again = EncodeGif(picture);
  Check(SameBitmap(DecodeGif(again.data(), again.size()), picture));
#endif
#endif
  return 0;
}
