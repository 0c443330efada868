/*
 * Decodes the primary picture of an HEIF or AVIF file held in memory into a bitmap, and reads its
 * size and photo facts without decoding. DecodeHeif, HeifPictureSize and HeifPhotoFacts each open
 * the bytes anew through OpenPrimary, so nothing is kept between calls. The first two ask
 * PendingOrientation which EXIF turn is left to apply, which keeps the reported size in step with
 * the picture. Check turns libheif's errors into EPictureError, and unique_ptr holds the libheif
 * objects, so a throw frees them.
 */
#include "Heif.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "PictureFormats.h"
#include "Pictures.h"

namespace {

struct TContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};

void Check(const heif_error& error) {
  if (error.code != heif_error_Ok)
    throw EPictureError(std::string("Damaged HEIF picture: ") + error.message);
}

// The file's primary picture and the context that owns it.
struct TPrimary {
  // Declared before Handle and so destroyed after it: the handle is released while its context
  // still stands.
  std::unique_ptr<heif_context, TContextDeleter> Context;
  std::unique_ptr<heif_image_handle, THandleDeleter> Handle;
};

// The context reads data in place, so the caller's bytes must stay valid and unchanged for as long
// as the result is in use.
TPrimary OpenPrimary(const uint8_t* data, size_t size) {
  TPrimary p;
  p.Context.reset(heif_context_alloc());
  if (!p.Context) throw EPictureError("not enough memory for the picture");
  Check(heif_context_read_from_memory_without_copy(p.Context.get(), data, size, nullptr));
  heif_image_handle* handle = nullptr;
  Check(heif_context_get_primary_image_handle(p.Context.get(), &handle));
  p.Handle.reset(handle);
  return p;
}

// Big-endian, as box lengths and the EXIF offset are stored: 00 00 01 0C gives 268. Four bytes
// must be readable at p.
uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether the item properties turn or mirror a picture ('irot', 'imir' in
// meta/iprp/ipco). A file with them is turned by libheif, and its EXIF
// orientation (phones write both) only repeats them. A file without them, as
// older converters write, is turned by its EXIF orientation alone.
bool HasContainerTurn(const uint8_t* data, size_t size) {
  // Walks the children of [begin, end) and calls found for each.
  const auto walk = [&](size_t begin, size_t end, auto&& found) {
    size_t at = begin;
    while (at + 8 <= end) {
      uint64_t length = Be32(data + at);
      size_t header = 8;
      // A length of 1 announces a 64-bit length behind the type, which makes the header 16 bytes.
      // With fewer than 16 bytes left, length stays 1 and the check below ends the walk.
      if (length == 1 && at + 16 <= end) {
        length = uint64_t(Be32(data + at + 8)) << 32 | Be32(data + at + 12);
        header = 16;
      } else if (length == 0) {
        length = end - at;
      }
      // A length below its header would let the walk stand still or step into the same box, and
      // one beyond the parent would read outside data. end - at cannot wrap, since the loop has
      // checked at + 8 <= end.
      if (length < header || length > end - at) return;
      if (found(data + at + 4, at + header, at + size_t(length))) return;
      at += size_t(length);
    }
  };
  const auto is = [](const uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
  };
  bool turned = false;
  walk(0, size, [&](const uint8_t* type, size_t begin, size_t end) {
    if (!is(type, "meta")) return false;
    walk(begin + 4, end, [&](const uint8_t* t, size_t b, size_t e) {  // meta has version+flags
      if (!is(t, "iprp")) return false;
      walk(b, e, [&](const uint8_t* t2, size_t b2, size_t e2) {
        if (!is(t2, "ipco")) return false;
        walk(b2, e2, [&](const uint8_t* t3, size_t, size_t) {
          turned = turned || is(t3, "irot") || is(t3, "imir");
          return turned;
        });
        return true;
      });
      return true;
    });
    // True stops the walk whether or not a turn was found: just the first box of each kind on the
    // path is searched.
    return true;
  });
  return turned;
}

TPhotoFacts FactsOf(const heif_image_handle* handle) {
  TPhotoFacts facts;
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
  // A negative count would become a huge size_t without the max.
  std::vector<heif_item_id> ids(size_t(std::max(count, 0)));
  heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
  std::string xmpTitle;
  for (const heif_item_id id : ids) {
    std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
    if (block.empty() ||
        heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
      continue;
    const std::string type = heif_image_handle_get_metadata_type(handle, id);
    const std::string content = heif_image_handle_get_metadata_content_type(handle, id);
    if (type == "Exif" && block.size() > 4) {
      // The block starts with the offset of the TIFF header behind those four bytes.
      const uint32_t skip = Be32(block.data());
      // Keeps at least one byte behind the offset. An offset of 6 skips an "Exif" lead with its
      // two zeros, 0 means the TIFF data follows at once; ReadExifFacts puts a missing lead back.
      if (skip < block.size() - 4)
        ReadExifFacts(block.data() + 4 + skip, block.size() - 4 - skip, facts);
    } else if (type == "mime" && content == "application/rdf+xml") {
      // Read into facts of its own and applied after the loop, so the XMP title wins whichever
      // block comes first.
      TPhotoFacts xmp;
      ReadXmpFacts(reinterpret_cast<const char*>(block.data()), block.size(), xmp);
      xmpTitle = xmp.Title;
    }
  }
  if (!xmpTitle.empty()) facts.Title = xmpTitle;
  return facts;
}

// The EXIF orientation still to apply after libheif's decoding.
int PendingOrientation(const uint8_t* data, size_t size, const heif_image_handle* handle) {
  // 1 means upright, nothing to do. A file with both 'irot' and EXIF orientation 6 gives 1 here;
  // without the box it gives 6.
  return HasContainerTurn(data, size) ? 1 : FactsOf(handle).Orientation;
}

}  // namespace

bool IsHeifFileName(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A slash behind the last dot puts that dot in a folder name: "a.heic/photo" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "heic" || ext == "heif" || ext == "hif" || ext == "avif";
}

TBitmap32 DecodeHeif(const uint8_t* data, size_t size) {
  const TPrimary primary = OpenPrimary(data, size);
  const int w = heif_image_handle_get_width(primary.Handle.get());
  const int h = heif_image_handle_get_height(primary.Handle.get());
  // Checked before decoding, so an oversized picture costs no pixel memory. The 64-bit factors
  // keep the product from overflowing int.
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > MaxPicturePixels)
    throw EPictureError("the picture is too large");
  heif_image* decoded = nullptr;
  Check(heif_decode_image(primary.Handle.get(), &decoded, heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, nullptr));
  const std::unique_ptr<heif_image, TImageDeleter> image(decoded);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (plane == nullptr || width <= 0 || height <= 0)
    throw EPictureError("Damaged HEIF picture: no pixels");
  TBitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    // Rows lie stride bytes apart, which may be more than width * 3.
    const uint8_t* in = plane + size_t(y) * size_t(stride);
    uint32_t* row = picture.Scanline(y);
    // Three bytes R, G, B become one opaque word: 12 34 56 gives 0xFF123456.
    for (int x = 0; x < width; ++x, in += 3)
      row[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
  }
  return OrientPicture(std::move(picture), PendingOrientation(data, size, primary.Handle.get()));
}

TPoint HeifPictureSize(const uint8_t* data, size_t size) {
  const TPrimary primary = OpenPrimary(data, size);
  const TPoint decoded{heif_image_handle_get_width(primary.Handle.get()),
                       heif_image_handle_get_height(primary.Handle.get())};
  // Orientations 5 to 8 include a quarter turn, which swaps the sides: 4000 x 3000 with
  // orientation 6 is 3000 x 4000 upright.
  if (PendingOrientation(data, size, primary.Handle.get()) >= 5)
    return TPoint{decoded.Y, decoded.X};
  return decoded;
}

// The temporary TPrimary lives until the full expression ends, so the handle outlasts FactsOf.
// Orientation comes back as EXIF states it, even where the container's own turn makes DecodeHeif
// disregard it.
TPhotoFacts HeifPhotoFacts(const uint8_t* data, size_t size) {
  return FactsOf(OpenPrimary(data, size).Handle.get());
}
