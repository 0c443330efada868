#include "MpvControls.h"

#include <QtCore/QPointer>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "MpvVideoView.h"

namespace {

// What both controls share: the engine and, inside a parent, the picture.
template <typename TBase>
class TMpvControl : public TBase {
 public:
  TMpvControl(const TMpvOptions& options, QWidget* parent)
      : Engine(std::make_unique<TMpvEngine>(options)) {
    if (!parent) return;
    View = new TMpvVideoView(*Engine, parent);
    // Behind its siblings, so that the caption stays in front.
    View->lower();
  }
  ~TMpvControl() override {
    // The picture's render context must go before the engine it renders.
    delete View.data();
  }

  void SetBounds(const QRect& bounds) override {
    if (View) View->setGeometry(bounds);
  }
  void SetVisible(bool visible) override {
    if (View) View->setVisible(visible);
  }
  bool Visible() const override { return View && !View->isHidden(); }
  void SetCursor(int cursor) override {
    if (!View) return;
    if (cursor == -1)
      View->setCursor(Qt::BlankCursor);
    else if (cursor == -2)
      View->setCursor(Qt::ArrowCursor);
    else
      View->unsetCursor();
  }

 protected:
  std::unique_ptr<TMpvEngine> Engine;
  QPointer<TMpvVideoView> View;  // owned by the parent, which may go first
};

class TMpvMediaPlayer final : public TMpvControl<TWindowsMediaPlayer> {
 public:
  TMpvMediaPlayer(const TMpvOptions& options, QWidget* parent) : TMpvControl(options, parent) {
    Engine->OnOpened = [this] {
      SetOpenState(osOpen);
      SetPlayState(Engine->Paused() ? psPaused : psPlaying);
    };
    Engine->OnEnded = [this] { Closed(); };
  }

  // The engine never shows controls or a menu and takes no clicks.
  void SetShowControls(bool) override {}
  void SetClickToPlay(bool) override {}
  void SetEnableContextMenu(bool) override {}
  void SetAutoStart(bool autoStart) override { AutoStart = autoStart; }
  void SetMute(bool mute) override { Engine->SetMute(mute); }
  void SetFileName(const std::string& path, double start) override {
    if (path.empty())
      Stop();
    else
      Load(path, start);
  }
  int32_t ImageSourceWidth() override { return Engine->SourceWidth(); }
  int32_t ImageSourceHeight() override { return Engine->SourceHeight(); }
  int32_t PlayState() override { return State; }
  double CurrentPosition() override { return Engine->Position(); }
  void SetCurrentPosition(double seconds) override { Engine->Seek(seconds); }
  void Open(const std::string& path) override { Load(path, 0); }
  void Play() override {
    Engine->SetPaused(false);
    if (OpenState == osOpen) SetPlayState(psPlaying);
  }
  void Stop() override {
    Engine->Stop();
    Closed();
  }

 private:
  void Load(const std::string& path, double start) {
    Engine->Load(path, !AutoStart, start);
    // Waiting, not stopped: a file that fails then reports its stop.
    SetOpenState(osOpening);
    SetPlayState(psWaiting);
  }
  void Closed() {
    SetOpenState(osClosed);
    SetPlayState(psStopped);
  }
  // Changes reach the show later through the event loop, never from inside
  // one of its own calls.
  void SetPlayState(int32_t state) {
    if (state == State) return;
    const int32_t old = std::exchange(State, state);
    Engine->Post([this, old, state] {
      if (auto handler = OnPlayStateChange) handler(old, state);
    });
  }
  void SetOpenState(int32_t state) {
    if (state == OpenState) return;
    const int32_t old = std::exchange(OpenState, state);
    Engine->Post([this, old, state] {
      if (auto handler = OnOpenStateChange) handler(old, state);
    });
  }

  bool AutoStart = true;
  int32_t State = psStopped;
  int32_t OpenState = osClosed;
};

class TMpvRealAudio final : public TMpvControl<TRealAudio> {
 public:
  TMpvRealAudio(const TMpvOptions& options, QWidget* parent) : TMpvControl(options, parent) {
    Engine->OnOpened = [this] { SetState(rsPlaying); };
    // Playing again after waiting for data is reported as a new start.
    Engine->OnBuffering = [this](bool buffering) {
      if (State == rsPlaying && buffering) SetState(rsBuffering);
      if (State == rsBuffering && !buffering) SetState(rsPlaying);
    };
    Engine->OnEnded = [this] { SetState(rsStopped); };
  }

  // Only the picture exists: the engine has no buttons to show.
  void SetControls(const std::string&) override {}
  void SetSource(const std::string& pathOrUrl) override {
    Source = pathOrUrl;
    if (AutoStart) DoPlay();
  }
  void SetAutoStart(bool autoStart) override { AutoStart = autoStart; }
  void DoPlay() override {
    Engine->Load(Source, false);
    SetState(rsContacting);
  }
  void DoStop() override {
    Engine->Stop();
    SetState(rsStopped);
  }
  void SetMute(bool mute) override { Engine->SetMute(mute); }
  void SetVolume(int32_t volume) override { Engine->SetVolume(std::clamp(volume, 0, 1000) / 10.0); }
  int32_t GetClipWidth() override { return Engine->SourceWidth(); }
  int32_t GetClipHeight() override { return Engine->SourceHeight(); }
  int32_t GetPosition() override {
    return int32_t(std::min(Engine->Position() * 1000, double(INT32_MAX)));
  }
  void SetPosition(int32_t ms) override { Engine->Seek(ms / 1000.0); }

 private:
  void SetState(int32_t state) {
    if (state == State) return;
    State = state;
    Engine->Post([this, state] {
      if (auto handler = OnPlayStateChange) handler(state);
    });
  }

  std::string Source;
  bool AutoStart = false;
  int32_t State = rsStopped;
};

}  // namespace

std::unique_ptr<TShockwaveFlash> TMpvControls::CreateFlash(QWidget*) {
  throw EControlUnavailable("The media engine plays no Flash movies");
}

std::unique_ptr<TRealAudio> TMpvControls::CreateRealAudio(QWidget* parent) {
  return std::make_unique<TMpvRealAudio>(Options, parent);
}

std::unique_ptr<TWindowsMediaPlayer> TMpvControls::CreateMediaPlayer(QWidget* parent) {
  return std::make_unique<TMpvMediaPlayer>(Options, parent);
}
