#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <memory>

#include "Effects.h"
#include "EffectsPicker.h"
#include "PicShow.h"
#include "PicturePrep.h"
#include "UnitScreenSaverFile.h"

namespace {

using namespace std::chrono_literals;

// A busy picture of tile size, so no effect can pass on flat colour.
QImage Noise(uint32_t seed) {
  QImage image(TEffectsPicker::TileSize, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      reinterpret_cast<uint32_t*>(image.scanLine(y))[x] =
          0xFF000000u | ((uint32_t(x * 31 + y * 17) + seed) * 2654435761u >> 8);
  return image;
}

TBitmap32 ToBitmap(const QImage& image) {
  TBitmap32 bitmap(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(bitmap.Scanline(y), image.constScanLine(y), size_t(image.width()) * 4);
  return bitmap;
}

bool SamePixels(const QImage& tile, const TBitmap32& frame) {
  if (tile.size() != QSize(frame.Width(), frame.Height())) return false;
  for (int y = 0; y < tile.height(); ++y)
    if (std::memcmp(tile.constScanLine(y), frame.Scanline(y), size_t(frame.Width()) * 4) != 0)
      return false;
  return true;
}

QListView* Grid(TEffectsPicker& picker) { return picker.findChild<QListView*>("EffectsGrid"); }
QListWidget* ChosenList(TEffectsPicker& picker) {
  return picker.findChild<QListWidget*>("ChosenList");
}

TEST(EffectsPicker, LoadReadsBackWhatThePlayerPlays) {
  struct TCase {
    int Order;
    std::vector<int> Loaded, Expected;
  };
  // Kept as they are where they are the player's numbers; other numbers
  // become the effect the player makes of them (its low byte, wrapped).
  const TCase cases[] = {
      {0, {1, 5, 127, 0, 5}, {1, 5, 127, 0, 5}},
      {1, {}, {}},
      {1, {128, 200, 255, 256, -1}, {1, 73, 1, 0, 1}},
      {7, {42}, {42}},
  };
  TEffectsPicker picker;
  QSignalSpy changed(&picker, &TEffectsPicker::Changed);
  for (const TCase& c : cases) {
    picker.Load(c.Order, c.Loaded);
    EXPECT_EQ(picker.TransitionOrder(), c.Order);
    EXPECT_EQ(picker.TransitionStyles(), c.Expected);
    EXPECT_EQ(ChosenList(picker)->count(), int(c.Expected.size()));
  }
  EXPECT_EQ(changed.count(), 0) << "loading is not a change of the user's";

  // What the picker writes is what the show takes, in turn, one by one.
  picker.Load(0, {3, 200, 0, 127});
  TSingleFile package;
  package.TransitionOrder = uint8_t(picker.TransitionOrder());
  const std::vector<int> styles = picker.TransitionStyles();
  package.TransitionStyleCount = int32_t(styles.size());
  std::copy(styles.begin(), styles.end(), package.TransitionStyles);
  int32_t counter = 0;
  for (const int expected : {3, 73, 0, 127, 3})
    EXPECT_EQ(ChooseTransition(package, counter), expected);
}

TEST(EffectsPicker, OrderButtonsCarryThePackagesNames) {
  TEffectsPicker picker;
  picker.Load(0, {});
  auto* random = picker.findChild<QAbstractButton*>("Order1");
  ASSERT_NE(random, nullptr);
  EXPECT_EQ(picker.findChild<QAbstractButton*>("Order0")->text(), "In Turn");
  EXPECT_EQ(random->text(), "Random");
  QSignalSpy changed(&picker, &TEffectsPicker::Changed);
  random->click();
  EXPECT_EQ(picker.TransitionOrder(), 1);
  EXPECT_EQ(changed.count(), 1);
  // An order without a button stays as loaded, and neither button is on.
  picker.Load(5, {});
  EXPECT_FALSE(random->isChecked());
  EXPECT_EQ(picker.TransitionOrder(), 5);
}

TEST(EffectsPicker, TicksButtonsAndDragsMakeTheList) {
  TEffectsPicker picker;
  picker.resize(1000, 700);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  QListView* grid = Grid(picker);
  QAbstractItemModel* tiles = grid->model();
  QSignalSpy changed(&picker, &TEffectsPicker::Changed);
  picker.Load(0, {10, 20, 10});

  // A click on a tile's tick ticks it: added at the end; the space bar on
  // the current tile the same.
  grid->scrollTo(tiles->index(5, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, picker.TickRect(5).center());
  grid->setFocus();
  grid->setCurrentIndex(tiles->index(30, 0));
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_EQ(picker.TransitionStyles(), (std::vector<int>{10, 20, 10, 5, 30}));
  EXPECT_EQ(tiles->index(5, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(changed.count(), 2);

  // A double click on a tile unticks it: every entry of it goes. (Press and
  // release, then the second press comes as the double click.)
  grid->scrollTo(tiles->index(10, 0));
  const QPoint onPicture = grid->visualRect(tiles->index(10, 0)).topLeft() + QPoint(40, 30);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, onPicture);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, onPicture);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, onPicture);
  EXPECT_EQ(picker.TransitionStyles(), (std::vector<int>{20, 5, 30}));
  EXPECT_EQ(tiles->index(10, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

  // Add takes the tiles selected, in the grid's order, those not yet there.
  grid->selectionModel()->clearSelection();
  for (const int style : {8, 5, 7})
    grid->selectionModel()->select(tiles->index(style, 0), QItemSelectionModel::Select);
  picker.findChild<QPushButton*>("AddButton")->click();
  EXPECT_EQ(picker.TransitionStyles(), (std::vector<int>{20, 5, 30, 7, 8}));

  // Remove takes the entries selected in the list.
  QListWidget* list = ChosenList(picker);
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  picker.findChild<QPushButton*>("RemoveButton")->click();
  EXPECT_EQ(picker.TransitionStyles(), (std::vector<int>{5, 7, 8}));
  EXPECT_EQ(tiles->index(20, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // And so does Delete, even where the window has a Delete shortcut.
  QAction windowDelete(&picker);
  windowDelete.setShortcut(Qt::Key_Delete);
  picker.addAction(&windowDelete);
  QSignalSpy windowDeleted(&windowDelete, &QAction::triggered);
  list->setFocus();
  list->item(1)->setSelected(true);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(picker.TransitionStyles(), (std::vector<int>{5, 8}));
  EXPECT_EQ(windowDeleted.count(), 0);

  // A drop inside the list moves its rows as the model's move (the
  // test platform has no drag and drop of its own); the choice follows.
  picker.Load(0, {1, 2, 3, 4});
  changed.clear();
  ASSERT_TRUE(list->model()->moveRow({}, 0, {}, 3));
  EXPECT_EQ(picker.TransitionStyles(), (std::vector<int>{2, 3, 1, 4}));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(list->item(2)->text(),
            picker.findChild<QListView*>("EffectsGrid")->model()->index(1, 0).data().toString());

  // Tiles dropped on the list go in where they fall, in the grid's order,
  // each once: what the grid drags is what the list takes.
  changed.clear();
  auto dropTiles = [&](std::vector<int> styles, int row) {
    QModelIndexList dragged;
    for (const int style : styles) dragged << tiles->index(style, 0);
    std::unique_ptr<QMimeData> data(tiles->mimeData(dragged));
    ASSERT_TRUE(tiles->supportedDragActions() & Qt::CopyAction);
    ASSERT_TRUE(list->model()->canDropMimeData(data.get(), Qt::CopyAction, row, 0, {}));
    list->model()->dropMimeData(data.get(), Qt::CopyAction, row, 0, {});
  };
  dropTiles({9, 6}, 1);
  EXPECT_EQ(picker.TransitionStyles(), (std::vector<int>{2, 6, 9, 3, 1, 4}));
  EXPECT_EQ(tiles->index(9, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(list->item(1)->text(), tiles->index(6, 0).data().toString());
  EXPECT_EQ(changed.count(), 1);
  dropTiles({3, 11}, -1);  // 3 is there already
  EXPECT_EQ(picker.TransitionStyles(), (std::vector<int>{2, 6, 9, 3, 1, 4, 11}));
  dropTiles({2}, 0);
  EXPECT_EQ(changed.count(), 2);
}

// Each tile's still is the engine's own frame at 50 % between the same two
// pictures, for every style the grid offers.
TEST(EffectsPicker, TilesAreTheEnginesFrames) {
  TEffectsPicker picker;
  const QImage from = Noise(1), to = Noise(2);
  picker.SetPictures(from, to);
  const TFramePacer::TTime start = TFramePacer::TTime(100s);
  for (int style = 0; style <= EffectCount; ++style) {
    SCOPED_TRACE(style);
    TPicShow engine;
    TFramePacer::TTime now = start;
    engine.Clock = [&] { return now; };
    engine.SetSize(from.width(), from.height());
    engine.Picture = ToBitmap(from);
    engine.Style = 0;
    engine.StartTransition();
    engine.Advance();
    ASSERT_FALSE(engine.Animating());
    engine.Picture = ToBitmap(to);
    engine.Style = uint8_t(style);
    engine.StartTransition();
    now += std::chrono::milliseconds(TEffectsPicker::TransitionMs / 2);
    engine.Advance();
    if (style != 0) {
      ASSERT_DOUBLE_EQ(engine.Progress(), 0.5);
    }
    EXPECT_TRUE(SamePixels(picker.TileImage(style), engine.Frame()));
  }
}

// Counts what a widget paints.
class TPaintCounter : public QObject {
 public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

TEST(EffectsPicker, OnlyHoveredOrSelectedTilesPlay) {
  TEffectsPicker picker;
  picker.resize(1000, 700);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  QListView* grid = Grid(picker);
  QWidget* viewport = grid->viewport();
  QTest::qWait(50);

  // Idle: no timer running, nothing painted.
  TPaintCounter counter;
  viewport->installEventFilter(&counter);
  QTest::qWait(300);
  EXPECT_FALSE(picker.Animating());
  for (const QTimer* timer : picker.findChildren<QTimer*>())
    EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
  EXPECT_EQ(counter.Paints, 0);

  // Hovered: the tile plays, from the first picture on.
  const QModelIndex tile = grid->model()->index(12, 0);
  const QImage still = picker.TileImage(12).copy();
  QTest::mouseMove(viewport, grid->visualRect(tile).center());
  EXPECT_TRUE(picker.Animating());
  EXPECT_EQ(picker.TileImage(12), picker.TileFrame(12, 0));
  QTest::qWait(250);
  EXPECT_GT(counter.Paints, 0);
  EXPECT_NE(picker.TileImage(12), still);

  // Left: back to its still, and nothing runs.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(viewport, &leave);
  EXPECT_FALSE(picker.Animating());
  EXPECT_EQ(picker.TileImage(12), still);

  // Selected: plays until the window is minimised or the page hidden.
  grid->setCurrentIndex(tile);
  EXPECT_TRUE(picker.Animating());
  picker.setWindowState(Qt::WindowMinimized);
  EXPECT_FALSE(picker.Animating());
  picker.setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(picker.Animating());
  picker.hide();
  EXPECT_FALSE(picker.Animating());
}

// A person's drag on a real X server, played by xdotool: press at from (in
// global coordinates), pull past the drag distance, drop at to. Waits until
// the picker has told a change (false when it never did).
bool DragByHand(TEffectsPicker& picker, const QPoint& from, const QPoint& to) {
  QSignalSpy changed(&picker, &TEffectsPicker::Changed);
  auto at = [](const QPoint& p) {
    return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())};
  };
  QStringList gesture = at(from) + QStringList{"sleep", "0.2", "mousedown", "1", "sleep", "0.2"};
  for (const int dy : {4, 8, 16, 24})
    gesture += at(from + QPoint(0, dy)) + QStringList{"sleep", "0.1"};
  gesture += at(to - QPoint(0, 3)) + QStringList{"sleep", "0.2"} + at(to) +
             QStringList{"sleep", "0.3", "mouseup", "1"};
  QProcess drag;
  drag.start(QStandardPaths::findExecutable("xdotool"), gesture);
  return QTest::qWaitFor(
      [&] { return drag.state() == QProcess::NotRunning && changed.count() > 0; }, 10000);
}

class EffectsPickerX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
      GTEST_SKIP() << "xdotool is not installed";
    Picker.resize(1000, 600);
    Picker.Load(0, {1, 2, 3, 4});
    Picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Picker));
  }
  // Just inside the top of an entry of the list: a drop there goes before it.
  QPoint AtTopOf(int row) {
    QListWidget* list = ChosenList(Picker);
    const QRect entry = list->visualItemRect(list->item(row));
    return list->viewport()->mapToGlobal(QPoint(entry.center().x(), entry.top() + 2));
  }
  TEffectsPicker Picker;
};

// The first entry dropped above the last.
TEST_F(EffectsPickerX11, DraggingAnEntryReordersTheList) {
  QListWidget* list = ChosenList(Picker);
  QSignalSpy changed(&Picker, &TEffectsPicker::Changed);
  EXPECT_TRUE(DragByHand(
      Picker, list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center()),
      AtTopOf(3)));
  EXPECT_EQ(Picker.TransitionStyles(), (std::vector<int>{2, 3, 1, 4}));
  EXPECT_EQ(changed.count(), 1);
}

// A tile pulled out of the grid and dropped between two entries; the tile
// stays in the grid, ticked.
TEST_F(EffectsPickerX11, DraggingATileIntoTheListChoosesItThere) {
  QListView* grid = Grid(Picker);
  const QModelIndex tile = grid->model()->index(6, 0);
  const QRect picture = grid->visualRect(tile);
  QSignalSpy changed(&Picker, &TEffectsPicker::Changed);
  EXPECT_TRUE(DragByHand(Picker, grid->viewport()->mapToGlobal(picture.topLeft() + QPoint(60, 40)),
                         AtTopOf(2)));
  EXPECT_EQ(Picker.TransitionStyles(), (std::vector<int>{1, 2, 6, 3, 4}));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(tile.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(grid->model()->rowCount(), EffectCount + 1);
}

}  // namespace
