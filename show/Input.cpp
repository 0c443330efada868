// The input watch: every key, click and mouse move of the program passes
// here first, and the ones that end the show close the window.

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <cstdlib>

#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

bool TFormMain::IsFlashMouseAllowed() const {
  TItemRecord item;
  Package.MediaItems.GetItem(Sequencer.CurrentIndex, item);
  return item.Kind == ikFlash && Package.FlashAllowMouse != 0;
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (HookInstalled) AppMessage(watched, event);
  return false;  // every event goes on to its receiver as usual
}

void TFormMain::AppMessage(QObject* receiver, QEvent* event) {
  // Qt hands each input event first to the native window, then to the widget:
  // counting only the widget's copy sees every event once.
  if (!receiver->isWidgetType()) return;
  bool ends = false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<const QKeyEvent*>(event);
      // Keys with Alt and F10 are the system's keys: they never end the show.
      const bool systemKey = (key->modifiers() & Qt::AltModifier) || key->key() == Qt::Key_Alt ||
                             key->key() == Qt::Key_F10;
      if (systemKey) break;
      ends = !Package.DisableKeyPress || key->key() == Qt::Key_Escape;
      break;
    }
    case QEvent::MouseMove: {
      if (Package.DisableMouse || IsFlashMouseAllowed()) break;
      // The pointer's position now, not the event's: where the show's own
      // push to the corner does arrive as a move, it measures no distance.
      const TPoint now = Services.Pointer->Pos();
      bool moved = false;
      if (MouseStartX == 0)
        MouseStartX = now.X;
      else
        moved = std::abs(MouseStartX - now.X) > 5;
      if (MouseStartY == 0)
        MouseStartY = now.Y;
      else
        moved = moved || std::abs(MouseStartY - now.Y) > 5;
      ends = moved;
      break;
    }
    case QEvent::MouseButtonPress: {
      const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
      const bool counted =
          button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
      ends = counted && !Package.DisableMouse && !IsFlashMouseAllowed();
      break;
    }
    default:
      break;
  }
  if (ends) close();
}
