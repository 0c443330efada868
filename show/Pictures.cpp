// Pictures from the package or from disk: handing one to the transition view
// and going on when its transition has ended.

#include <QtWidgets/QWidget>
#include <optional>

#include "PicturePrep.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

TPictureContext TFormMain::PictureContext() const {
  TPictureContext context;
  context.Package = &Package;
  context.PackagePath = Startup.PackagePath;
  context.ExeFolder = Startup.ExeFolder;
  context.BackgroundBitmap = BackgroundBitmap.get();
  context.TickCount = Services.TickCount;
  return context;
}

void TFormMain::ShowPictureItem(const TItemRecord& item) {
  const TPictureContext context = PictureContext();
  std::optional<TBitmap32> fitted =
      PictureAhead.Take(CurrentIndex, TFitRequest::For(item, context));
  const int32_t interval =
      ::ShowPicture(item, context, PicShow->Engine, fitted ? &*fitted : nullptr);
  TimerPlayer.SetInterval(interval);
  // A view that has never held a picture starts no transition when the
  // first picture fails, so no completion would ever come.
  if (!PicShow->Engine.Animating() && !TimerPlayer.Enabled()) TimerPlayer.SetEnabled(true);
  PicShow->update();
}

void TFormMain::PicShowComplete() {
  TimerPlayer.SetEnabled(true);
  ReadNextPictureAhead();
}

// A picture by web address comes when it is fetched, and the other kinds
// prepare nothing of their own.
void TFormMain::ReadNextPictureAhead() {
  if (!BackgroundBitmap) return;
  const int32_t next = NextIndex();
  if (next < 0) return;
  TItemRecord item;
  try {
    Package.MediaItems.GetItem(next, item);
  } catch (...) {
    return;  // its tick passes it over
  }
  if (item.Kind != ikImage || item.Location == locUrl) return;
  // Its transition is drawn now as well, so that what the effect keeps for
  // the screen's size is built with the picture rather than in its first
  // frames.
  if (DrawnTransition < 0) DrawnTransition = ChooseTransition(Package, TransitionCounter);
  PictureAhead.Start(next, TFitRequest::For(item, PictureContext()), uint8_t(DrawnTransition));
}

uint8_t TFormMain::NextTransition() {
  if (DrawnTransition < 0) return ChooseTransition(Package, TransitionCounter);
  const uint8_t style = uint8_t(DrawnTransition);
  DrawnTransition = -1;
  return style;
}
