#pragma once
// One kind of media item on screen. The sequencer hands each item to the
// player of its kind; the player shows it, sets the pause that follows it and
// reports through its host when it is over. A player knows nothing of the
// other kinds, of the sequencer's timer or of the window beyond its host.

#include <QtCore/QRect>
#include <cstdint>
#include <memory>
#include <string>

#include "ItemList.h"

class QWidget;
class TBitmap32;
class TPicShowView;
class TScreenSaverFile;
class TTimer;
struct TShowServices;
struct TStartupState;

// How long the show stays on an item it cannot play (no control, a start that
// failed, no downloader) before it moves on.
constexpr int SkipPauseMs = 1000;

// What a player may ask of the show window.
class TItemHost {
 public:
  // Where a medium of this size goes on the window, by a display-size setting.
  virtual QRect MediaBounds(int32_t width, int32_t height, uint8_t displaySize,
                            bool random) const = 0;
  // The file or address an engine plays for the item; raises when there is
  // none (a copy that cannot be made, a folder, a device).
  virtual std::string PlayablePath(const TItemRecord& item) const = 0;
  // The pause before the next item, counted from the report that this one is
  // over (or, when that has come already, from now).
  virtual void SetPause(int ms) = 0;
  // The item is over: the next one follows after the pause.
  virtual void ItemOver() = 0;
  void MoveOnAfter(int ms) {
    SetPause(ms);
    ItemOver();
  }
  // The next item may be prepared now (a picture read, a movie loaded).
  virtual void ReadAhead() = 0;
  // The painted ground every picture is composed on; null before the window
  // is shown and after it closed.
  virtual const TBitmap32* Background() const = 0;
  // Holds the system's own screen saver off until the window closes.
  virtual void HoldScreenSaver() = 0;
  // The caption stays in front of a viewer that has just been shown.
  virtual void RaiseCaption() = 0;
  // Brings the show back to the front when something took the focus.
  virtual void KeepInFront() = 0;
  // The show cannot go on: the window closes as soon as it is created.
  virtual void Halt() = 0;

 protected:
  ~TItemHost() = default;
};

// What a player is made from: the host, the package, and the window's parts
// a player may draw in.
struct TPlayerSetup {
  TItemHost& Host;
  TScreenSaverFile& Package;
  const TStartupState& Startup;
  const TShowServices& Services;
  QWidget* Window;        // parent of the controls that lie on the window
  TPicShowView* PicShow;  // the transition view
  QWidget* PanelBack;     // the frame that carries the video control
  TTimer& TimerCheck;     // the Flash end check, which a clip's end stops too
};

class TItemPlayer {
 public:
  virtual ~TItemPlayer() = default;
  // The window is being shown: the player prepares its control.
  virtual void Prepare() {}
  // The window's first frame is on screen: what is not needed for it comes now.
  virtual void Start() {}
  // This kind's viewer becomes the visible one.
  virtual void ShowViewer() {}
  // Starts the item (index in the media list): sets the pause that follows it
  // and later reports through the host that it is over.
  virtual void Show(const TItemRecord& item, int32_t index) = 0;
  // Another kind takes the screen.
  virtual void Hide() = 0;
  // The window closes: everything stops and no event reaches the show again.
  virtual void Close() = 0;
  // The item after the current one, for a player that prepares it ahead.
  virtual void ReadAhead(const TItemRecord&, int32_t) {}
};

// One row of the table of kinds: the kind's number in the item list and how
// its player is made. Create gives null when the show has no such items or no
// control for them; their items are then passed over.
struct TPlayerKind {
  uint8_t Kind;
  std::unique_ptr<TItemPlayer> (*Create)(const TPlayerSetup& setup);
};

// Every kind the show plays, in the order their controls are made.
extern const TPlayerKind PlayerKinds[4];

// For the clean-up steps after a failure, which must not fail in turn.
template <typename TStep>
void Quietly(TStep step) {
  try {
    step();
  } catch (...) {
  }
}
