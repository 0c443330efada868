#pragma once
// Flash movies: the Flash control (or the install of the engine when it is
// missing), a movie started at its size and place, and the check that decides
// when it is over. A movie has no end event: the show polls its frame number.

#include <memory>

#include "ItemPlayer.h"
#include "MediaControls.h"

class TFlashPlayer final : public TItemPlayer {
 public:
  // Null when the show has no Flash items or the engine will not start.
  static std::unique_ptr<TItemPlayer> Create(const TPlayerSetup& setup);
  TFlashPlayer(const TPlayerSetup& setup, std::unique_ptr<TShockwaveFlash> control);

  void Prepare() override;
  void ShowViewer() override;
  void Show(const TItemRecord& item, int32_t index) override;
  void Hide() override;
  void Close() override;
  void ReadAhead(const TItemRecord& item, int32_t index) override;

  void PlayFlash(const TItemRecord& item);
  void FlashReadyStateChange(int32_t newState);
  void FlashCheckTick();
  void FlashLoadFailed();

  std::unique_ptr<TShockwaveFlash> FlashPlayer;
  int32_t LastFlashFrame = 0;

 private:
  TItemHost& Host;
  TScreenSaverFile& Package;
  TTimer& TimerCheck;
  bool Playing = false;  // a movie of the show's is the current item
};
