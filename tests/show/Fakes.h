#pragma once
// In-process stand-ins for the desktop and the media controls: they record
// what the show asked of them, and tests fire the controls' events by hand.

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MediaControls.h"
#include "SystemSwitches.h"

using TCallLog = std::vector<std::string>;

class TFakeScreenSaverSwitch final : public TScreenSaverSwitch {
 public:
  void SetActive(bool active) override { Calls.push_back(active); }
  std::vector<bool> Calls;
};

class TFakePointer final : public TPointer {
 public:
  TPoint Pos() const override { return Current; }
  void SetPos(TPoint pos) override {
    Current = pos;
    Moves.push_back(pos);
  }
  TPoint Current{400, 300};
  std::vector<TPoint> Moves;
};

// What every fake control shares: bounds, visibility, a log of calls.
template <typename TBase>
class TFakeControl : public TBase {
 public:
  explicit TFakeControl(TCallLog& log) : Log(log) {}
  void SetBounds(const QRect& bounds) override { Bounds = bounds; }
  void SetVisible(bool visible) override { IsVisible = visible; }
  bool Visible() const override { return IsVisible; }
  void SetCursor(int cursor) override { Cursor = cursor; }
  QRect Bounds;
  bool IsVisible = true;
  int Cursor = 0;

 protected:
  void Record(const std::string& call) { Log.push_back(call); }
  TCallLog& Log;
};

class TFakeFlash final : public TFakeControl<TShockwaveFlash> {
 public:
  using TFakeControl::TFakeControl;
  void SetFocus() override { Focused = true; }
  void SetMenu(bool) override {}
  void SetBackgroundColor(int32_t) override {}
  void SetMovie(const std::string& path) override { Record("flash.Movie " + path); }
  // Kept apart from the log: a hint, given whenever the show looks ahead.
  void LoadMovieAhead(const std::string& path) override { Ahead.push_back(path); }
  std::vector<std::string> Ahead;
  void Play() override { Record("flash.Play"); }
  void Stop() override {
    Record("flash.Stop");
    if (ThrowOnStop) throw std::runtime_error("the control is gone");
  }
  void GotoFrame(int32_t frame) override { Record("flash.GotoFrame " + std::to_string(frame)); }
  int32_t CurrentFrame() override { return Frame; }
  int32_t Frame = 0;  // what the movie shows now
  bool Focused = false;
  bool ThrowOnStop = false;
};

class TFakeRealAudio final : public TFakeControl<TRealAudio> {
 public:
  using TFakeControl::TFakeControl;
  void SetBounds(const QRect& bounds) override {
    Bounds = bounds;
    Placements.push_back(bounds);
  }
  void SetControls(const std::string&) override {}
  void SetSource(const std::string& path) override { Record("real.Source " + path); }
  void SetAutoStart(bool) override {}
  void DoPlay() override { Record("real.DoPlay"); }
  void DoStop() override { Record("real.DoStop"); }
  void SetMute(bool mute) override { Record(mute ? "real.Mute on" : "real.Mute off"); }
  void SetVolume(int32_t volume) override { Record("real.Volume " + std::to_string(volume)); }
  int32_t GetClipWidth() override { return ClipWidth; }
  int32_t GetClipHeight() override { return ClipHeight; }
  int32_t GetPosition() override { return PositionMs; }
  void SetPosition(int32_t ms) override {
    Record("real.Position " + std::to_string(ms));
    PositionMs = ms;
  }
  // Reports a state as the control would, through a copy of the handler,
  // which the show may detach while it runs.
  void Report(int32_t state) {
    if (auto handler = OnPlayStateChange) handler(state);
  }
  int32_t ClipWidth = 320, ClipHeight = 240;
  int32_t PositionMs = 0;
  std::vector<QRect> Placements;
};

class TFakeMediaPlayer final : public TFakeControl<TWindowsMediaPlayer> {
 public:
  using TFakeControl::TFakeControl;
  void SetShowControls(bool) override {}
  void SetClickToPlay(bool) override {}
  void SetAutoStart(bool) override {}
  void SetEnableContextMenu(bool) override {}
  void SetMute(bool mute) override { Record(mute ? "wmp.Mute on" : "wmp.Mute off"); }
  void SetFileName(const std::string& path, double start) override {
    std::ostringstream call;
    call << "wmp.FileName " << path;
    if (start != 0) call << " from " << start;
    Record(call.str());
    Position = start;
  }
  int32_t ImageSourceWidth() override { return SourceWidth; }
  int32_t ImageSourceHeight() override { return SourceHeight; }
  int32_t PlayState() override { return State; }
  double CurrentPosition() override { return Position; }
  void SetCurrentPosition(double seconds) override {
    std::ostringstream call;
    call << "wmp.CurrentPosition " << seconds;
    Record(call.str());
    Position = seconds;
  }
  void Open(const std::string& path) override {
    Record("wmp.Open " + path);
    if (ThrowOnOpen) throw std::runtime_error("cannot open");
  }
  void Play() override {
    Record("wmp.Play");
    State = 2;
  }
  void Stop() override {
    Record("wmp.Stop");
    State = 0;
  }
  // Reports a change of play state as the control would.
  void Report(int32_t newState) {
    const int32_t old = std::exchange(State, newState);
    if (auto handler = OnPlayStateChange) handler(old, newState);
  }
  int32_t State = 0;
  double Position = 0;  // seconds into the file
  int32_t SourceWidth = 320, SourceHeight = 240;
  bool ThrowOnOpen = false;
};

// Creates fakes for the kinds marked available; the others raise like a
// machine without the control. Keeps a non-owning view of what it made.
class TFakeControls final : public TMediaControlFactory {
 public:
  bool Flash = true, Real = true, MediaPlayer = true;
  TCallLog Log;
  TFakeFlash* LastFlash = nullptr;
  TFakeRealAudio* LastReal = nullptr;
  std::vector<TFakeMediaPlayer*> MediaPlayers;
  // What an install of the Flash engine finds beside the executable.
  bool FlashInstallable = false;
  std::vector<std::string> FlashInstalls;

  std::unique_ptr<TShockwaveFlash> CreateFlash(QWidget*) override {
    if (!Flash) throw EControlUnavailable("no Flash");
    auto c = std::make_unique<TFakeFlash>(Log);
    LastFlash = c.get();
    return c;
  }
  std::unique_ptr<TRealAudio> CreateRealAudio(QWidget*) override {
    if (!Real) throw EControlUnavailable("no RealMedia");
    auto c = std::make_unique<TFakeRealAudio>(Log);
    LastReal = c.get();
    return c;
  }
  std::unique_ptr<TWindowsMediaPlayer> CreateMediaPlayer(QWidget*) override {
    if (!MediaPlayer) throw EControlUnavailable("no media player");
    auto c = std::make_unique<TFakeMediaPlayer>(Log);
    MediaPlayers.push_back(c.get());
    return c;
  }
  bool InstallFlash(const std::string& exeFolder) override {
    FlashInstalls.push_back(exeFolder);
    return FlashInstallable;
  }
};
