#pragma once
// Where a hosted show goes on after its host restarts it. A host ends its
// saver and starts it again at every cycle; without this a show in list
// order would begin at its first item each time and never reach its end.
// One small file a saver under $XDG_STATE_HOME/saver (~/.local/state/saver),
// written whole under a temporary name and renamed, at each item and when
// the show ends (where the music is has moved on since the item). It names
// the saver's items by a hash of both lists, so that a saver whose items
// changed begins again at the first. No Qt.

#include <cstdint>
#include <optional>
#include <string>

class TItemList;

struct TResumePoint {
  int32_t Item = -1;              // the item shown last
  int32_t TransitionCounter = 0;  // the transitions drawn up to it
  int32_t MusicPiece = 0;         // the piece of music that played
  double MusicPosition = 0;       // and how far, in seconds
  friend bool operator==(const TResumePoint&, const TResumePoint&) = default;
};

// $XDG_STATE_HOME/saver, or ~/.local/state/saver.
std::string ResumeStateFolder();

// A hash of every field of every item of both lists, as hex.
std::string ItemListsKey(const TItemList& media, const TItemList& music);

class TResumeState {
 public:
  // The state of the saver in saverPath, whose lists hash to itemsKey, kept
  // in folder (made when first saved). A host runs one show a monitor, each
  // its own: place tells them apart (where its window is).
  TResumeState(const std::string& folder, const std::string& saverPath, std::string itemsKey,
               const std::string& place = "");

  // The point saved last for these same items; nothing when there is none,
  // it is of other items, or it cannot be read.
  std::optional<TResumePoint> Load() const;
  // Replaces the saved point; a failure is ignored (the next run begins at
  // the first item, as it would without this).
  void Save(const TResumePoint& point) const;

  const std::string& Path() const { return FilePath; }

 private:
  std::string FilePath;
  std::string ItemsKey;
};
