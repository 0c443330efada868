#pragma once
// What the show relies on from its three embedded media controls: a Flash
// player, a RealMedia player and a Windows Media player. The show only talks
// to these interfaces; real backends and test fakes implement them. Events are
// plain callbacks, always raised on the GUI thread.

#include <QtCore/QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class QWidget;

// The states the controls report, in the numbers the controls have always
// used: backends report them, the show and the test fakes compare with them.
enum TPlayState : int32_t { psStopped = 0, psPaused = 1, psPlaying = 2, psWaiting = 3 };
enum TOpenState : int32_t { osClosed = 0, osOpening = 5, osOpen = 6 };
enum TRealState : int32_t { rsStopped = 0, rsContacting = 1, rsBuffering = 2, rsPlaying = 3 };
enum TFlashReadyState : int32_t { frComplete = 4 };

// Raised when a control cannot be created on this machine.
class EControlUnavailable : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What every control is as a child window of the show.
class TMediaControl {
 public:
  virtual ~TMediaControl() = default;
  virtual void SetBounds(const QRect& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  // -1 no pointer, 0 the default pointer, -2 the arrow.
  virtual void SetCursor(int cursor) = 0;
};

class TShockwaveFlash : public TMediaControl {
 public:
  virtual void SetFocus() = 0;  // keys go to the movie
  virtual void SetMenu(bool menu) = 0;
  virtual void SetBackgroundColor(int32_t color) = 0;
  virtual void SetMovie(const std::string& pathOrUrl) = 0;
  // The movie likely to be given next: a control may load it ahead, out of
  // sight, so that SetMovie with the same name starts it at once. A hint
  // only: it reports nothing, and any other SetMovie still plays.
  virtual void LoadMovieAhead(const std::string& /*pathOrUrl*/) {}
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void GotoFrame(int32_t frame) = 0;
  virtual int32_t CurrentFrame() = 0;

  // frComplete: the movie is completely loaded.
  std::function<void(int32_t newState)> OnReadyStateChange;
  // The movie given last cannot play: not there, not a movie, or the engine
  // refused it. Comes instead of the ready state.
  std::function<void()> OnLoadFailed;
};

class TRealAudio : public TMediaControl {
 public:
  virtual void SetControls(const std::string& controls) = 0;
  virtual void SetSource(const std::string& pathOrUrl) = 0;
  // The further option the show switches off at creation: no playback
  // before DoPlay.
  virtual void SetAutoStart(bool autoStart) = 0;
  virtual void DoPlay() = 0;
  virtual void DoStop() = 0;
  virtual void SetMute(bool mute) = 0;
  virtual void SetVolume(int32_t volume) = 0;
  virtual int32_t GetClipWidth() = 0;  // valid once the state is rsPlaying
  virtual int32_t GetClipHeight() = 0;
  // Milliseconds into the clip; 0 with none loaded. Set while the clip opens,
  // it starts there; while it plays, it moves there; with none, nothing.
  virtual int32_t GetPosition() = 0;
  virtual void SetPosition(int32_t ms) = 0;

  // A TRealState.
  std::function<void(int32_t newState)> OnPlayStateChange;
};

class TWindowsMediaPlayer : public TMediaControl {
 public:
  virtual void SetShowControls(bool show) = 0;
  virtual void SetClickToPlay(bool click) = 0;
  virtual void SetAutoStart(bool autoStart) = 0;
  virtual void SetEnableContextMenu(bool enable) = 0;
  virtual void SetMute(bool mute) = 0;
  // With AutoStart on, setting a file starts it, start seconds into it (a
  // resumed piece opens once, at its place); an empty name unloads.
  virtual void SetFileName(const std::string& path, double start = 0) = 0;
  virtual int32_t ImageSourceWidth() = 0;  // valid once the open state is osOpen
  virtual int32_t ImageSourceHeight() = 0;
  virtual int32_t PlayState() = 0;  // a TPlayState
  // Seconds into the file; 0 with none loaded. Set while the file opens,
  // it starts there; while it plays, it moves there; with none, nothing.
  // A file started past its end opens and ends at once, as one played to
  // its end.
  virtual double CurrentPosition() = 0;
  virtual void SetCurrentPosition(double seconds) = 0;
  virtual void Open(const std::string& path) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;

  std::function<void(int32_t oldState, int32_t newState)> OnOpenStateChange;  // TOpenState
  std::function<void(int32_t oldState, int32_t newState)> OnPlayStateChange;  // TPlayState
};

// Creates the controls. Each Create raises EControlUnavailable when the control
// cannot be made here; parent may be null (the start-up probes).
class TMediaControlFactory {
 public:
  virtual ~TMediaControlFactory() = default;
  virtual std::unique_ptr<TShockwaveFlash> CreateFlash(QWidget* parent) = 0;
  virtual std::unique_ptr<TRealAudio> CreateRealAudio(QWidget* parent) = 0;
  virtual std::unique_ptr<TWindowsMediaPlayer> CreateMediaPlayer(QWidget* parent) = 0;

  // The start-up probe for Flash. By default it creates and frees a control;
  // a heavy engine answers from its files instead, without starting.
  virtual bool ProbeFlash();
  // Flash is missing and the show has Flash items: installs the engine from
  // the "flash" folder beside the executable for later runs. False when there
  // is nothing there to install.
  virtual bool InstallFlash(const std::string& exeFolder);
};

// The factory of this build: no control backend exists yet, so every
// creation fails and the show runs its pictures alone.
class TUnavailableControls final : public TMediaControlFactory {
 public:
  std::unique_ptr<TShockwaveFlash> CreateFlash(QWidget* parent) override;
  std::unique_ptr<TRealAudio> CreateRealAudio(QWidget* parent) override;
  std::unique_ptr<TWindowsMediaPlayer> CreateMediaPlayer(QWidget* parent) override;
};

// Start-up probes: true when one instance can be created and released.
struct TControlAvailability {
  bool Flash = false;
  bool RealPlayer = false;
  bool MediaPlayer = false;
};
// Probes the kinds marked in wanted and leaves the others false: a probe may
// load a whole engine, which a show without that kind of item never uses.
TControlAvailability ProbeControls(TMediaControlFactory& factory,
                                   const TControlAvailability& wanted = {true, true, true});
