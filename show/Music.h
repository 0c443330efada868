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

// A place in the music: a piece of the list and seconds into it.
struct TMusicPoint {
  int32_t Piece = 0;
  double Position = 0;
};

class TBackgroundMusic {
 public:
  TBackgroundMusic(QObject* owner, TScreenSaverFile& package, const TStartupState& startup);

  // Starts the first piece, when the show has music and a player for it.
  void CreateMusicPlayer(const TShowServices& services, QWidget* window);
  void Close();

  void TimerMusicTimer();
  void MusicPlayStateChange(int32_t oldState, int32_t newState);
  int MusicPause() const;  // before the next piece, in timer milliseconds
  // Goes on with the piece a restarted show was playing (one of the list),
  // in any order, from where it was; a place past the piece's end goes on
  // with the next, as the piece would have when it ended.
  void ResumeAt(const TMusicPoint& point);
  // Where a restarted show would go on: the piece loaded and how far it has
  // played; between pieces, the one to come from its start.
  TMusicPoint ResumePoint() const;

  TTimer TimerMusic;
  std::unique_ptr<TWindowsMediaPlayer> MusicPlayer;
  int32_t MusicIndex = 0;  // the piece to come
  int32_t MusicPiece = 0;  // the piece handed to the player last

 private:
  // Whether this process may play the music now (TShowServices::MayPlayMusic).
  std::function<bool()> MayPlay;
  TScreenSaverFile& Package;
  const TStartupState& Startup;
  // Whether the piece last loaded ever opened (see MusicPause).
  bool MusicOpened = false;
  // MusicPiece is with the player and has not ended.
  bool PieceLoaded = false;
  // Where the piece to come starts: a resumed show's place in it, once.
  double StartPosition = 0;
};
