// The table of kinds: every kind of media item the show plays, and how its
// player is made. A new kind is a new player and a new row.

#include "Flash.h"
#include "ItemPlayer.h"
#include "Pictures.h"
#include "Video.h"

namespace {

std::unique_ptr<TItemPlayer> CreatePicturePlayer(const TPlayerSetup& setup) {
  return std::make_unique<TPicturePlayer>(setup);
}

}  // namespace

const TPlayerKind PlayerKinds[4] = {
    {ikImage, CreatePicturePlayer},
    {ikFlash, TFlashPlayer::Create},
    {ikRealMedia, TRealPlayer::Create},
    {ikWindowsMedia, TVideoPlayer::Create},
};
