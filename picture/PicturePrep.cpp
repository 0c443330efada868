#include "PicturePrep.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <vector>

#include "PicShow.h"
#include "Pictures.h"
#include "Placement.h"
#include "Random.h"
#include "UnitGlobe.h"
#include "UnitScreenSaverFile.h"

namespace {

uint32_t SteadyTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int32_t FloorHalf(int32_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// The source resampled to the size it is shown at. Resampling to the same
// size gives the source unchanged, so that case skips the work.
TBitmap32 Resampled(TBitmap32&& source, int32_t width, int32_t height) {
  if (source.Width() == width && source.Height() == height) return std::move(source);
  return ScalePicture(source, width, height);
}

// The picture at the size it is shown. A JPEG much larger than that size is
// decoded at a reduced DCT scale first: the same look for far less work.
TBitmap32 FittedJpeg(const std::vector<uint8_t>& bytes, bool fit, int32_t screenW,
                     int32_t screenH) {
  if (!fit) return DecodeJpeg(bytes.data(), bytes.size());
  const TPoint size = JpegPictureSize(bytes.data(), bytes.size());
  const TRect r = FitRect(size.X, size.Y, screenW, screenH);
  return Resampled(DecodeJpeg(bytes.data(), bytes.size(), r.Width(), r.Height()), r.Width(),
                   r.Height());
}

TBitmap32 FittedPicture(TBitmap32&& source, bool fit, int32_t screenW, int32_t screenH) {
  if (!fit) return std::move(source);
  const TRect r = FitRect(source.Width(), source.Height(), screenW, screenH);
  return Resampled(std::move(source), r.Width(), r.Height());
}

}  // namespace

int32_t DwellTime(int32_t imageIntervalSeconds, uint32_t startTick, uint32_t nowTick) {
  const int64_t elapsed = uint32_t(nowTick - startTick);
  const int64_t limit = int64_t(imageIntervalSeconds) * 1000;
  // A damaged header may hold any interval; the timer takes at most int32.
  return elapsed < limit ? int32_t(std::min<int64_t>(limit - elapsed, INT32_MAX)) : 100;
}

TFitRequest TFitRequest::For(const TItemRecord& item, const TPictureContext& ctx) {
  TFitRequest request;
  request.Item = item;
  request.PackagePath = ctx.PackagePath;
  request.ExeFolder = ctx.ExeFolder;
  if (ctx.BackgroundBitmap) {
    request.ScreenWidth = ctx.BackgroundBitmap->Width();
    request.ScreenHeight = ctx.BackgroundBitmap->Height();
  }
  request.Fit = ctx.Package && ctx.Package->ImageEnlargeFit != 0;
  return request;
}

bool TFitRequest::SamePicture(const TFitRequest& other) const {
  return Item.Location == other.Item.Location && Item.Size == other.Item.Size &&
         Item.MediaFile == other.Item.MediaFile && PackagePath == other.PackagePath &&
         ExeFolder == other.ExeFolder && ScreenWidth == other.ScreenWidth &&
         ScreenHeight == other.ScreenHeight && Fit == other.Fit;
}

TBitmap32 FitPicture(const TFitRequest& request) {
  const TItemRecord& item = request.Item;
  const int32_t screenW = request.ScreenWidth, screenH = request.ScreenHeight;
  if (item.Location == locPath || item.Location == locExeFolder) {
    // Pictures named relative to the program's folder resolve like every
    // other media kind does.
    const std::string path = item.Location == locExeFolder && !item.MediaFile.empty()
                                 ? JoinPath(request.ExeFolder, item.MediaFile)
                                 : item.MediaFile;
    if (path.empty() || !PathExists(path))
      return FittedPicture(TBitmap32(screenW, screenH), request.Fit, screenW, screenH);
    if (IsJpegFileName(path))
      return FittedJpeg(ReadPictureBytes(path), request.Fit, screenW, screenH);
    return FittedPicture(LoadPictureFile(path), request.Fit, screenW, screenH);
  }
  // The copy's own success flag is not needed: a short copy fails to decode.
  std::vector<uint8_t> bytes;
  TScreenSaverFile::ExtractToStream(request.PackagePath, bytes, item.Location, item.Size);
  return FittedJpeg(bytes, request.Fit, screenW, screenH);
}

int32_t PreparePicture(const TItemRecord& item, const TPictureContext& ctx, TPicShow& view,
                       TBitmap32* fitted) {
  const auto tick = ctx.TickCount ? ctx.TickCount : std::function<uint32_t()>(SteadyTickCount);
  const uint32_t start = tick();
  try {
    const TScreenSaverFile& package = *ctx.Package;
    const TBitmap32 picture = fitted ? std::move(*fitted) : FitPicture(TFitRequest::For(item, ctx));
    // Assigned, not made anew: the view's picture keeps its memory from the
    // last one, and a screen's worth of fresh memory costs more than a copy.
    TBitmap32& screen = view.Picture;
    screen = *ctx.BackgroundBitmap;
    const int32_t screenW = screen.Width();
    const int32_t screenH = screen.Height();

    if (package.ImageTile != 0) {
      screen.Tile(picture);
    } else if (package.ImageRandomPosition != 0) {
      const TPoint p = RandomOrigin(picture.Width(), picture.Height(), screenW, screenH);
      screen.Draw(p.X, p.Y, picture);
    } else {
      screen.Draw(FloorHalf(screenW - picture.Width()), FloorHalf(screenH - picture.Height()),
                  picture);
    }
    return DwellTime(package.ImageInterval, start, tick());
  } catch (const std::exception&) {
    view.StopTransition();
    view.ClearFrame();
    return -1;
  }
}

int32_t ShowPicture(const TItemRecord& item, const TPictureContext& ctx, TPicShow& view,
                    TBitmap32* fitted) {
  const int32_t r = PreparePicture(item, ctx, view, fitted);
  view.StartTransition();
  return r == -1 ? 100 : r;
}

uint8_t ChooseTransition(const TScreenSaverFile& package, int32_t& transitionCounter) {
  int32_t styles[MaxTransitionStyles];
  int32_t count = 0;
  package.GetTransitionStyles(styles, count);
  // A damaged header could claim more entries than the list holds.
  count = std::min(count, MaxTransitionStyles);
  if (count <= 0) return 0;
  if (package.TransitionOrder == 0) {
    if (transitionCounter >= count || transitionCounter < 0) transitionCounter = 0;
    return static_cast<uint8_t>(styles[transitionCounter++] & 0xFF);
  }
  if (package.TransitionOrder == 1) return static_cast<uint8_t>(styles[Random(count)] & 0xFF);
  return 0;
}
