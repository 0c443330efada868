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

// The dwell time in ms after the transition, or -1 when preparing failed
// (the view is then stopped and cleared).
int32_t PreparePicture(const TItemRecord& item, const TPictureContext& ctx, TPicShow& view);

// PreparePicture, then StartTransition; returns the player timer's interval
// (100 ms after a failure).
int32_t ShowPicture(const TItemRecord& item, const TPictureContext& ctx, TPicShow& view);

// The dwell-time rule: limit - elapsed while elapsed < limit, else 100;
// elapsed is the unsigned 32-bit difference of two ticks.
int32_t DwellTime(int32_t imageIntervalSeconds, uint32_t startTick, uint32_t nowTick);

// The style for the next picture; advances transitionCounter in list order.
uint8_t ChooseTransition(const TScreenSaverFile& package, int32_t& transitionCounter);
