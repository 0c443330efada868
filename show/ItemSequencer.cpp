#include "ItemSequencer.h"

#include <QtWidgets/QLabel>
#include <algorithm>
#include <iterator>

#include "Caption.h"
#include "Pictures.h"
#include "Random.h"
#include "UnitScreenSaverFile.h"

TItemSequencer::TItemSequencer(QObject* owner, TScreenSaverFile& package, TItemHost& host,
                               QLabel* caption)
    : TimerPlayer(owner), Package(package), Host(host), LabelCaption(caption) {
  TimerPlayer.OnTimer = [this] { TimerPlayerTimer(); };
}

void TItemSequencer::CreatePlayers(const TPlayerSetup& setup) {
  for (const TPlayerKind& kind : PlayerKinds) Players.at(kind.Kind) = kind.Create(setup);
}

TItemPlayer* TItemSequencer::Player(uint8_t kind) const {
  return kind < Players.size() ? Players[kind].get() : nullptr;
}

void TItemSequencer::Prepare() {
  for (const auto& player : Players)
    if (player) player->Prepare();
  CurrentIndex = -1;
  // The first item is prepared while the window maps.
  ReadNextItemAhead();
}

void TItemSequencer::Start() {
  if (Package.MediaItems.Count() > 0) {
    TimerPlayer.SetInterval(1);
    TimerPlayer.SetEnabled(true);
  }
  for (const auto& player : Players)
    if (player) player->Start();
}

void TItemSequencer::Close() {
  TimerPlayer.SetEnabled(false);
  // Each player stops on its own: one whose control fails to stop keeps
  // none of the others running.
  for (const auto& player : Players)
    if (player) Quietly([&] { player->Close(); });
}

// Random order draws the next item once, maybe ahead of its tick to read its
// picture early; any other order value repeats the list, since keeping the
// index there would leave it outside the list for good.
int32_t TItemSequencer::NextIndex() {
  const int32_t n = Package.MediaItems.Count();
  if (n <= 0) return -1;
  if (Package.MediaPlayOrder != 1) return CurrentIndex + 1 >= n ? 0 : CurrentIndex + 1;
  if (DrawnNext < 0 || DrawnNext >= n) DrawnNext = Random(n);
  return DrawnNext;
}

void TItemSequencer::TimerPlayerTimer() {
  TimerPlayer.SetEnabled(false);
  const int32_t n = Package.MediaItems.Count();
  if (n <= 0) return;
  try {
    CurrentIndex = NextIndex();
    DrawnNext = -1;
    TItemRecord item;
    Package.MediaItems.GetItem(CurrentIndex, item);
    LabelCaption->setText(DecodeHeaderText(item.Caption));
    if (item.Kind != CurrentKind) {
      HideViewer(CurrentKind);
      CurrentKind = item.Kind;
      ShowViewer(CurrentKind);
    }
    HandOver(item);
    if (OnHandedOver) OnHandedOver();
    // A picture has the next item read once its transition has ended; behind
    // a movie, a video or anything else the view is idle from the start (the
    // Flash control puts a next movie off until its own has started).
    if (item.Kind != ikImage) ReadNextItemAhead();
  } catch (...) {
    // The item cannot be played: the show goes on with the next one.
    Host.MoveOnAfter(SkipPauseMs);
  }
}

void TItemSequencer::ResumeFrom(int32_t item, int32_t transitionCounter) {
  if (item < 0 || item >= Package.MediaItems.Count()) return;
  CurrentIndex = item;  // the next tick shows the one after it
  DrawnNext = -1;
  if (auto* pictures = PlayerAs<TPicturePlayer>(ikImage)) {
    pictures->TransitionCounter = transitionCounter;
    pictures->DrawnTransition = -1;
  }
  // What was read ahead at the start was the first item, with the first
  // transition.
  ReadNextItemAhead();
}

int32_t TItemSequencer::TransitionCounter() const {
  const auto* pictures = PlayerAs<TPicturePlayer>(ikImage);
  return pictures ? pictures->TransitionCounter : 0;
}

void TItemSequencer::HideViewer(uint8_t kind) {
  if (TItemPlayer* player = Player(kind)) player->Hide();
}

void TItemSequencer::ShowViewer(uint8_t kind) {
  if (TItemPlayer* player = Player(kind)) player->ShowViewer();
  LabelCaption->raise();
}

void TItemSequencer::HandOver(const TItemRecord& item) {
  TItemPlayer* player = Player(item.Kind);
  if (player)
    player->Show(item, CurrentIndex);
  else if (std::any_of(std::begin(PlayerKinds), std::end(PlayerKinds),
                       [&](const TPlayerKind& kind) { return kind.Kind == item.Kind; }))
    Host.MoveOnAfter(SkipPauseMs);  // a kind whose control is missing
  else
    Host.MoveOnAfter(1);  // a kind the show does not know
}

void TItemSequencer::SetPause(int ms) { TimerPlayer.SetInterval(ms); }

void TItemSequencer::ItemOver() { TimerPlayer.SetEnabled(true); }

// Only a player that prepares anything ahead (pictures and Flash movies, not
// by address) does something with the next item now.
void TItemSequencer::ReadNextItemAhead() {
  const int32_t next = NextIndex();
  if (next < 0) return;
  TItemRecord item;
  try {
    Package.MediaItems.GetItem(next, item);
  } catch (...) {
    return;  // its tick passes it over
  }
  if (TItemPlayer* player = Player(item.Kind)) player->ReadAhead(item, next);
}
