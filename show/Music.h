#pragma once
// Background music: a media player below the visible screen plays the music
// list with a pause between pieces, independent of the items on screen.

#include <QtCore/QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "ItemPlayer.h"
#include "MediaControls.h"
#include "ShowTimer.h"

struct TShowServices;

// The pause between two music pieces, in timer milliseconds.
int MusicPauseMs(int32_t seconds);

class TBackgroundMusic {
 public:
  TBackgroundMusic(QObject* owner, TScreenSaverFile& package, const TStartupState& startup);

  // Starts the first piece, when the show has music and a player for it.
  void CreateMusicPlayer(const TShowServices& services, QWidget* window);
  void Close();

  void TimerMusicTimer();
  void MusicPlayStateChange(int32_t oldState, int32_t newState);
  int MusicPause() const;  // before the next piece, in timer milliseconds
  // Goes on with the piece a restarted show was playing (one of the list).
  void ResumeAt(int32_t piece);

  TTimer TimerMusic;
  std::unique_ptr<TWindowsMediaPlayer> MusicPlayer;
  int32_t MusicIndex = 0;
  int32_t MusicPiece = 0;  // the piece handed to the player last

 private:
  // Whether this process may play the music now (TShowServices::MayPlayMusic).
  std::function<bool()> MayPlay;
  TScreenSaverFile& Package;
  const TStartupState& Startup;
  // Whether the piece last loaded ever opened (see MusicPause).
  bool MusicOpened = false;
};
