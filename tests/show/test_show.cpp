// The show window driven through its real widgets, timers and event filter,
// with fakes for the desktop and the media controls.

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "Caption.h"
#include "Fakes.h"
#include "Random.h"
#include "SaverApp.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

namespace {

// Sets just these four fields; Width, Height and Size keep the record's defaults until a test sets
// them itself, as the placement and damaged-picture tests do.
TItemRecord Item(uint8_t kind, const std::string& caption,
                 const std::string& file = "/nonexistent/x.jpg", int32_t location = locPath) {
  TItemRecord r;
  r.Caption = caption;
  r.MediaFile = file;
  r.Kind = kind;
  r.Location = location;
  return r;
}

// What the form showed right after one tick, copied by value so that later ticks, which change the
// form, leave earlier entries alone.
struct TTick {
  int32_t Index;
  uint8_t Kind;
  std::string Caption;
};

// One show with fakes around it. Each tick of the sequencer is recorded.
struct TShow {
  // Package, Startup and the fakes stand before Form, so they are destroyed after it. The form
  // works on this very Package: the caption test changes CaptionLocation after creation and the
  // form follows.
  TSingleFile Package;
  TStartupState Startup;
  TFakeControls Controls;
  TFakeScreenSaverSwitch Switch;
  TFakePointer Pointer;
  // The fake clock's last reading in milliseconds. It moves only when the form asks for the time.
  uint32_t Ticks = 0;
  // Empty until Create() or the test itself fills it, which lets a test set up the package and the
  // fakes first.
  std::unique_ptr<TFormMain> Form;
  std::vector<TTick> History;

  // All three engines count as present. A test that wants one missing has to say so before the
  // form is built, since the constructor already acts on these flags.
  TShow() {
    Startup.TempDir = GetTempDir();
    Startup.MediaPlayerAvailable = Startup.RealPlayerAvailable = Startup.FlashAvailable = true;
    // One second, the same as one step of the fake clock in Create(), so no rest of the interval
    // is left to wait for.
    Package.ImageInterval = 1;
    Package.TransitionStyleCount = 0;  // pictures appear in one frame
  }
  // Items go in before Create(): the form makes its Flash and video controls while it is being
  // built, and several tests look at them before the first tick.
  void Add(const TItemRecord& item) { Package.MediaItems.Add() = item; }

  // Builds the form without showing it, then wraps its timer handler so that each tick leaves an
  // entry in History. Tests call it directly when they must change something between construction
  // and the first tick, such as ThrowOnOpen.
  void Create() {
    // Every reading of the clock is a second later: preparing a picture always
    // takes the whole interval, so each picture stays the 100 ms minimum.
    Form = std::make_unique<TFormMain>(
        Package, Startup,
        TShowServices{&Controls, &Switch, &Pointer, [this] { return Ticks += 1000; }});
    // The form's own handler is copied out before it is replaced, and the lambda keeps that copy
    // by value. A reference to OnTimer would make the new handler call itself without end.
    auto tick = Form->TimerPlayer.OnTimer;
    Form->TimerPlayer.OnTimer = [this, tick] {
      // The real step runs first, so the entry holds the item this tick chose. Recorded the other
      // way round, a new show would start with index -1 instead of 0.
      tick();
      History.push_back(
          {Form->CurrentIndex, Form->CurrentKind, Form->LabelCaption->text().toStdString()});
    };
  }
  // Keeps a form the test has already made. It returns without running the event loop; ticks come
  // later, while WaitTicks or qWait spins it.
  void Run() {
    if (!Form) Create();
    Form->ShowOnScreen();
  }
  // Runs the event loop until n ticks are recorded, or returns false after ms milliseconds. There
  // may be more than n by then, so callers look at the first entries or trim the list.
  bool WaitTicks(size_t n, int ms = 5000) {
    return QTest::qWaitFor([&] { return History.size() >= n; }, ms);
  }
  std::vector<int32_t> Indices() const {
    std::vector<int32_t> r;
    for (const TTick& t : History) r.push_back(t.Index);
    return r;
  }
};

// sendEvent delivers at once, through the installed event filters, and returns when the event is
// handled. Tests can therefore check Closed() on the next line, and the event may live on the
// stack.
void SendKey(QObject* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent event(type, key, mods);
  QApplication::sendEvent(to, &event);
}

// The position is the same in every event, so it tells the form nothing about movement. The last
// button argument is the set still held: the button itself on a press, none on a release.
void SendMouse(QObject* to, QEvent::Type type, Qt::MouseButton button) {
  QMouseEvent event(type, QPointF(10, 10), QPointF(10, 10), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                    Qt::NoModifier);
  QApplication::sendEvent(to, &event);
}

// The distance moved comes from the fake pointer and not from the event, whose position is fixed.
// The new place must be set before the event is sent.
void MovePointer(TShow& show, TPoint to) {
  show.Pointer.Current = to;
  SendMouse(show.Form.get(), QEvent::MouseMove, Qt::NoButton);
}

}  // namespace

// --- the sequencer -------------------------------------------------------------

TEST(Sequencer, EmptyListShowsOnlyTheBackgroundAndEndsOnInput) {
  TShow show;
  show.Package.BackgroundStyle = 0;
  show.Package.BackgroundColor = RGB(0, 0, 255);
  show.Run();
  // Gives a tick the chance to come if one were wrongly armed; with no items the timer has to stay
  // off and the index at -1.
  QTest::qWait(100);
  EXPECT_TRUE(show.History.empty());
  EXPECT_FALSE(show.Form->TimerPlayer.Enabled());
  EXPECT_EQ(show.Form->CurrentIndex, -1);
  ASSERT_TRUE(show.Form->BackgroundBitmap);
  EXPECT_EQ(show.Form->BackgroundBitmap->ColorAt(5, 5), RGB(0, 0, 255));
  // The check above reads the prepared bitmap; this one reads what the window really paints, so a
  // right bitmap that is never drawn would still fail.
  EXPECT_EQ(show.Form->grab().toImage().pixelColor(5, 5), QColor(0, 0, 255));
  SendKey(show.Form.get(), QEvent::KeyPress, Qt::Key_A);
  EXPECT_TRUE(show.Form->Closed());
}

// Compares the indices of the first ticks with a written-out list. With 3 items in order 0 the
// index runs 0, 1, 2 and then starts over at 0; with a single item it is 0 each time, in random
// order too.
TEST(Sequencer, RepeatWrapsAroundAndOneItemStaysAtZero) {
  struct TCase {
    int Items;
    uint8_t Order;
    std::vector<int32_t> Expected;
  };
  // Orders other than 0 and 1 play as Repeat.
  for (const TCase& c : {TCase{3, 0, {0, 1, 2, 0, 1}}, TCase{1, 0, {0, 0, 0}},
                         TCase{1, 1, {0, 0, 0}}, TCase{2, 7, {0, 1, 0}}}) {
    TShow show;
    show.Package.MediaPlayOrder = c.Order;
    for (int i = 0; i < c.Items; ++i) show.Add(Item(ikImage, "picture " + std::to_string(i)));
    show.Run();
    ASSERT_TRUE(show.WaitTicks(c.Expected.size())) << "order " << int(c.Order);
    // Closing ends the sequence, so History no longer grows while it is compared.
    show.Form->close();
    std::vector<int32_t> got = show.Indices();
    // The event loop may have recorded more ticks than were waited for. WaitTicks has made sure
    // there are enough, so this can only shorten the list.
    got.resize(c.Expected.size());
    EXPECT_EQ(got, c.Expected) << "order " << int(c.Order) << ", " << c.Items << " items";
    EXPECT_EQ(show.History[0].Caption, "picture 0");
    // isVisibleTo asks whether the view would show if the form did. isVisible would be false here
    // whatever the view's state, as the form is already closed.
    EXPECT_TRUE(show.Form->PicShow->isVisibleTo(show.Form.get()));
  }
}

TEST(Sequencer, RandomOrderPicksAnywhereInTheList) {
  TShow show;
  show.Package.MediaPlayOrder = 1;
  for (int i = 0; i < 3; ++i) show.Add(Item(ikImage, std::to_string(i)));
  show.Run();
  // With even and independent draws, twelve ticks over three items land on one item throughout in
  // about 1 run of 177,000 (3 to the power of 11), so asking for two different ones below is
  // steady enough.
  ASSERT_TRUE(show.WaitTicks(12));
  std::set<int32_t> seen;
  for (const TTick& t : show.History) {
    ASSERT_GE(t.Index, 0);
    ASSERT_LT(t.Index, 3);
    // The caption has to belong to the index of the same tick, which shows that both change
    // together.
    EXPECT_EQ(t.Caption, std::to_string(t.Index));
    seen.insert(t.Index);
  }
  EXPECT_GT(seen.size(), 1u);
}

// Walks picture, unknown kind, movie, picture. Each change of kind hides the old viewer before the
// next one is used, and a kind without a viewer still takes one tick and one History entry.
TEST(Sequencer, KindChangesSwapViewersAndUnknownKindsAreSkipped) {
  TShow show;
  show.Package.FlashAutoFlip = 1;
  show.Add(Item(ikImage, "first"));
  show.Add(Item(9, "unknown"));
  show.Add(Item(ikFlash, "movie", "/media/movie.swf"));
  show.Add(Item(ikImage, "last"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(3));
  TFakeFlash* flash = show.Controls.LastFlash;
  ASSERT_NE(flash, nullptr);
  // The unknown kind hid the picture view and was passed over at once.
  EXPECT_EQ(show.History[1].Kind, 9);
  EXPECT_EQ(show.History[2].Kind, ikFlash);
  EXPECT_FALSE(show.Form->PicShow->isVisibleTo(show.Form.get()));
  EXPECT_TRUE(flash->Visible());
  // The whole log is compared, so it also proves that neither the pictures nor the unknown kind
  // touched the Flash control.
  EXPECT_EQ(show.Controls.Log, (TCallLog{"flash.Movie /media/movie.swf", "flash.Play"}));
  EXPECT_EQ(show.Form->LabelCaption->text(), "movie");

  // The movie ends: the picture view comes back, the movie is stopped and rewound.
  flash->OnReadyStateChange(4);
  ASSERT_TRUE(show.WaitTicks(4));
  EXPECT_EQ(show.History[3].Caption, "last");
  EXPECT_TRUE(show.Form->PicShow->isVisibleTo(show.Form.get()));
  EXPECT_FALSE(flash->Visible());
  EXPECT_EQ(show.Controls.Log.back(), "flash.GotoFrame 0");
}

// Between two movies the log shows flash.Stop but no flash.GotoFrame 0: the rewind belongs to
// hiding the viewer, which happens only when the kind changes.
TEST(Sequencer, ConsecutiveItemsOfOneKindKeepTheirViewer) {
  TShow show;
  show.Package.FlashAutoFlip = 1;
  show.Add(Item(ikFlash, "one", "/media/one.swf"));
  show.Add(Item(ikFlash, "two", "/media/two.swf"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  // State 4 starts the check timer. The test never advances the movie's frame number, so a check
  // soon finds no growth and ends the item.
  show.Controls.LastFlash->OnReadyStateChange(4);
  ASSERT_TRUE(show.WaitTicks(2));
  // The second movie loads into the same, still visible control.
  EXPECT_EQ(show.Controls.Log, (TCallLog{"flash.Movie /media/one.swf", "flash.Play", "flash.Stop",
                                         "flash.Movie /media/two.swf", "flash.Play"}));
  EXPECT_TRUE(show.Controls.LastFlash->Visible());
}

// Plays the part of the media player by calling its callbacks by hand. The panel stays hidden
// after wmp.Open and appears, in its final place, only when the open notice has led to wmp.Play.
TEST(Sequencer, VideoIsSizedWhenOpenAndTheShowMovesOnWhenItStops) {
  TShow show;
  show.Package.MovieDisplaySize = dsOriginal;
  show.Add(Item(ikWindowsMedia, "video", "/media/clip.wmv"));
  show.Add(Item(ikImage, "picture"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  ASSERT_EQ(show.Controls.MediaPlayers.size(), 1u);
  TFakeMediaPlayer* video = show.Controls.MediaPlayers[0];
  EXPECT_EQ(show.Controls.Log.back(), "wmp.Open /media/clip.wmv");
  EXPECT_FALSE(show.Form->PanelBack->isVisibleTo(show.Form.get()));

  video->OnOpenStateChange(0, 6);
  EXPECT_EQ(show.Controls.Log.back(), "wmp.Play");
  EXPECT_TRUE(show.Form->PanelBack->isVisibleTo(show.Form.get()));
  const QRect screen = show.Form->rect();
  // 320 by 240 is the size the fake video reports, kept because of dsOriginal. On a screen of 800
  // by 600 the panel would stand at (240, 180).
  EXPECT_EQ(show.Form->PanelBack->geometry(),
            QRect((screen.width() - 320) / 2, (screen.height() - 240) / 2, 320, 240));
  QTest::qWait(50);
  EXPECT_EQ(show.History.size(), 1u);  // stays on the video while it plays

  video->OnPlayStateChange(2, 0);
  // Set after the callback has returned, so anything the callback reads from State is still the
  // earlier value; the tick that follows finds 0.
  video->State = 0;
  ASSERT_TRUE(show.WaitTicks(2));
  EXPECT_EQ(show.History[1].Kind, ikImage);
  EXPECT_FALSE(show.Form->PanelBack->isVisibleTo(show.Form.get()));
}

TEST(Sequencer, UnplayableItemsDoNotStallTheShow) {
  // A Flash item with no Flash control, a video whose start fails, and a first
  // picture that cannot be decoded: each is passed over after a short pause.
  const std::string bad = TempFilePath(GetTempDir(), "show-test-damaged.bin");
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the text
  // is on disk before the show opens the file.
  std::ofstream(bad) << "this is no JPEG at all";
  TShow show;
  // Startup still says that Flash is available; it is the fake that hands out no control. The form
  // must cope with this too, apart from the missing engine tested further down.
  show.Controls.Flash = false;
  show.Startup.PackagePath = bad;
  // Location 0 instead of locPath, with PackagePath naming the text file: the picture is read from
  // there, and its ten bytes are no image.
  TItemRecord damaged = Item(ikImage, "damaged", "x.jpg", 0);
  damaged.Size = 10;
  show.Add(damaged);
  show.Add(Item(ikFlash, "flash"));
  show.Add(Item(ikWindowsMedia, "video"));
  show.Create();
  ASSERT_EQ(show.Controls.MediaPlayers.size(), 1u);
  // Possible only between Create() and Run(): the player does not exist before the form, and after
  // Run() the first ticks may already have used it.
  show.Controls.MediaPlayers[0]->ThrowOnOpen = true;
  show.Run();
  // The fourth tick is the one that counts: it shows that the last of the three bad items was left
  // as well and the list began again.
  ASSERT_TRUE(show.WaitTicks(4, 6000));
  EXPECT_EQ(show.Indices(), (std::vector<int32_t>{0, 1, 2, 0}));
  DeleteFileQuietly(bad);
}

TEST(Timer, AnIntervalNeverStartsTheTimer) {
  QObject owner;
  TTimer timer(&owner);
  int fired = 0;
  timer.OnTimer = [&] { ++fired; };
  // An interval alone must not start anything. The 30 ms wait would be long enough for many ticks
  // of 1 ms.
  timer.SetInterval(1);
  QTest::qWait(30);
  EXPECT_EQ(fired, 0);
  timer.SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 1000));
  timer.SetEnabled(false);
  timer.SetInterval(0);
  timer.SetEnabled(true);  // enabled with no interval: never fires
  // The earlier part has left the count above 0, so it starts afresh for the second wait.
  fired = 0;
  QTest::qWait(30);
  EXPECT_EQ(fired, 0);
}

// --- Flash movies ----------------------------------------------------------------

namespace {
// A show on its first Flash item, loaded: the check timer runs.
void StartOnFlash(TShow& show, uint8_t autoFlip = 1) {
  show.Package.FlashAutoFlip = autoFlip;
  show.Add(Item(ikFlash, "movie", "/media/movie.swf"));
  show.Add(Item(ikImage, "after"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  ASSERT_NE(show.Controls.LastFlash, nullptr);
  show.Controls.LastFlash->OnReadyStateChange(4);
}
}  // namespace

// Each check compares the movie's frame with LastFlashFrame, which starts at 0. A larger number is
// stored and the movie plays on; an equal or smaller one ends the item, but only with auto flip
// on.
TEST(Flash, TheCheckEndsAMovieWhoseFrameNumberHasNotGrown) {
  struct TCase {
    const char* Name;
    uint8_t AutoFlip;
    std::vector<int32_t> Frames;  // the movie's frame at each check
    int EndsAtCheck;              // 1-based; 0: never
  };
  // For 3, 7, 1 the checks store 3, then 7, and the third ends the movie because 1 is not above 7.
  // For 3, 7, 9, 9 it is the fourth, as 9 is not above 9. A lone 0 is not above the starting 0, so
  // the first check ends it.
  const TCase cases[] = {
      {"stops on its last frame", 1, {3, 7, 9, 9}, 4},
      {"loops back to its start", 1, {3, 7, 1}, 3},
      {"loops back to exactly its last frame number", 1, {4, 8, 4}, 3},
      {"one frame: the number stays 0", 1, {0}, 1},
      {"auto flip off: only the foreground is kept", 0, {3, 3, 0, 0}, 0},
  };
  for (const TCase& c : cases) {
    TShow show;
    StartOnFlash(show, c.AutoFlip);
    TFakeFlash* flash = show.Controls.LastFlash;
    EXPECT_TRUE(show.Form->TimerCheck.Enabled()) << c.Name;
    EXPECT_EQ(show.Form->TimerCheck.Interval(), 500);
    show.Form->TimerCheck.SetEnabled(false);  // the test ticks by hand
    int endedAt = 0;
    for (size_t i = 0; i < c.Frames.size() && endedAt == 0; ++i) {
      flash->Frame = c.Frames[i];
      // Switched on again before every check, so that finding it off after the last one can only
      // be the work of the check.
      show.Form->TimerCheck.SetEnabled(true);
      show.Form->FlashCheckTick();
      // The player timer rests while a movie plays, so finding it on means the check has ended the
      // item. The event loop does not run in this loop, so no tick can come and alter that in
      // between.
      if (show.Form->TimerPlayer.Enabled()) endedAt = int(i) + 1;
    }
    EXPECT_EQ(endedAt, c.EndsAtCheck) << c.Name;
    if (c.EndsAtCheck > 0) {
      EXPECT_FALSE(show.Form->TimerCheck.Enabled()) << c.Name;
      // Back to 0 for the next movie, whose low first frames would otherwise be measured against
      // this one's last number.
      EXPECT_EQ(show.Form->LastFlashFrame, 0) << c.Name;
      EXPECT_EQ(show.Controls.Log.back(), "flash.Stop") << c.Name;
      EXPECT_EQ(show.Form->TimerPlayer.Interval(), 10) << c.Name;
      // The handler is taken off when the item ends, so a late state 4 cannot start the check
      // again.
      EXPECT_FALSE(flash->OnReadyStateChange) << c.Name;
    } else {
      EXPECT_NE(show.Controls.Log.back(), "flash.Stop") << c.Name;
    }
  }
}

TEST(Flash, OnlyTheCompleteStateStartsTheCheck) {
  TShow show;
  show.Package.FlashAutoFlip = 1;
  show.Add(Item(ikFlash, "movie"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  for (int32_t state : {0, 1, 2, 3}) {
    // The handler switches the timer within the call, so no waiting is needed before looking.
    show.Controls.LastFlash->OnReadyStateChange(state);
    EXPECT_FALSE(show.Form->TimerCheck.Enabled()) << state;
  }
  show.Controls.LastFlash->OnReadyStateChange(4);
  EXPECT_TRUE(show.Form->TimerCheck.Enabled());
}

TEST(Flash, TwoMoviesInARowBothPlayToTheirEnd) {
  TShow show;
  show.Package.FlashAutoFlip = 1;
  show.Add(Item(ikFlash, "one", "/media/one.swf"));
  show.Add(Item(ikFlash, "two", "/media/two.swf"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  TFakeFlash* flash = show.Controls.LastFlash;
  // The first movie runs to frame 40 and stops there; the real check timer
  // ends it, and the sequencer starts the second.
  flash->Frame = 40;
  // The check at about 500 ms stores 40 and the one at about 1000 ms finds 40 again and ends the
  // movie, well inside the 3000 ms allowed.
  flash->OnReadyStateChange(4);
  ASSERT_TRUE(show.WaitTicks(2, 3000));
  EXPECT_EQ(show.History[1].Caption, "two");
  // The second is only at frame 2 at its first check: far below the first
  // movie's last number, and still it plays on.
  flash->Frame = 2;
  // Works only because the second item has put its handler back; the end of the first had removed
  // it.
  flash->OnReadyStateChange(4);
  // 700 ms lies after the first check at 500 ms and before the second at 1000 ms. Exactly one
  // check has run by then and stored 2.
  QTest::qWait(700);
  EXPECT_EQ(show.History.size(), 2u);
  EXPECT_EQ(show.Form->LastFlashFrame, 2);
  flash->Frame = 2;  // it stops
  ASSERT_TRUE(show.WaitTicks(3, 3000));
}

// Looks at the control twice, before the first tick and after it, because place, focus and pointer
// are settled only when the item comes on screen.
TEST(Flash, PlacementFocusAndPointer) {
  struct TCase {
    const char* Name;
    int32_t Width, Height;
    uint8_t Size, Random, AllowMouse;
  };
  const TCase cases[] = {
      {"original, centred", 400, 300, dsOriginal, 0, 0},
      {"full screen", 400, 300, dsFullScreen, 0, 1},
      {"no stored width", 0, 300, dsFullScreen, 0, 0},
      {"no stored height", 400, 0, dsOriginal, 0, 1},
      {"random position", 200, 100, dsOriginal, 1, 0},
  };
  for (const TCase& c : cases) {
    TShow show;
    show.Package.FlashDisplaySize = c.Size;
    show.Package.FlashRandomPosition = c.Random;
    show.Package.FlashAllowMouse = c.AllowMouse;
    TItemRecord movie = Item(ikFlash, "movie");
    movie.Width = c.Width;
    movie.Height = c.Height;
    show.Add(movie);
    show.Create();
    TFakeFlash* flash = show.Controls.LastFlash;
    ASSERT_NE(flash, nullptr);
    EXPECT_FALSE(flash->Visible()) << c.Name;  // created hidden
    show.Run();
    // With the mouse allowed the cursor is still 0 at this point and turns to -2 once the movie
    // plays, as checked at the end; otherwise it is -1 both times.
    EXPECT_EQ(flash->Cursor, c.AllowMouse ? 0 : -1) << c.Name;
    ASSERT_TRUE(show.WaitTicks(1));
    const int w = show.Form->width(), h = show.Form->height();
    const QRect r = flash->Bounds;
    // Tested before the other branches: a missing width or height leaves a single pixel in the
    // corner, whichever display size is set.
    if (c.Width == 0 || c.Height == 0) {
      EXPECT_EQ(r, QRect(0, 0, 1, 1)) << c.Name;
    } else if (c.Size == dsFullScreen) {
      // Scaled until one side fills the screen. On 1366 by 768 a 400 by 300 movie becomes 1024 by
      // 768, at x 171.
      EXPECT_TRUE(r.width() == w || r.height() == h) << c.Name;
      // The 4:3 shape, multiplied crosswise to avoid fractions. One pixel of rounding in the
      // height shifts the difference by 4, which is the tolerance.
      EXPECT_NEAR(r.width() * 3, r.height() * 4, 4) << c.Name;
      EXPECT_EQ(r.topLeft(), QPoint((w - r.width()) / 2, (h - r.height()) / 2)) << c.Name;
    } else {
      EXPECT_EQ(r.size(), QSize(c.Width, c.Height)) << c.Name;
      if (!c.Random) {
        EXPECT_EQ(r.topLeft(), QPoint((w - c.Width) / 2, (h - c.Height) / 2)) << c.Name;
      }
      // For a random position this and the size are all that can be checked: the movie must lie
      // wholly on the screen.
      EXPECT_TRUE(show.Form->rect().contains(r)) << c.Name;
    }
    EXPECT_TRUE(flash->Focused) << c.Name;
    EXPECT_EQ(flash->Cursor, c.AllowMouse ? -2 : -1) << c.Name;
  }
}

TEST(Flash, AMovieThatCannotPlayEndsItsItemEvenWithoutAutoFlip) {
  TShow show;
  // Without auto flip no frame check would ever end the item, so only the failure notice can move
  // the show on.
  show.Package.FlashAutoFlip = 0;
  show.Add(Item(ikFlash, "damaged"));
  show.Add(Item(ikImage, "after"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  show.Controls.LastFlash->OnLoadFailed();
  // Read before the event loop runs again, while the timer still holds the pause that follows a
  // failed item.
  EXPECT_EQ(show.Form->TimerPlayer.Interval(), SkipPauseMs);
  ASSERT_TRUE(show.WaitTicks(2, 3000));
  EXPECT_EQ(show.History[1].Caption, "after");
  EXPECT_EQ(show.Controls.Log.back(), "flash.GotoFrame 0");  // rewound and hidden
  EXPECT_FALSE(show.Controls.LastFlash->Visible());
}

// The engine is looked for while the form is being built, so everything is checked right after
// construction, without a tick. The one attempt to install it gets the program's folder in both
// cases.
TEST(Flash, AMissingEngineIsInstalledForTheNextRunOrHaltsTheShow) {
  for (bool installable : {true, false}) {
    TShow show;
    show.Startup.FlashAvailable = false;
    show.Startup.ExeFolder = "/opt/saver";
    show.Package.Title = "My Saver";
    show.Controls.FlashInstallable = installable;
    show.Pointer.Current = {321, 123};
    std::vector<std::pair<QString, QString>> messages;
    show.Add(Item(ikFlash, "movie"));
    show.Add(Item(ikImage, "picture"));
    // Create() is not used, because this test has to add its own ShowError to the services.
    TShowServices services{&show.Controls, &show.Switch, &show.Pointer, {}};
    services.ShowError = [&](const QString& text, const QString& caption) {
      messages.emplace_back(text, caption);
    };
    show.Form = std::make_unique<TFormMain>(show.Package, show.Startup, services);
    EXPECT_EQ(show.Controls.FlashInstalls, std::vector<std::string>{"/opt/saver"});
    EXPECT_EQ(show.Controls.LastFlash, nullptr);  // no control this run either way
    if (installable) {
      EXPECT_TRUE(messages.empty());
      EXPECT_FALSE(show.Form->Closed());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Processing halted, Please install the Screen Saver again.");
    EXPECT_EQ(messages[0].second, "My Saver");
    // Halted: the desktop is given back at once and the window never shows.
    EXPECT_TRUE(show.Form->Closed());
    // Switched off and on again within the constructor: a halted show must not leave the desktop's
    // own screen saver disabled.
    EXPECT_EQ(show.Switch.Calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(show.Pointer.Current, (TPoint{321, 123}));
    // The caller may still ask a halted form to show itself; the request must have no effect.
    show.Form->ShowOnScreen();
    EXPECT_FALSE(show.Form->isVisible());
  }
}

// --- the caption ---------------------------------------------------------------

TEST(Caption, SixPlacesHiddenAndUnknown) {
  struct TCase {
    uint8_t Location;
    bool Top;
    Qt::Alignment Align;
  };
  TShow show;
  show.Run();
  QLabel* label = show.Form->LabelCaption;
  const int h = show.Form->height();
  for (const TCase& c : {TCase{1, true, Qt::AlignLeft}, TCase{2, true, Qt::AlignHCenter},
                         TCase{3, true, Qt::AlignRight}, TCase{4, false, Qt::AlignLeft},
                         TCase{5, false, Qt::AlignHCenter}, TCase{6, false, Qt::AlignRight}}) {
    // One show serves all the cases: the form reads the location from the package each time
    // PlaceCaption runs.
    show.Package.CaptionLocation = c.Location;
    show.Form->PlaceCaption();
    EXPECT_TRUE(label->isVisibleTo(show.Form.get())) << int(c.Location);
    // The mask leaves only the horizontal part, so vertical alignment flags do not disturb the
    // comparison.
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.Align) << int(c.Location);
    EXPECT_EQ(label->width(), show.Form->width());
    // QRect::bottom() is y + height - 1: a label 20 high at the foot of a form 600 high starts at
    // 580 and has its bottom at 599.
    if (c.Top)
      EXPECT_EQ(label->y(), 0) << int(c.Location);
    else
      EXPECT_EQ(label->geometry().bottom(), h - 1) << int(c.Location);
  }
  // An unknown location changes nothing; 0 hides the caption.
  const QRect before = label->geometry();
  // The last case left the label at place 6, bottom right, so that is what has to remain.
  show.Package.CaptionLocation = 9;
  show.Form->PlaceCaption();
  EXPECT_EQ(label->geometry(), before);
  EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_TRUE(label->isVisibleTo(show.Form.get()));
  show.Package.CaptionLocation = 0;
  show.Form->PlaceCaption();
  EXPECT_FALSE(label->isVisibleTo(show.Form.get()));
}

TEST(Caption, FontColourAndText) {
  TShow show;
  show.Package.CaptionLocation = 2;
  show.Package.CaptionFont.Size = 12;
  show.Package.CaptionFont.Style = fsBold | fsItalic;
  show.Package.CaptionFont.Color = RGB(255, 128, 0);
  show.Run();
  const QLabel* label = show.Form->LabelCaption;
  // 12 points at 96 dots per inch: 12 * 96 / 72 = 16 pixels.
  EXPECT_EQ(label->font().pixelSize(), 16);
  EXPECT_TRUE(label->font().bold());
  EXPECT_TRUE(label->font().italic());
  EXPECT_FALSE(label->font().underline());
  // The three channels differ, so red and blue taken in the wrong order would be noticed.
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 128, 0));

  const QPalette palette;
  // A system colour has no fixed value; it is looked up in the palette.
  EXPECT_EQ(ToQColor(clWindowText, palette), palette.color(QPalette::WindowText));
  // The bytes C3 BC and C3 9F are the UTF-8 forms of the two special letters. The literal is split
  // because a hex escape swallows every hex digit after it, and the final e is one.
  EXPECT_EQ(DecodeHeaderText("Gr\xC3\xBC\xC3\x9F"
                             "e"),
            QString::fromUtf8("Grüße"));
  // FC and DF cannot stand here in UTF-8, so the text is read again with one byte per letter.
  EXPECT_EQ(DecodeHeaderText("Gr\xFC\xDF"
                             "e"),
            QString::fromUtf8("Grüße"));  // Latin-1
  EXPECT_EQ(DecodeHeaderText(""), QString());
}

// --- the input watch -----------------------------------------------------------

TEST(InputWatch, EveryRowOfTheInputTable) {
  enum TInput {
    inKey,
    inEscape,
    inAltKey,
    inF10,
    inKeyRelease,
    inLeft,
    inRight,
    inMiddle,
    inRelease,
    inExtraButton,
    inWheel
  };
  struct TCase {
    const char* Name;
    TInput Input;
    uint8_t DisableKeyPress, DisableMouse;
    bool FlashMouse;  // a Flash item with FlashAllowMouse on screen
    bool Ends;
  };
  // Disabled keys still leave Escape working. A Flash item that allows the mouse takes only the
  // mouse away from the watch: a key ends the show over it as well.
  const TCase cases[] = {
      {"key", inKey, 0, 0, false, true},
      {"key, keys disabled", inKey, 1, 0, false, false},
      {"Escape, keys disabled", inEscape, 1, 0, false, true},
      {"key over a Flash movie", inKey, 0, 0, true, true},
      {"Alt combination", inAltKey, 0, 0, false, false},
      {"F10", inF10, 0, 0, false, false},
      {"key release", inKeyRelease, 0, 0, false, false},
      {"left button", inLeft, 0, 0, false, true},
      {"right button", inRight, 0, 0, false, true},
      {"middle button", inMiddle, 0, 0, false, true},
      {"left button, mouse disabled", inLeft, 0, 1, false, false},
      {"left button over a Flash movie", inLeft, 0, 0, true, false},
      {"button release", inRelease, 0, 0, false, false},
      {"extra button", inExtraButton, 0, 0, false, false},
      {"wheel", inWheel, 0, 0, false, false},
  };
  for (const TCase& c : cases) {
    TShow show;
    show.Package.DisableKeyPress = c.DisableKeyPress;
    show.Package.DisableMouse = c.DisableMouse;
    show.Package.FlashAllowMouse = c.FlashMouse;
    if (c.FlashMouse) show.Add(Item(ikFlash, "movie"));
    show.Create();
    // No tick has run, so the current item is set by hand; the exception for Flash applies to the
    // item on screen, not to the mere presence of one in the list.
    show.Form->CurrentIndex = c.FlashMouse ? 0 : -1;
    QWidget* w = show.Form.get();
    switch (c.Input) {
      case inKey:
        SendKey(w, QEvent::KeyPress, Qt::Key_A);
        break;
      case inEscape:
        SendKey(w, QEvent::KeyPress, Qt::Key_Escape);
        break;
      case inAltKey:
        SendKey(w, QEvent::KeyPress, Qt::Key_X, Qt::AltModifier);
        break;
      case inF10:
        SendKey(w, QEvent::KeyPress, Qt::Key_F10);
        break;
      case inKeyRelease:
        SendKey(w, QEvent::KeyRelease, Qt::Key_A);
        break;
      case inLeft:
        SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton);
        break;
      case inRight:
        SendMouse(w, QEvent::MouseButtonPress, Qt::RightButton);
        break;
      case inMiddle:
        SendMouse(w, QEvent::MouseButtonPress, Qt::MiddleButton);
        break;
      case inRelease:
        SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton);
        break;
      case inExtraButton:
        SendMouse(w, QEvent::MouseButtonPress, Qt::BackButton);
        break;
      case inWheel: {
        // A delta of 120 is one ordinary notch of a wheel.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
        break;
      }
    }
    EXPECT_EQ(show.Form->Closed(), c.Ends) << c.Name;
  }
}

// The first move fixes the start, and the show ends once x or y is more than 5 away from it. The
// axes are not added together: 5 on both is still no movement.
TEST(InputWatch, MovementIsMeasuredFromTheFirstMovePerAxis) {
  struct TCase {
    const char* Name;
    std::vector<TPoint> Moves;
    uint8_t DisableMouse;
    bool FlashMouse;
    bool Ends;
  };
  // In the fourth row the distances are (3, 2), (5, 4) and (4, 6), and the 6 ends the show. In the
  // fifth, x swings by 8 between two moves but is never more than 4 from its start.
  const TCase cases[] = {
      {"5 pixels on both axes", {{100, 100}, {105, 95}}, 0, false, false},
      {"6 pixels right", {{100, 100}, {106, 100}}, 0, false, true},
      {"6 pixels up", {{100, 100}, {100, 94}}, 0, false, true},
      {"small moves add up", {{100, 100}, {103, 102}, {105, 104}, {104, 106}}, 0, false, true},
      {"back and forth stays near the start", {{100, 100}, {104, 100}, {96, 100}}, 0, false, false},
      // An axis resting at 0 takes its start again at the next move.
      {"start at x 0", {{0, 100}, {50, 100}, {55, 100}}, 0, false, false},
      {"start at x 0, then 6 away", {{0, 100}, {50, 100}, {56, 100}}, 0, false, true},
      {"mouse disabled", {{100, 100}, {400, 400}}, 1, false, false},
      {"over a Flash movie", {{100, 100}, {400, 400}}, 0, true, false},
  };
  for (const TCase& c : cases) {
    TShow show;
    show.Package.DisableMouse = c.DisableMouse;
    show.Package.FlashAllowMouse = c.FlashMouse;
    if (c.FlashMouse) show.Add(Item(ikFlash, "movie"));
    show.Create();
    show.Form->CurrentIndex = c.FlashMouse ? 0 : -1;
    // The first point of each row only sets the start; every row needs at least one more to be
    // measured against it.
    for (const TPoint& p : c.Moves) MovePointer(show, p);
    EXPECT_EQ(show.Form->Closed(), c.Ends) << c.Name;
  }
}

TEST(InputWatch, TheShowsOwnPushToTheCornerDoesNotEndIt) {
  TShow show;
  TSystemPointer pointer;
  // Placed before the form is built, so (200, 200) is the position the show has to remember and
  // give back at its end.
  pointer.SetPos({200, 200});
  show.Create();
  // The real pointer this time: its move to the corner comes back as an event.
  show.Form.reset();
  // Built directly, so this form has no recording wrapper and fills no History.
  show.Form = std::make_unique<TFormMain>(
      show.Package, show.Startup, TShowServices{&show.Controls, &show.Switch, &pointer, {}});
  show.Form->ShowOnScreen();
  // Lets the event caused by the show's own move arrive; it must count as the start and not as
  // movement.
  QTest::qWait(200);
  EXPECT_FALSE(show.Form->Closed());
  EXPECT_EQ(show.Form->SavedCursorPos, (TPoint{200, 200}));
  // QRect::bottomRight() is the last pixel inside the window, one less than x + width and y +
  // height.
  const QPoint corner = show.Form->geometry().bottomRight();
  EXPECT_EQ(pointer.Pos(), (TPoint{corner.x(), corner.y()}));
  // 50 pixels on both axes, far above the limit of 5, so this move has to end the show.
  pointer.SetPos({corner.x() - 50, corner.y() - 50});
  SendMouse(show.Form.get(), QEvent::MouseMove, Qt::NoButton);
  EXPECT_TRUE(show.Form->Closed());
  EXPECT_EQ(pointer.Pos(), (TPoint{200, 200}));
}

// --- around the show's life ----------------------------------------------------

TEST(Desktop, ClosingRestoresTheDesktopEvenWhenAStepFails) {
  TShow show;
  show.Pointer.Current = {123, 456};
  show.Add(Item(ikFlash, "movie"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  ASSERT_NE(show.Controls.LastFlash, nullptr);
  // A single false: the desktop's screen saver is off and has not been given back yet.
  EXPECT_EQ(show.Switch.Calls, (std::vector<bool>{false}));
  EXPECT_EQ(show.Form->cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(show.Form->PicShow->cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(show.Form->LabelCaption->cursor().shape(), Qt::BlankCursor);

  // Stopping the movie is one of the steps of closing. When it throws, the remaining steps must
  // still run: the switch, the pointer, the cursor and the timer.
  show.Controls.LastFlash->ThrowOnStop = true;
  SendKey(show.Form.get(), QEvent::KeyPress, Qt::Key_Space);
  ASSERT_TRUE(show.Form->Closed());
  const QPoint corner = show.Form->geometry().bottomRight();
  EXPECT_EQ(show.Switch.Calls, (std::vector<bool>{false, true}));
  // Exactly two moves: into the corner at the start, back to the saved place at the end.
  EXPECT_EQ(show.Pointer.Moves, (std::vector<TPoint>{{corner.x(), corner.y()}, {123, 456}}));
  EXPECT_NE(show.Form->cursor().shape(), Qt::BlankCursor);
  EXPECT_FALSE(show.Form->TimerPlayer.Enabled());
  // Input after the close reaches nobody.
  SendKey(show.Form.get(), QEvent::KeyPress, Qt::Key_Space);
  // Still two calls, so a second key does not run the restoring steps again.
  EXPECT_EQ(show.Switch.Calls.size(), 2u);
}

namespace {
// A stand-in for the player's executable, with or without a package behind it.
std::string WriteExecutable(const std::string& name, TSingleFile* package) {
  const std::string path = TempFilePath(GetTempDir(), name);
  auto stream = std::make_unique<TFileStream>(path, TFileStream::fmCreate);
  // Split because the E after the escape is itself a hex digit and would be read as part of it.
  const std::string program =
      "\x7F"
      "ELF the player's own image";
  stream->Write(program.data(), program.size());
  if (package) {
    // Taken before the stream is handed over, as the pointer is empty after the move. It equals
    // the length of the program text, 27 here, which is where the header begins.
    const uint32_t headerOffset = uint32_t(stream->Position());
    package->AttachStream(std::move(stream));
    package->WriteHeader();
    // Eight bytes at the very end of the file: the header's offset, then the magic number, each
    // with its lowest byte first. An offset of 27 gives 1B 00 00 00.
    uint8_t trailer[8];
    for (int i = 0; i < 4; ++i) {
      trailer[i] = uint8_t(headerOffset >> (8 * i));
      trailer[4 + i] = uint8_t(TrailerMagic >> (8 * i));
    }
    package->PackageStream->Write(trailer, sizeof trailer);
    package->PackageStream.reset();
  }
  return path;
}
}  // namespace

TEST(StartUp, ExecutableWithoutAPackageShowsTheBackgroundAndEndsOnInput) {
  const std::string exe = WriteExecutable("show-test-bare-exe", nullptr);
  TShow show;
  TUnavailableControls controls;
  // Replaces the whole state set up by TShow, including the three engines marked as present, with
  // what StartUp finds.
  show.Startup = StartUp(show.Package, controls, exe);
  EXPECT_FALSE(show.Startup.FlashAvailable);
  EXPECT_FALSE(show.Startup.RealPlayerAvailable);
  EXPECT_FALSE(show.Startup.MediaPlayerAvailable);
  EXPECT_EQ(show.Startup.ExeFolder, GetTempDir());
  EXPECT_EQ(show.Startup.TempDir, GetTempDir());
  EXPECT_EQ(show.Startup.RunMode, 0);
  EXPECT_EQ(show.Package.MediaItems.Count(), 0);
  show.Run();
  QTest::qWait(50);
  EXPECT_TRUE(show.History.empty());
  ASSERT_TRUE(show.Form->BackgroundBitmap);
  EXPECT_EQ(show.Form->BackgroundBitmap->ColorAt(100, 100), clBlack);
  // The first move sets the start and the next, 6 pixels on, passes the limit of 5.
  MovePointer(show, {300, 300});
  MovePointer(show, {306, 300});
  EXPECT_TRUE(show.Form->Closed());
  DeleteFileQuietly(exe);
}

TEST(StartUp, OpensThePackageBehindTheExecutable) {
  // A separate package from the one in the show, so whatever the show displays has come through
  // the file.
  TSingleFile written;
  written.CaptionLocation = 5;
  // Items naming a path that does not exist are dropped when read: name one that does.
  written.MediaItems.Add() = Item(ikImage, "from the package", GetTempDir());
  written.MediaItems.Add() = Item(ikImage, "second", GetTempDir());
  const std::string exe = WriteExecutable("show-test-packaged-exe", &written);
  TShow show;
  TUnavailableControls controls;
  show.Startup = StartUp(show.Package, controls, exe);
  EXPECT_EQ(show.Startup.PackagePath, exe);
  ASSERT_EQ(show.Package.MediaItems.Count(), 2);
  // Set again, because the package has been filled from the file since TShow's constructor set it.
  show.Package.TransitionStyleCount = 0;
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  EXPECT_EQ(show.Form->LabelCaption->text(), "from the package");
  EXPECT_GT(show.Form->LabelCaption->y(), 0);  // bottom middle
  show.Form->close();
  // The package reads from this file, so it lets go of it before the file is deleted.
  show.Package.Close();
  DeleteFileQuietly(exe);
}

// The platform has to be chosen before QApplication is constructed, which is when Qt reads the
// variable. The last argument of setenv, 0, keeps a value that is already set, so the tests can
// also be run on another platform.
int main(int argc, char** argv) {
  // The window tests need no real display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  // Each test closes its own show; the process must outlive them all.
  application.setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  // Runs while the application object is alive, since no widget may exist without it.
  return RUN_ALL_TESTS();
}
