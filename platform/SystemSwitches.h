#pragma once
// The parts of the desktop the show changes while it runs, behind small
// interfaces so tests can record what the show did: the system screen saver
// (off while the show runs) and the mouse pointer (pushed aside, put back).

#include <cstdint>
#include <functional>
#include <memory>

#include "Types.h"

class TScreenSaverSwitch {
 public:
  virtual ~TScreenSaverSwitch() = default;
  // false: the desktop must not blank or start its own saver; true: as before.
  virtual void SetActive(bool active) = 0;
};

class TPointer {
 public:
  virtual ~TPointer() = default;
  virtual TPoint Pos() const = 0;  // screen pixels
  virtual void SetPos(TPoint pos) = 0;
};

class TX11ScreenSaverSuspend;

// The desktop's idle inhibition over the session bus where a session bus offers
// org.freedesktop.ScreenSaver, and the X server's screen-saver suspension when
// the show runs on X11. Switching on again undoes exactly what was done.
class TSystemScreenSaverSwitch final : public TScreenSaverSwitch {
 public:
  TSystemScreenSaverSwitch();
  ~TSystemScreenSaverSwitch() override;  // never leaves the saver switched off
  void SetActive(bool active) override;

  // Held and let go with the rest: the compositor's own idle inhibitor,
  // where the show's windows have one.
  std::function<void(bool hold)> CompositorIdle;

 private:
  bool Inhibited = false;
  uint32_t InhibitCookie = 0;
  bool HasCookie = false;
  std::unique_ptr<TX11ScreenSaverSuspend> X11;
};

// The real pointer (QCursor). On Wayland, which lets no client move the
// pointer, SetPos does nothing.
class TSystemPointer final : public TPointer {
 public:
  TPoint Pos() const override;
  void SetPos(TPoint pos) override;
};
