#pragma once
// The effects page of the studio: every transition effect of the player as a
// small tile showing its frame at mid-transition, played between the user's
// own two pictures while the pointer rests on it or it is selected; a tick
// per tile, the chosen effects as a list in the show's order, and the choice
// between taking them in turn or at random. The tiles are drawn by the
// player's own effect kernels, so what a tile plays is what the show plays.

#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <QWidget>
#include <vector>

#include "Bitmap32.h"

class QButtonGroup;
class QListView;
class QListWidget;
class QTimer;
class TEffectTiles;

// The chosen effects in the order the show takes them, apart from any widget.
// Numbers are kept as the player plays them: 0 shows the picture at once,
// 1..127 are the effects. A number listed twice stays twice (in random order
// it is then drawn twice as often); ticking (or dropping a tile) adds an
// effect once, unticking takes every entry of it away.
class TEffectChoice {
 public:
  // The effect the player shows for a stored number: it keeps the low byte,
  // and 128..255 wrap round onto 1..127.
  static int PlayedStyle(int stored);

  void Load(const std::vector<int>& styles);
  const std::vector<int>& Styles() const { return List; }
  bool Contains(int style) const;
  // Whether the list changed. A style newly chosen goes in at row (-1 or
  // past the end: at the end).
  bool SetChosen(int style, bool chosen, int row = -1);
  void RemoveAt(int row);

 private:
  std::vector<int> List;
};

class TEffectsPicker : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize TileSize{160, 90};
  // One played transition, then the picture held; the next plays back.
  static constexpr int TransitionMs = 1000;  // the show's own length: 25 steps of 40 ms
  static constexpr int PauseMs = 700;

  explicit TEffectsPicker(QWidget* parent = nullptr);
  ~TEffectsPicker() override;

  // The pictures the tiles play between, cut to a tile around their middle
  // (a thumbnail is plenty); a null image leaves a picture of our own.
  void SetPictures(const QImage& from, const QImage& to);
  // The manifest's TransitionOrder and TransitionStyles. An order other than
  // In Turn (0) or Random (1) is kept as it is until the user picks one.
  void Load(int transitionOrder, const std::vector<int>& styles);
  int TransitionOrder() const { return Order; }
  std::vector<int> TransitionStyles() const { return Choice.Styles(); }

  // What the tile of that style (0..127) shows now: its frame at
  // mid-transition, or the moment of its animation while it plays.
  QImage TileImage(int style);
  // The frame of style at progress 0..1 between the two tile pictures.
  QImage TileFrame(int style, double progress) const;
  // Where the tick of a tile lies in the grid's viewport.
  QRect TickRect(int style) const;
  // Whether any tile is playing: the grid does no work while none is.
  bool Animating() const;

 signals:
  void Changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct TAnimation {
    int Style;
    qint64 Started;
    double Shown = -1;  // what Frame shows: 0..1 on the way there, 2..3 back; -1 nothing yet
    QImage Frame;
  };

  // Draws the next frame of each playing tile; the animation timer calls it.
  void AdvanceFrame();
  const QImage& Still(int style);
  void Tick(int style, bool chosen);
  void AddSelected();
  // Tiles dragged from the grid and dropped on the list before row.
  void DropTiles(int row, const std::vector<int>& styles);
  void RemoveSelected();
  void ListMoved();
  void ChoiceChanged();
  void FillList();
  void SetHovered(int style);
  void UpdateAnimations();

  TEffectChoice Choice;
  int Order = 0;
  TBitmap32 FromTile, ToTile;
  std::vector<QImage> Stills;  // by style, drawn when first shown
  std::vector<TAnimation> Animations;
  int Hovered = -1;
  QElapsedTimer Clock;

  TEffectTiles* Tiles;
  QListView* Grid;
  QListWidget* ChosenList;
  QButtonGroup* OrderButtons;
  QTimer* AnimationTimer;
  bool FillingList = false;
};
