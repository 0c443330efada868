#pragma once
// The X server's screen-saver suspension. Kept apart from every Qt source:
// Xlib's macros clash with Qt's names.

#include <memory>

struct _XDisplay;

class TX11ScreenSaverSuspend {
 public:
  TX11ScreenSaverSuspend();
  ~TX11ScreenSaverSuspend();  // releases a suspension still held
  TX11ScreenSaverSuspend(const TX11ScreenSaverSuspend&) = delete;
  TX11ScreenSaverSuspend& operator=(const TX11ScreenSaverSuspend&) = delete;

  // False when no X display or no screen-saver extension is there.
  bool Suspend(bool suspend);

 private:
  // A connection of our own: the server ties a suspension to the client
  // that asked for it, and drops it when that client goes away.
  _XDisplay* Display = nullptr;
};
