#include "Pictures.h"

#include <optional>

#include "PicShowView.h"
#include "ShowServices.h"
#include "StartupState.h"
#include "UnitScreenSaverFile.h"

TPicturePlayer::TPicturePlayer(const TPlayerSetup& setup)
    : Host(setup.Host),
      Package(setup.Package),
      Startup(setup.Startup),
      Services(setup.Services),
      PicShow(*setup.PicShow) {
  PicShow.Engine.OnComplete = [this] { PicShowComplete(); };
  Remote.OnDone = [this](const std::string& fileName) { RemotePictureDone(fileName); };
  Remote.OnFailed = [this] { RemotePictureFailed(); };
}

void TPicturePlayer::Start() { Remote.CreateDownloader(Services.CreateDownloader); }

void TPicturePlayer::ShowViewer() {
  if (PicShow.isHidden()) PicShow.show();
}

void TPicturePlayer::Show(const TItemRecord& item, int32_t index) {
  CurrentIndex = index;
  PicShow.Engine.Style = NextTransition();
  if (item.Location != locUrl) ShowPictureItem(item);
  // The player timer stays off, and the view keeps the previous picture,
  // until the fetch has ended and shown something.
  else if (!Remote.FetchRemotePicture(item.MediaFile, Startup.TempDir))
    Host.MoveOnAfter(SkipPauseMs);
}

void TPicturePlayer::Hide() {
  if (PicShow.Engine.Animating()) PicShow.Engine.StopTransition();
  PicShow.hide();
}

void TPicturePlayer::Close() {
  Quietly([&] { Remote.StopDownload(); });
  PicShow.Engine.OnComplete = nullptr;
  if (PicShow.Engine.Animating()) PicShow.Engine.StopTransition();
}

TPictureContext TPicturePlayer::PictureContext() const {
  TPictureContext context;
  context.Package = &Package;
  context.PackagePath = Startup.PackagePath;
  context.ExeFolder = Startup.ExeFolder;
  context.BackgroundBitmap = Host.Background();
  context.TickCount = Services.TickCount;
  return context;
}

void TPicturePlayer::ShowPictureItem(const TItemRecord& item) {
  const TPictureContext context = PictureContext();
  std::optional<TBitmap32> fitted =
      PictureAhead.Take(CurrentIndex, TFitRequest::For(item, context));
  Host.SetPause(::ShowPicture(item, context, PicShow.Engine, fitted ? &*fitted : nullptr));
  // A view that has never held a picture starts no transition when the
  // first picture fails, so no completion would ever come.
  if (!PicShow.Engine.Animating()) Host.ItemOver();
  PicShow.update();
}

void TPicturePlayer::PicShowComplete() {
  Host.ItemOver();
  Host.ReadAhead();
}

// A picture by web address comes when it is fetched.
void TPicturePlayer::ReadAhead(const TItemRecord& item, int32_t index) {
  if (!Host.Background() || item.Location == locUrl) return;
  // Its transition is drawn now as well, so that what the effect keeps for
  // the screen's size is built with the picture rather than in its first
  // frames.
  if (DrawnTransition < 0) DrawnTransition = ChooseTransition(Package, TransitionCounter);
  PictureAhead.Start(index, TFitRequest::For(item, PictureContext()), uint8_t(DrawnTransition));
}

uint8_t TPicturePlayer::NextTransition() {
  if (DrawnTransition < 0) return ChooseTransition(Package, TransitionCounter);
  const uint8_t style = uint8_t(DrawnTransition);
  DrawnTransition = -1;
  return style;
}

void TPicturePlayer::RemotePictureDone(const std::string& fileName) {
  TItemRecord item;
  item.Location = locPath;
  item.MediaFile = fileName;
  try {
    ShowPictureItem(item);
  } catch (...) {
    Host.MoveOnAfter(SkipPauseMs);
  }
}

// No file: the picture is a black screen for the normal interval.
void TPicturePlayer::RemotePictureFailed() { RemotePictureDone(""); }
