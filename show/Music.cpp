#include "Music.h"

#include <QtWidgets/QWidget>
#include <algorithm>
#include <climits>
#include <utility>

#include "PlayablePath.h"
#include "Random.h"
#include "ShowServices.h"
#include "StartupState.h"
#include "UnitScreenSaverFile.h"

namespace {
// How often a process whose music another plays asks for its turn again.
constexpr int MusicTurnWaitMs = 1000;
}  // namespace

int MusicPauseMs(int32_t seconds) {
  // A pause of 0 (or less) means none: the timer would never fire at 0 and
  // the music would end after its first piece.
  return int(std::clamp<int64_t>(int64_t(seconds) * 1000, 1, INT_MAX));
}

TBackgroundMusic::TBackgroundMusic(QObject* owner, TScreenSaverFile& package,
                                   const TStartupState& startup)
    : TimerMusic(owner), Package(package), Startup(startup) {
  TimerMusic.OnTimer = [this] { TimerMusicTimer(); };
}

void TBackgroundMusic::CreateMusicPlayer(const TShowServices& services, QWidget* window) {
  const int32_t n = Package.MusicItems.Count();
  if (n <= 0 || !Startup.MediaPlayerAvailable || Package.MusicMute) return;
  try {
    MusicPlayer = services.Controls->CreateMediaPlayer(window);
  } catch (...) {
    return;  // no engine after all: no music, no message
  }
  MusicPlayer->SetBounds(QRect(0, window->height(), 1, 1));
  MusicPlayer->OnPlayStateChange = [this](int32_t oldState, int32_t newState) {
    MusicPlayStateChange(oldState, newState);
  };
  // One piece picked at random for the whole show, played again after each
  // pause; in random order, the first of the draws.
  if (Package.MusicRandomOne || Package.MusicPlayOrder == 1) MusicIndex = Random(n);
  MayPlay = services.MayPlayMusic;
  TimerMusic.SetInterval(1);
  TimerMusic.SetEnabled(true);
}

void TBackgroundMusic::Close() {
  TimerMusic.SetEnabled(false);
  if (!MusicPlayer) return;
  MusicPlayer->OnPlayStateChange = nullptr;
  if (MusicPlayer->PlayState() == psPlaying) MusicPlayer->Stop();
}

void TBackgroundMusic::TimerMusicTimer() {
  TimerMusic.SetEnabled(false);
  if (MayPlay && !MayPlay()) {
    TimerMusic.SetInterval(MusicTurnWaitMs);
    TimerMusic.SetEnabled(true);
    return;
  }
  MusicPlayer->SetFileName("");
  MusicPlayer->Stop();
  TItemRecord piece;
  Package.MusicItems.GetItem(MusicIndex, piece);
  MusicPiece = MusicIndex;
  MusicOpened = false;
  PieceLoaded = false;
  const double start = std::exchange(StartPosition, 0.0);
  try {
    // The place goes with the file: set afterwards, it would have the engine
    // open the piece a second time.
    MusicPlayer->SetFileName(PlayablePath(piece, Startup), start);
    PieceLoaded = true;
  } catch (...) {
    // A piece that cannot be copied out (or is no file) is passed over after
    // the pause of a piece that failed; an error box over the running show
    // would help nobody.
    TimerMusic.SetInterval(MusicPause());
    TimerMusic.SetEnabled(true);
  }
  // The next piece is known from here on, so that a show ended between two
  // pieces goes on with the one it would have played. Orders the show does
  // not know play as Repeat, as the media list does.
  if (!Package.MusicRandomOne)
    MusicIndex = Package.MusicPlayOrder == 1 ? Random(Package.MusicItems.Count())
                                             : (MusicIndex + 1) % Package.MusicItems.Count();
}

void TBackgroundMusic::ResumeAt(const TMusicPoint& point) {
  if (point.Piece < 0 || point.Piece >= Package.MusicItems.Count()) return;
  MusicIndex = MusicPiece = point.Piece;
  StartPosition = point.Position;
}

TMusicPoint TBackgroundMusic::ResumePoint() const {
  if (MusicPlayer && PieceLoaded) return {MusicPiece, MusicPlayer->CurrentPosition()};
  return {MusicIndex, StartPosition};
}

void TBackgroundMusic::MusicPlayStateChange(int32_t oldState, int32_t newState) {
  if (newState == psPlaying) MusicOpened = true;
  if (newState != psStopped || newState == oldState) return;
  PieceLoaded = false;
  if (MusicPlayer->PlayState() == psPlaying) MusicPlayer->Stop();
  TimerMusic.SetInterval(MusicPause());
  TimerMusic.SetEnabled(true);
}

int TBackgroundMusic::MusicPause() const {
  // A piece that never opened could not play: with a pause of nothing, a
  // list of such pieces would keep the engine loading without end.
  const int pause = MusicPauseMs(Package.MusicInterval);
  return MusicOpened ? pause : std::max(pause, SkipPauseMs);
}
