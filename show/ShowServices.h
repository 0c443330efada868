#pragma once
// What the show window asks of the world around it; tests hand in fakes.

#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "HTTPGet.h"
#include "MediaControls.h"
#include "SystemSwitches.h"

class TResumeState;

// Every member has a default, so a list of the first few leaves the rest out.
struct TShowServices {
  TMediaControlFactory* Controls = nullptr;
  TScreenSaverSwitch* ScreenSaver = nullptr;
  TPointer* Pointer = nullptr;
  // Millisecond tick count for the dwell time; empty: the monotonic clock.
  std::function<uint32_t()> TickCount = {};
  // Makes the downloader of pictures given by web address; empty: none, and
  // such pictures are passed over.
  std::function<std::unique_ptr<THTTPGet>()> CreateDownloader = {};
  // The show draws into a window another program gives it; that program
  // handles input, locking and the desktop, so the show leaves them alone
  // (ScreenSaver and Pointer may then be null). A null ScreenSaver alone:
  // the desktop's idle handling is left alone.
  bool Hosted = false;
  // The one message the show gives itself (Flash cannot be installed);
  // empty: a message box with the error icon.
  std::function<void(const QString& text, const QString& caption)> ShowError = {};
  // Whether this process may play the music now; asked before each piece,
  // and again a second later while it says no (another process of the same
  // show plays it). Empty: always.
  std::function<bool()> MayPlayMusic = {};
  // Where a hosted show goes on after its host restarted it: read when the
  // show starts, written at each item and at the end. Null: the show begins
  // at its first.
  TResumeState* Resume = nullptr;
  // Told once, as the window begins to close and before its players are torn
  // down. Empty: nothing.
  std::function<void()> OnClose = {};
};
