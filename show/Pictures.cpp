// Pictures from the package or from disk: handing one to the transition view
// and going on when its transition has ended.

#include <QtWidgets/QWidget>

#include "PicturePrep.h"
#include "UnitMain.h"

void TFormMain::ShowPictureItem(const TItemRecord& item) {
  TPictureContext context;
  context.Package = &Package;
  context.PackagePath = Startup.PackagePath;
  context.ExeFolder = Startup.ExeFolder;
  context.BackgroundBitmap = BackgroundBitmap.get();
  context.TickCount = Services.TickCount;
  const int32_t interval = ::ShowPicture(item, context, PicShow->Engine);
  TimerPlayer.SetInterval(interval);
  // A view that has never held a picture starts no transition when the
  // first picture fails, so no completion would ever come.
  if (!PicShow->Engine.Animating() && !TimerPlayer.Enabled()) TimerPlayer.SetEnabled(true);
  PicShow->update();
}

void TFormMain::PicShowComplete() { TimerPlayer.SetEnabled(true); }
