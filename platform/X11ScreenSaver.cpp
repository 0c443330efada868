#include "X11ScreenSaver.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

TX11ScreenSaverSuspend::TX11ScreenSaverSuspend() = default;

TX11ScreenSaverSuspend::~TX11ScreenSaverSuspend() {
  if (Display) {
    XScreenSaverSuspend(Display, False);
    XCloseDisplay(Display);
  }
}

bool TX11ScreenSaverSuspend::Suspend(bool suspend) {
  if (!suspend) {
    if (!Display) return true;
    XScreenSaverSuspend(Display, False);
    XCloseDisplay(Display);  // flushes the request
    Display = nullptr;
    return true;
  }
  if (Display) return true;
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // Suspension came with version 1.1 of the extension.
  if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase) ||
      !XScreenSaverQueryVersion(display, &major, &minor) || major < 1 ||
      (major == 1 && minor < 1)) {
    XCloseDisplay(display);
    return false;
  }
  XScreenSaverSuspend(display, True);
  // A server saver that blanked the screen before we got here would hide the
  // show: dismiss it as a user's touch would.
  XResetScreenSaver(display);
  XFlush(display);
  Display = display;
  return true;
}
