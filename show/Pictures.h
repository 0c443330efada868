#pragma once
// Pictures from the package, from disk or by web address: handed to the
// transition view, over when their transition has ended.

#include <memory>
#include <string>

#include "ItemPlayer.h"
#include "PictureAhead.h"
#include "PicturePrep.h"
#include "RemotePictures.h"

class TPicturePlayer final : public TItemPlayer {
 public:
  explicit TPicturePlayer(const TPlayerSetup& setup);

  void Start() override;
  void ShowViewer() override;
  void Show(const TItemRecord& item, int32_t index) override;
  void Hide() override;
  void Close() override;
  void ReadAhead(const TItemRecord& item, int32_t index) override;

  void PicShowComplete();
  void RemotePictureDone(const std::string& fileName);
  void RemotePictureFailed();

  int32_t TransitionCounter = 0;
  int32_t DrawnTransition = -1;  // the next picture's transition, once drawn
  // Pictures named by web address; their downloader is made once the show
  // has started.
  TRemotePictures Remote;
  TPictureAhead PictureAhead;

 private:
  void ShowPictureItem(const TItemRecord& item);
  TPictureContext PictureContext() const;
  uint8_t NextTransition();

  TItemHost& Host;
  TScreenSaverFile& Package;
  const TStartupState& Startup;
  const TShowServices& Services;
  TPicShowView& PicShow;
  int32_t CurrentIndex = -1;  // the item on screen
};
