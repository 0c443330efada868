#pragma once
// Turns one picture item into the next image of the transition view, and
// chooses each picture's transition effect.

#include <cstdint>
#include <functional>
#include <string>

#include "Bitmap32.h"
#include "ItemList.h"

class TScreenSaverFile;
class TPicShow;

struct TPictureContext {
  const TScreenSaverFile* Package = nullptr;  // settings
  std::string PackagePath;
  std::string ExeFolder;
  const TBitmap32* BackgroundBitmap = nullptr;  // screen-size ground
  // Millisecond tick source (wraps around at 2^32); tests inject a fake.
  std::function<uint32_t()> TickCount;
};

// The slow part of preparing a picture: reading, decoding and fitting it to
// the screen. It touches nothing shared, so a worker thread may run it ahead
// of the picture's turn. Throws when the picture cannot be read.
struct TFitRequest {
  TItemRecord Item;
  std::string PackagePath;
  std::string ExeFolder;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  bool Fit = false;  // enlarge or reduce to the screen

  static TFitRequest For(const TItemRecord& item, const TPictureContext& ctx);
  bool SamePicture(const TFitRequest& other) const;
};
TBitmap32 FitPicture(const TFitRequest& request);

// The dwell time in ms after the transition, or -1 when preparing failed
// (the view is then stopped and cleared). `fitted`: the picture as
// FitPicture made it ahead of time, if it did.
int32_t PreparePicture(const TItemRecord& item, const TPictureContext& ctx, TPicShow& view,
                       TBitmap32* fitted = nullptr);

// PreparePicture, then StartTransition; returns the player timer's interval
// (100 ms after a failure).
int32_t ShowPicture(const TItemRecord& item, const TPictureContext& ctx, TPicShow& view,
                    TBitmap32* fitted = nullptr);

// The dwell-time rule: limit - elapsed while elapsed < limit, else 100;
// elapsed is the unsigned 32-bit difference of two ticks.
int32_t DwellTime(int32_t imageIntervalSeconds, uint32_t startTick, uint32_t nowTick);

// The style for the next picture; advances transitionCounter in list order.
uint8_t ChooseTransition(const TScreenSaverFile& package, int32_t& transitionCounter);
