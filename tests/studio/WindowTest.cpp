// The window driven as a person drives it: keys, clicks and drops on the
// real lists; what it makes checked in the saver.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "EffectsPicker.h"
#include "SaverMaker.h"
#include "SettingsEditor.h"
#include "StudioWindow.h"
#include "WindowFixtures.h"

using json = nlohmann::json;

namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Media = MakeMediaFolder(Dir);
    Window.SetPlayerPath(MakePlayer(Dir));
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  }
  void TearDown() override {
    // Nothing to ask about when the test ends.
    Window.Project()->UndoStack()->setClean();
  }

  TItemListModel* List() { return Window.Project()->Media(); }
  QTreeView* View() { return Window.View(liMedia); }
  QString Names() {
    QStringList out;
    for (const json& item : List()->Items()) out << TItemListModel::NameOf(item);
    return out.join(' ');
  }
  void ClickRow(int row) {
    View()->setFocus();
    const QRect rect = View()->visualRect(List()->index(row, TItemListModel::colItem));
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, rect.center());
  }
  // Reads run on workers; their results come through the event loop.
  static void WaitIdle(TStudioWindow& window) {
    if (!window.IsBusy()) return;
    QSignalSpy idle(&window, &TStudioWindow::Idle);
    EXPECT_TRUE(idle.wait(20000));
  }
  // Every row of both lists gets its thumbnail from the workers.
  static void ExpectThumbnails(TStudioWindow& window) {
    for (const TListId list : {liMedia, liMusic}) {
      const TItemListModel* model = window.Project()->List(list);
      for (int round = 0; round < 200; ++round) {
        bool all = true;
        for (const json& item : model->Items())
          all = all && model->HasThumbnail(TItemListModel::KeyOf(item));
        if (all) break;
        QTest::qWait(50);
      }
      for (const json& item : model->Items()) {
        const QString key = TItemListModel::KeyOf(item);
        EXPECT_FALSE(model->Thumbnail(key).isNull()) << key.toStdString();
      }
    }
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
  }

  QTemporaryDir Dir;
  QString Media;
  TStudioWindow Window;
};

}  // namespace

TEST_F(WindowTest, AddReorderCaptionDeleteAndUndoByHand) {
  Window.AddInputs({Media + "/pictures", Media + "/theme.mp3"});
  EXPECT_TRUE(Window.IsBusy());
  WaitIdle(Window);
  ASSERT_EQ(Names(), "a_summit.jpg b_valley.png lake.jpg img_0001.jpg");
  EXPECT_EQ(Window.Project()->Music()->rowCount(), 1);
  EXPECT_TRUE(Window.isWindowModified());
  EXPECT_TRUE(Window.windowTitle().startsWith("Untitled[*]"));

  ExpectThumbnails(Window);

  // Reorder from the keyboard...
  ClickRow(0);
  Key(Qt::Key_Down, Qt::ControlModifier);
  Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Names(), "b_valley.png lake.jpg a_summit.jpg img_0001.jpg");
  // ... and by dragging rows onto another: what the view hands the model.
  QMimeData* dragged = List()->mimeData({List()->index(3, 0), List()->index(1, 0)});
  List()->dropMimeData(dragged, Qt::MoveAction, -1, -1, List()->index(0, 0));
  delete dragged;
  EXPECT_EQ(Names(), "lake.jpg img_0001.jpg b_valley.png a_summit.jpg");
  EXPECT_EQ(View()->selectionModel()->selectedRows().size(), 2);

  // The caption written in place: F2 on the row, type, Enter.
  ClickRow(1);
  Key(Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Harbour at night");
  Key(Qt::Key_Return);
  QApplication::processEvents();  // the editor hands its text over from the event loop
  EXPECT_EQ(List()->Items()[1]["Caption"], "Harbour at night");
  EXPECT_EQ(View()->model()->index(1, TItemListModel::colCaption).data().toString(),
            "Harbour at night");

  // Delete removes the selected rows; Ctrl+Z brings them back, one step at a time.
  ClickRow(2);
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    View()->visualRect(List()->index(3, 0)).center());
  Key(Qt::Key_Delete);
  EXPECT_EQ(Names(), "lake.jpg img_0001.jpg");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Names(), "lake.jpg img_0001.jpg b_valley.png a_summit.jpg");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(List()->Items()[1].contains("Caption"));
  Key(Qt::Key_Y, Qt::ControlModifier);  // and redo
  EXPECT_EQ(List()->Items()[1]["Caption"], "Harbour at night");
}

// What the maker leaves out of a folder is told in the window, not on
// stderr, whether the folder is added or opened.
TEST_F(WindowTest, AFoldersSkippedFilesAreToldInTheWindow) {
  const QString folder = Dir.filePath("with-notes");
  WritePicture(folder + "/shore.jpg", Qt::yellow);
  WriteBytes(folder + "/readme.txt", "notes");
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "opened" : "added");
    QString told;
    QTimer answer;  // the message is modal: read it and close it
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        told = box->text();
        box->accept();
      }
    });
    answer.start(20);
    testing::internal::CaptureStderr();
    if (open)
      Window.OpenPaths({folder});
    else
      Window.AddInputs({folder});
    WaitIdle(Window);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(told.contains("skipping \"" + folder + "/readme.txt\"")) << told.toStdString();
    EXPECT_EQ(stderrText.find("readme.txt"), std::string::npos) << stderrText;
    EXPECT_EQ(Names(), "shore.jpg");
  }
}

TEST_F(WindowTest, FilesDroppedGoInWhereTheyFallAndTheBuildHoldsTheList) {
  Window.AddInputs({Media + "/pictures/c"});
  WaitIdle(Window);
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(Media + "/flight.mp4"),
                QUrl::fromLocalFile(Media + "/theme.mp3"), QUrl("https://example.org/far.jpg")});
  EXPECT_TRUE(List()->dropMimeData(&drop, Qt::CopyAction, -1, -1, List()->index(0, 0)));
  WaitIdle(Window);
  EXPECT_EQ(Names(), "flight.mp4 https://example.org/far.jpg lake.jpg");
  EXPECT_EQ(Window.Project()->Music()->rowCount(), 1);

  // The film played by the second player, chosen in its Kind cell.
  List()->setData(List()->index(0, TItemListModel::colKind), ikRealMedia, Qt::EditRole);
  List()->SetCaption(2, "Lake");

  const QString saver = Dir.filePath("out/lake.saver");
  QDir().mkpath(Dir.filePath("out"));
  QSignalSpy built(&Window, &TStudioWindow::BuildFinished);
  Window.BuildTo(saver);
  ASSERT_TRUE(built.wait(20000));
  ASSERT_TRUE(built.first().first().toBool()) << built.first().last().toString().toStdString();
  const auto listing = ListPackage(saver.toStdString());
  ASSERT_EQ(listing["MediaItems"].size(), 3u);
  EXPECT_EQ(listing["MediaItems"][0]["Kind"], ikRealMedia);
  EXPECT_EQ(listing["MediaItems"][1]["Location"], locUrl);
  EXPECT_EQ(listing["MediaItems"][2]["Caption"], "Lake");
  EXPECT_EQ(listing["MusicItems"][0]["MediaFile"], "theme.mp3");

  // Saved and opened again: the same document, under its name.
  ASSERT_TRUE(Window.SaveTo(Dir.filePath("out/lake.json")));
  EXPECT_FALSE(Window.isWindowModified());
  const json saved = Window.Project()->Manifest();
  TStudioWindow again;
  again.OpenPaths({Dir.filePath("out/lake.json")});
  WaitIdle(again);
  EXPECT_EQ(again.Project()->Manifest(), saved);
  EXPECT_TRUE(again.windowTitle().startsWith("lake[*]"));
  // And the saver it built opens with the same lists.
  again.OpenPaths({saver});
  WaitIdle(again);
  EXPECT_EQ(again.Project()->Media()->rowCount(), 3);
  EXPECT_EQ(again.Project()->Media()->Items()[2]["Caption"], "Lake");
  ExpectThumbnails(again);
}

TEST_F(WindowTest, SettingsAndEffectsChosenOnTheirPagesReachTheSaver) {
  Window.AddInputs({Media + "/pictures/c"});
  WaitIdle(Window);
  const std::vector<int> madeStyles = Window.Project()->Settings()["TransitionStyles"];
  Window.Project()->UndoStack()->setClean();
  EXPECT_FALSE(Window.isWindowModified());

  // Effect 1 ticked in the grid...
  auto* tabs = Window.findChild<QTabWidget*>();
  tabs->setCurrentWidget(Window.EffectsPage());
  auto* grid = Window.EffectsPage()->findChild<QAbstractItemView*>("EffectsGrid");
  ASSERT_NE(grid, nullptr);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    Window.EffectsPage()->TickRect(1).center());
  std::vector<int> styles = madeStyles;
  styles.push_back(1);
  EXPECT_EQ(Window.Project()->Settings()["TransitionStyles"], json(styles));
  EXPECT_TRUE(Window.isWindowModified());

  // ... then a title typed on the settings page, which keeps the effects.
  tabs->setCurrentWidget(Window.SettingsPage());
  QTest::keyClicks(Window.SettingsPage()->EditTitle, "Lakes");
  EXPECT_EQ(Window.Project()->Settings()["Title"], "Lakes");
  EXPECT_EQ(Window.Project()->Settings()["TransitionStyles"], json(styles));

  QSignalSpy built(&Window, &TStudioWindow::BuildFinished);
  Window.BuildTo(Dir.filePath("lakes.saver"));
  ASSERT_TRUE(built.wait(20000));
  const auto listing = ListPackage(Dir.filePath("lakes.saver").toStdString());
  EXPECT_EQ(listing["settings"]["Title"], "Lakes");
  EXPECT_EQ(listing["settings"]["TransitionStyles"], nlohmann::ordered_json(styles));

  // A new document brings its own settings into the pages.
  Window.Project()->UndoStack()->setClean();
  Window.Project()->New();
  EXPECT_EQ(Window.SettingsPage()->EditTitle->text(), "");
  EXPECT_EQ(Window.EffectsPage()->TransitionStyles(), madeStyles);
}
