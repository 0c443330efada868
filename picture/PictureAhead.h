#pragma once
// The next picture read, decoded and fitted on a worker thread while the
// current item is on screen, so that its transition starts on its tick rather
// than after a decode that takes a tenth of a second or more on a large
// screen; then what that transition keeps per screen size is built.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "Bitmap32.h"
#include "PicturePrep.h"

class TPictureAhead {
 public:
  // Starts fitting the picture of item `index`, then building what the
  // transition `style` keeps for the screen's size; a job still running for
  // an earlier one is left to finish and its picture dropped.
  void Start(int32_t index, const TFitRequest& request, uint8_t style);

  // The picture of item `index` when it was started for the same request,
  // waiting for it if it is not ready yet; nothing when it was not started,
  // or could not be read (the caller then reads it itself and fails there).
  std::optional<TBitmap32> Take(int32_t index, const TFitRequest& request);

 private:
  // Shared with the worker, which is never waited for on the way out: a
  // closing show must not wait for a decode.
  struct TJob {
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    std::optional<TBitmap32> Picture;
  };
  int32_t Index = -1;
  TFitRequest Request;
  std::shared_ptr<TJob> Job;
};
