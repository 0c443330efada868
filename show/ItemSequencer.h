#pragma once
// The item sequencer: on each tick of TimerPlayer it picks the next media
// item, shows its caption, swaps the visible viewer when the kind changes and
// hands the item to the player of its kind. The timer then stays off until
// that player reports the item over.

#include <QtCore/QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "ItemPlayer.h"
#include "ShowTimer.h"

class QLabel;

class TItemSequencer {
 public:
  TItemSequencer(QObject* owner, TScreenSaverFile& package, TItemHost& host, QLabel* caption);

  // Makes a player for each kind in the table of kinds.
  void CreatePlayers(const TPlayerSetup& setup);
  // The player of a kind; null for a kind the show cannot play.
  TItemPlayer* Player(uint8_t kind) const;
  template <typename TPlayer>
  TPlayer* PlayerAs(uint8_t kind) const {
    return dynamic_cast<TPlayer*>(Player(kind));
  }

  // The window is being shown: the first picture is read meanwhile.
  void Prepare();
  // The first frame is on screen: the first item follows at once.
  void Start();
  void Close();
  void TimerPlayerTimer();
  // Goes on after the item a restarted show showed last, with its transition
  // counter; an item outside the list is ignored.
  void ResumeFrom(int32_t item, int32_t transitionCounter);
  int32_t TransitionCounter() const;

  // What the players report, through the window.
  void SetPause(int ms);
  void ItemOver();
  void ReadNextItemAhead();

  TTimer TimerPlayer;
  int32_t CurrentIndex = -1;
  int32_t DrawnNext = -1;  // random order: the next item, once drawn
  uint8_t CurrentKind = 0;
  // Called each time an item has been handed to its player.
  std::function<void()> OnHandedOver;

 private:
  int32_t NextIndex();
  void HideViewer(uint8_t kind);
  void ShowViewer(uint8_t kind);
  void HandOver(const TItemRecord& item);

  TScreenSaverFile& Package;
  TItemHost& Host;
  QLabel* LabelCaption;
  // Indexed by kind; 0 stands for no kind.
  std::array<std::unique_ptr<TItemPlayer>, 5> Players;
};
