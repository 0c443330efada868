// The show window driven through its real widgets, timers and event filter,
// with fakes for the desktop and the media controls.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "Caption.h"
#include "Fakes.h"
#include "Flash.h"
#include "Music.h"
#include "PicShowView.h"
#include "Pictures.h"
#include "Random.h"
#include "ResumeState.h"
#include "SaverApp.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

namespace {

// Builds one list entry from the four fields the tests care about; Size, Width and Height are left
// as the record initialises them and are set on the result where a test needs them. The default
// file does not exist, so a picture made with the defaults exercises order, caption and timing
// without any image on disk.
TItemRecord Item(uint8_t kind, const std::string& caption,
                 const std::string& file = "/nonexistent/x.jpg", int32_t location = locPath) {
  TItemRecord r;
  r.Caption = caption;
  r.MediaFile = file;
  r.Kind = kind;
  r.Location = location;
  return r;
}

// A one-colour JPEG in the temporary folder; returns its path.
std::string WriteJpeg(const std::string& name, int w, int h, QColor colour) {
  // The name goes straight into the shared temporary folder, so each caller picks its own and
  // deletes the file afterwards. A failed save is only an EXPECT: the path is returned all the
  // same and the caller then shows a picture that cannot be read.
  const std::string path = TempFilePath(GetTempDir(), name);
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG")) << path;
  return path;
}

// What the show had on once a tick was over. The caption is copied as text, so an entry stays true
// after the label has moved on to later items.
struct TTick {
  int32_t Index;
  uint8_t Kind;
  std::string Caption;
};

// One show with fakes around it. Each tick of the sequencer is recorded.
struct TShow {
  // Tests change the package both before and after the form exists. The form reads it live: the
  // caption test sets CaptionLocation on a running show and sees it at the next PlaceCaption.
  TSingleFile Package;
  TStartupState Startup;
  TFakeControls Controls;
  TFakeScreenSaverSwitch Switch;
  TFakePointer Pointer;
  // The fake clock, which moves only when the form reads it, by 1000 for each reading. Real
  // waiting in a test does not advance it.
  uint32_t Ticks = 0;
  // Hosted and Resume are read once, in Create, so they must be set before the first Create or
  // Run.
  bool Hosted = false;
  TResumeState* Resume = nullptr;
  // Declared after the package, the fakes and the state it is given pointers to. Members are
  // destroyed in reverse order, so the form goes first and its closing can still use them.
  std::unique_ptr<TFormMain> Form;
  std::vector<TTick> History;

  // The start-up state is filled in by hand instead of by StartUp, with every engine reported as
  // available. A test that wants one absent clears its flag, or a switch of the fake controls,
  // before Create.
  TShow() {
    Startup.TempDir = GetTempDir();
    Startup.MediaPlayerAvailable = Startup.RealPlayerAvailable = Startup.FlashAvailable = true;
    Package.ImageInterval = 1;
    Package.TransitionStyleCount = 0;  // pictures appear in one frame
  }
  // Add() on the list returns a reference to the new entry, which is overwritten here. The tests
  // fill the list before the show runs.
  void Add(const TItemRecord& item) { Package.MediaItems.Add() = item; }

  // Builds the form and then wraps the sequencer's timer handler, so that each tick leaves one
  // entry in History. Called on its own it gives a test the form before it is shown, to set a fake
  // to fail or to change the engine; Run then keeps that form.
  void Create() {
    // Every reading of the clock is a second later: preparing a picture always
    // takes the whole interval, so each picture stays the 100 ms minimum.
    TShowServices services{&Controls, &Switch, &Pointer, [this] { return Ticks += 1000; }, {}};
    services.Hosted = Hosted;
    services.Resume = Resume;
    Form = std::make_unique<TFormMain>(Package, Startup, std::move(services));
    // The form's own handler is copied out before the member is replaced, and captured by value.
    // Calling the member from inside the new handler would call itself without end.
    auto tick = Form->Sequencer.TimerPlayer.OnTimer;
    Form->Sequencer.TimerPlayer.OnTimer = [this, tick] {
      // The real handler runs first, so the entry describes the item this tick put up and not the
      // one before it.
      tick();
      History.push_back({Form->Sequencer.CurrentIndex, Form->Sequencer.CurrentKind,
                         Form->LabelCaption->text().toStdString()});
    };
  }
  // Returns before the event loop has run: the window is up, but the caption, the saver switch and
  // the sequencer's first tick follow only once the test waits on events. Checks placed directly
  // after Run therefore see the state before the first frame.
  void Run() {
    if (!Form) Create();
    Form->ShowOnScreen();
  }
  // Run, and wait for what follows the first frame (the caption, the timer).
  bool Start() {
    Run();
    return QTest::qWaitFor([this] { return Form->ShowStarted(); });
  }
  // Waits until at least n ticks have been recorded since the form was made, not n more from now.
  // Events keep running until the condition is looked at again, so History may be longer than n,
  // and tests that compare whole lists cut it to length first.
  bool WaitTicks(size_t n, int ms = 5000) {
    return QTest::qWaitFor([&] { return History.size() >= n; }, ms);
  }
  // The item numbers of the ticks so far, as a copy that later ticks do not change.
  std::vector<int32_t> Indices() const {
    std::vector<int32_t> r;
    for (const TTick& t : History) r.push_back(t.Index);
    return r;
  }
};

// The sequencer's player for Flash items. The result is dereferenced at once, so the form must
// exist and have such a player.
TFlashPlayer& Flash(const TShow& show) {
  return *show.Form->Sequencer.PlayerAs<TFlashPlayer>(ikFlash);
}

// sendEvent delivers the event before it returns, event filters included. The effect, such as a
// closed show, can be checked on the next line without waiting.
void SendKey(QObject* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent event(type, key, mods);
  QApplication::sendEvent(to, &event);
}

void SendMouse(QObject* to, QEvent::Type type, Qt::MouseButton button) {
  // The argument after the button is the set of buttons held down once the event has happened:
  // none after a release, the button itself after a press. A move is sent with NoButton, which
  // gives an empty set as well.
  QMouseEvent event(type, QPointF(10, 10), QPointF(10, 10), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                    Qt::NoModifier);
  QApplication::sendEvent(to, &event);
}

// The event carries the fixed position 10,10, so the distance the input watch measures comes from
// the pointer service. The fake must be moved before the event is sent, or the watch would read
// the old place.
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
  // Time for what follows the first frame. A sequencer armed by mistake on the empty list would
  // have ticked and left an entry in History by now.
  QTest::qWait(100);
  EXPECT_TRUE(show.History.empty());
  EXPECT_FALSE(show.Form->Sequencer.TimerPlayer.Enabled());
  EXPECT_EQ(show.Form->Sequencer.CurrentIndex, -1);
  ASSERT_TRUE(show.Form->BackgroundBitmap);
  EXPECT_EQ(show.Form->BackgroundBitmap->ColorAt(5, 5), RGB(0, 0, 255));
  // The check above reads the bitmap; this one renders the window, and so proves that the bitmap
  // is what the window paints.
  EXPECT_EQ(show.Form->grab().toImage().pixelColor(5, 5), QColor(0, 0, 255));
  SendKey(show.Form.get(), QEvent::KeyPress, Qt::Key_A);
  EXPECT_TRUE(show.Form->Closed());
}

TEST(Sequencer, RepeatWrapsAroundAndOneItemStaysAtZero) {
  struct TCase {
    // Items is the length of the list, and Expected holds the first item numbers played. Three
    // items in order 0 give 0, 1, 2 and then 0 again; a single item gives 0 each time, in the
    // random order too.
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
    // No tick may follow while the list is compared. Closing also leaves the isVisibleTo check
    // below usable, since that asks whether the view would show if its window did.
    show.Form->close();
    std::vector<int32_t> got = show.Indices();
    // WaitTicks guarantees at least the expected number, so later ticks are cut off before
    // comparing.
    got.resize(c.Expected.size());
    EXPECT_EQ(got, c.Expected) << "order " << int(c.Order) << ", " << c.Items << " items";
    EXPECT_EQ(show.History[0].Caption, "picture 0");
    EXPECT_TRUE(show.Form->PicShow->isVisibleTo(show.Form.get()));
  }
}

TEST(Sequencer, RandomOrderPicksAnywhereInTheList) {
  TShow show;
  show.Package.MediaPlayOrder = 1;
  for (int i = 0; i < 3; ++i) show.Add(Item(ikImage, std::to_string(i)));
  show.Run();
  // Twelve picks from three items: if picks are even and independent, all twelve agree about once
  // in 177147 runs (3 to the power 11), so the check for more than one value does not fail by
  // chance in practice.
  ASSERT_TRUE(show.WaitTicks(12));
  std::set<int32_t> seen;
  for (const TTick& t : show.History) {
    ASSERT_GE(t.Index, 0);
    ASSERT_LT(t.Index, 3);
    // The captions are the item numbers, so this ties the caption on screen to the item drawn, not
    // merely to a value in range.
    EXPECT_EQ(t.Caption, std::to_string(t.Index));
    seen.insert(t.Index);
  }
  EXPECT_GT(seen.size(), 1u);
}

TEST(Sequencer, KindChangesSwapViewersAndUnknownKindsAreSkipped) {
  TShow show;
  // With auto flip on, a movie that has come to its end hands over to the next item. Without it
  // the movie in this list would stay up and the fourth tick would never come.
  show.Package.FlashAutoFlip = 1;
  show.Add(Item(ikImage, "first"));
  show.Add(Item(9, "unknown"));
  show.Add(Item(ikFlash, "movie", "/media/movie.swf"));
  show.Add(Item(ikImage, "last"));
  show.Run();
  // Picture, unknown item and movie take the first three ticks. The show then rests on the movie,
  // so the checks below are made on a steady state.
  ASSERT_TRUE(show.WaitTicks(3));
  TFakeFlash* flash = show.Controls.LastFlash;
  ASSERT_NE(flash, nullptr);
  // The unknown kind hid the picture view and was passed over at once.
  EXPECT_EQ(show.History[1].Kind, 9);
  EXPECT_EQ(show.History[2].Kind, ikFlash);
  EXPECT_FALSE(show.Form->PicShow->isVisibleTo(show.Form.get()));
  EXPECT_TRUE(flash->Visible());
  // The whole log, not just its end: the unknown kind must not have reached a control, and the
  // movie is loaded before it is played.
  EXPECT_EQ(show.Controls.Log, (TCallLog{"flash.Movie /media/movie.swf", "flash.Play"}));
  EXPECT_EQ(show.Form->LabelCaption->text(), "movie");

  // The movie ends: the picture view comes back, the movie is stopped and rewound.
  flash->OnReadyStateChange(4);
  // State 4 starts the check timer. Nothing moves the fake's frame number on, so the first check,
  // half a second later, finds no growth and ends the movie.
  ASSERT_TRUE(show.WaitTicks(4));
  EXPECT_EQ(show.History[3].Caption, "last");
  EXPECT_TRUE(show.Form->PicShow->isVisibleTo(show.Form.get()));
  EXPECT_FALSE(flash->Visible());
  // The rewind comes when the viewer is hidden for an item of another kind. Between two movies in
  // a row it is left out, as ConsecutiveItemsOfOneKindKeepTheirViewer shows.
  EXPECT_EQ(show.Controls.Log.back(), "flash.GotoFrame 0");
}

// A picture's transition is drawn when the item before it has been shown or
// handed over, so that it is prepared with the picture; the list order of
// the transitions holds all the same, across pictures that failed and items
// of other kinds.
TEST(Sequencer, TransitionsKeepTheirListOrderWhenDrawnAhead) {
  const std::string file = WriteJpeg("show-test-transitions.jpg", 64, 48, QColor(0, 200, 0));
  TShow show;
  show.Package.TransitionOrder = 0;
  show.Package.TransitionStyleCount = 3;
  // Three distinct styles played in list order, so a style that is skipped, or drawn twice, shows
  // up as a shifted sequence.
  show.Package.TransitionStyles[0] = 99;
  show.Package.TransitionStyles[1] = 127;
  show.Package.TransitionStyles[2] = 5;
  show.Add(Item(ikImage, "a", file));
  show.Add(Item(ikImage, "b", file));
  show.Add(Item(9, "unknown"));
  show.Add(Item(ikImage, "missing"));
  show.Add(Item(ikImage, "c", file));
  show.Create();
  show.Form->PicShow->Engine.Step = 50;
  std::vector<int> styles, drawnBehindOthers;
  // A second layer on top of the one Create installed: tick() runs the form's handler and records
  // History, and only then is the engine's style read.
  auto tick = show.Form->Sequencer.TimerPlayer.OnTimer;
  show.Form->Sequencer.TimerPlayer.OnTimer = [&] {
    tick();
    // Picture ticks record the style in use. At other ticks the picture player's DrawnTransition
    // is recorded instead, the style already drawn for the picture to come.
    if (show.Form->Sequencer.CurrentKind == ikImage)
      styles.push_back(show.Form->PicShow->Engine.Style);
    else
      drawnBehindOthers.push_back(
          show.Form->Sequencer.PlayerAs<TPicturePlayer>(ikImage)->DrawnTransition);
  };
  show.Run();
  ASSERT_TRUE(show.WaitTicks(10));
  // Closing stops the sequencer's timer. Its handler refers to the two local vectors, which are
  // destroyed before the show.
  show.Form->close();
  // Ten ticks hold eight pictures, since the unknown item comes up twice. The first round gives a
  // 99, b 127, missing 5, c 99; the second a 127, b 5, missing 99, c 127. The picture that cannot
  // be read uses up its style like the others, and the unknown item uses none.
  styles.resize(8);
  EXPECT_EQ(styles, (std::vector<int>{99, 127, 5, 99, 127, 5, 99, 127}));
  // Drawn, with the next picture read, as the unknown item was handed over.
  ASSERT_FALSE(drawnBehindOthers.empty());
  // At the first unknown item 99 and 127 have been used by a and b, so the style waiting for the
  // next picture is the third of the list.
  EXPECT_EQ(drawnBehindOthers.front(), 5);
  DeleteFileQuietly(file);
}

TEST(Sequencer, ConsecutiveItemsOfOneKindKeepTheirViewer) {
  TShow show;
  show.Package.FlashAutoFlip = 1;
  show.Add(Item(ikFlash, "one", "/media/one.swf"));
  show.Add(Item(ikFlash, "two", "/media/two.swf"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  // Ends the first movie: the completed load starts the check, and the frame number that does not
  // grow stops it half a second later.
  show.Controls.LastFlash->OnReadyStateChange(4);
  ASSERT_TRUE(show.WaitTicks(2));
  // The second movie loads into the same, still visible control.
  EXPECT_EQ(show.Controls.Log, (TCallLog{"flash.Movie /media/one.swf", "flash.Play", "flash.Stop",
                                         "flash.Movie /media/two.swf", "flash.Play"}));
  EXPECT_TRUE(show.Controls.LastFlash->Visible());
}

TEST(Sequencer, VideoIsSizedWhenOpenAndTheShowMovesOnWhenItStops) {
  TShow show;
  // At original size the panel takes the clip's own dimensions, which are known only once the clip
  // is open. That is why the panel is still hidden after the first tick.
  show.Package.MovieDisplaySize = dsOriginal;
  show.Add(Item(ikWindowsMedia, "video", "/media/clip.wmv"));
  show.Add(Item(ikImage, "picture"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  ASSERT_EQ(show.Controls.MediaPlayers.size(), 1u);
  TFakeMediaPlayer* video = show.Controls.MediaPlayers[0];
  // The tick itself only opens the clip and sets the sound. Play is absent until the open state
  // arrives.
  EXPECT_EQ(show.Controls.Log, (TCallLog{"wmp.Open /media/clip.wmv", "wmp.Mute off"}));
  EXPECT_FALSE(show.Form->PanelBack->isVisibleTo(show.Form.get()));

  // The second argument, 6, is the state that gets the clip placed and started. The first is 0
  // here and 5 in other tests, with the same outcome.
  video->OnOpenStateChange(0, 6);
  EXPECT_EQ(show.Controls.Log.back(), "wmp.Play");
  EXPECT_TRUE(show.Form->PanelBack->isVisibleTo(show.Form.get()));
  const QRect screen = show.Form->rect();
  // The test sets no size, so 320 by 240 is what the fake reports for itself. On a screen of 800
  // by 600 that puts the panel at 240,180.
  EXPECT_EQ(show.Form->PanelBack->geometry(),
            QRect((screen.width() - 320) / 2, (screen.height() - 240) / 2, 320, 240));
  QTest::qWait(50);
  EXPECT_EQ(show.History.size(), 1u);  // stays on the video while it plays

  // Switched on by hand, so that finding it off after the stop proves that the end of a video
  // turns the check timer off.
  show.Form->TimerCheck.SetEnabled(true);
  video->Report(0);
  EXPECT_FALSE(show.Form->TimerCheck.Enabled());
  ASSERT_TRUE(show.WaitTicks(2));
  EXPECT_EQ(show.History[1].Kind, ikImage);
  EXPECT_FALSE(show.Form->PanelBack->isVisibleTo(show.Form.get()));
}

TEST(Sequencer, UnplayableItemsDoNotStallTheShow) {
  // A Flash item with no Flash control, a video whose start fails, and a first
  // picture that cannot be decoded: each is passed over after a short pause.
  const std::string bad = TempFilePath(GetTempDir(), "show-test-damaged.bin");
  // The stream is a temporary, closed and flushed at the end of this statement, so the text is on
  // disk before the show opens the file.
  std::ofstream(bad) << "this is no JPEG at all";
  TShow show;
  show.Controls.Flash = false;
  show.Startup.PackagePath = bad;
  // A location of 0 with a size of 10 makes this an embedded item: the first ten bytes of the
  // package file, "this is no", are handed to the JPEG decoder and fail there.
  TItemRecord damaged = Item(ikImage, "damaged", "x.jpg", 0);
  damaged.Size = 10;
  show.Add(damaged);
  show.Add(Item(ikFlash, "flash"));
  show.Add(Item(ikWindowsMedia, "video"));
  // Creating the form makes the media player, which must exist before it can be told to fail. Run
  // then shows this same form.
  show.Create();
  ASSERT_EQ(show.Controls.MediaPlayers.size(), 1u);
  show.Controls.MediaPlayers[0]->ThrowOnOpen = true;
  show.Run();
  ASSERT_TRUE(show.WaitTicks(4, 6000));
  // The fourth tick being item 0 again is the point: the last failing item, the video, was passed
  // over too.
  EXPECT_EQ(show.Indices(), (std::vector<int32_t>{0, 1, 2, 0}));
  DeleteFileQuietly(bad);
}

// --- videos and music ---------------------------------------------------------

namespace {
// The screen of the placement examples, whatever the test platform's is.
void ShowAt1024x768(TShow& show) {
  // A window state such as full screen would hold the window to the screen's size, so it is
  // cleared before the geometry is set.
  show.Form->setWindowState(Qt::WindowNoState);
  show.Form->setGeometry(0, 0, 1024, 768);
  ASSERT_EQ(show.Form->size(), QSize(1024, 768));
}
}  // namespace

TEST(Video, BothPlayersPlaceTheClipOnceItsSizeIsKnown) {
  struct TCase {
    const char* Name;
    uint8_t Kind;
    int32_t Width, Height;
    uint8_t Random;
    QRect Expected;  // empty: one pixel anywhere but the corner
  };
  // "Double Original" on a 1024 by 768 screen.
  const TCase cases[] = {
      {"media player", ikWindowsMedia, 400, 300, 0, {112, 84, 800, 600}},
      {"RealMedia player", ikRealMedia, 400, 300, 0, {112, 84, 800, 600}},
      {"sound only", ikWindowsMedia, 0, 0, 0, {0, 0, 1, 1}},
      {"sound only, RealMedia", ikRealMedia, 0, 0, 0, {0, 0, 1, 1}},
      {"sound only at random", ikWindowsMedia, 0, 0, 1, {}},
      {"sound only at random, RealMedia", ikRealMedia, 0, 0, 1, {}},
  };
  for (const TCase& c : cases) {
    TShow show;
    show.Package.MovieDisplaySize = dsDoubleOriginal;
    show.Package.MovieRandomPosition = c.Random;
    show.Add(Item(c.Kind, c.Name, "/media/clip"));
    show.Run();
    ShowAt1024x768(show);
    ASSERT_TRUE(show.WaitTicks(1)) << c.Name;
    // The two kinds are placed differently: the media player sits inside PanelBack, so the panel's
    // geometry is read, while the RealMedia control is placed on its own.
    QRect placed;
    if (c.Kind == ikWindowsMedia) {
      // The size is given to the fake after the tick has opened the clip and before the open state
      // is reported, the moment the player asks for it.
      TFakeMediaPlayer* video = show.Controls.MediaPlayers.at(0);
      video->SourceWidth = c.Width;
      video->SourceHeight = c.Height;
      EXPECT_FALSE(show.Form->PanelBack->isVisibleTo(show.Form.get())) << c.Name;
      video->OnOpenStateChange(5, 6);
      placed = show.Form->PanelBack->geometry();
      EXPECT_TRUE(show.Form->PanelBack->isVisibleTo(show.Form.get())) << c.Name;
      // The control fills its panel, so its bounds are relative to the panel and start at 0,0
      // wherever the panel lies.
      EXPECT_EQ(video->Bounds, QRect(QPoint(0, 0), placed.size())) << c.Name;
      EXPECT_EQ(show.Controls.Log.back(), "wmp.Play") << c.Name;
    } else {
      TFakeRealAudio* real = show.Controls.LastReal;
      real->ClipWidth = c.Width;
      real->ClipHeight = c.Height;
      EXPECT_FALSE(real->Visible()) << c.Name;
      // State 3 is the point at which a RealMedia clip is placed and shown. Until then the control
      // stays hidden, as the check before it states.
      real->Report(3);
      placed = real->Bounds;
      EXPECT_TRUE(real->Visible()) << c.Name;
    }
    // Clips of 400 by 300 doubled are 800 by 600, centred at (1024-800)/2 = 112 and (768-600)/2 =
    // 84. A clip with no picture gets one pixel instead of an empty rectangle. The rows with an
    // empty Expected have no fixed place, only the rules checked in the other branch.
    if (!c.Expected.isEmpty()) {
      EXPECT_EQ(placed, c.Expected) << c.Name;
    } else {
      EXPECT_EQ(placed.size(), QSize(1, 1)) << c.Name;
      EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(placed)) << c.Name;
      EXPECT_NE(placed.topLeft(), QPoint(0, 0)) << c.Name;
    }
  }
}

TEST(Video, RealMediaIsPlacedAnewWhenItPlaysAgainAndLetGoWhenItStops) {
  TShow show;
  show.Package.MovieDisplaySize = dsDoubleOriginal;
  // A random position makes a second placement visible: centred, both would be the same rectangle
  // and the comparison at the end could not tell them apart.
  show.Package.MovieRandomPosition = 1;
  show.Add(Item(ikRealMedia, "clip", "/media/clip.rm"));
  show.Add(Item(ikImage, "picture"));
  show.Run();
  ShowAt1024x768(show);
  ASSERT_TRUE(show.WaitTicks(1));
  TFakeRealAudio* real = show.Controls.LastReal;
  real->ClipWidth = 400;
  real->ClipHeight = 300;
  real->Report(3);
  real->Report(2);  // waiting for data: stays where it is
  real->Report(3);
  // Three reports but two placements: state 3 places the clip each time it comes, state 2 between
  // them leaves it alone.
  ASSERT_EQ(real->Placements.size(), 2u);
  for (const QRect& r : real->Placements) {
    EXPECT_EQ(r.size(), QSize(800, 600));
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(r));
  }
  // An 800 by 600 clip has 225 by 169 possible places on this screen, so two even draws agree
  // about once in 38025 runs.
  EXPECT_NE(real->Placements[0], real->Placements[1]);

  real->Report(0);
  EXPECT_EQ(show.Controls.Log.back(), "real.DoStop");
  // The handler is taken off the control when the item ends. A late report from it would otherwise
  // be counted against the item that has followed.
  EXPECT_FALSE(real->OnPlayStateChange);
  EXPECT_FALSE(real->Visible());
  ASSERT_TRUE(show.WaitTicks(2));
  EXPECT_EQ(show.History[1].Kind, ikImage);
}

TEST(Video, MovieMuteReachesBothPlayers) {
  for (uint8_t mute : {0, 1}) {
    TShow show;
    show.Package.MovieMute = mute;
    show.Add(Item(ikWindowsMedia, "video", "/media/a.wmv"));
    show.Add(Item(ikRealMedia, "real", "/media/b.rm"));
    show.Run();
    ASSERT_TRUE(show.WaitTicks(1));
    TFakeMediaPlayer* video = show.Controls.MediaPlayers.at(0);
    // The clip has to open before it is stopped, both to get wmp.Play into the log and to move on
    // after the short pause instead of the one for items that could not play.
    video->OnOpenStateChange(5, 6);
    video->Report(0);
    ASSERT_TRUE(show.WaitTicks(2));
    // The two engines differ when the sound is on: the media player is told that mute is off, the
    // RealMedia control is given a volume and no mute call at all.
    const TCallLog expected =
        mute ? TCallLog{"wmp.Open /media/a.wmv",   "wmp.Mute on",  "wmp.Play",
                        "real.Source /media/b.rm", "real.Mute on", "real.DoPlay"}
             : TCallLog{"wmp.Open /media/a.wmv",   "wmp.Mute off",     "wmp.Play",
                        "real.Source /media/b.rm", "real.Volume 1000", "real.DoPlay"};
    EXPECT_EQ(show.Controls.Log, expected) << "MovieMute " << int(mute);
  }
}

namespace {
// Picks the pieces loaded out of the log. The calls with an empty name, which unload a piece, are
// exactly as long as the prefix and are left out by the size test. A video is opened through
// wmp.Open and so is not counted. When a piece is loaded from a place within it, the text keeps
// its " from ..." ending.
std::vector<std::string> MusicFiles(const TCallLog& log) {
  const std::string prefix = "wmp.FileName ";
  std::vector<std::string> files;
  for (const std::string& call : log)
    if (call.size() > prefix.size() && call.compare(0, prefix.size(), prefix) == 0)
      files.push_back(call.substr(prefix.size()));
  return files;
}

// Runs the music of a show with three pieces; each piece ends as soon as it
// has started. Returns the first count pieces played.
std::vector<std::string> PlayMusic(TShow& show, size_t count) {
  for (int i = 0; i < 3; ++i)
    show.Package.MusicItems.Add() =
        Item(ikWindowsMedia, "", "/music/p" + std::to_string(i) + ".ogg");
  show.Run();
  std::vector<std::string> files;
  while (files.size() < count) {
    // Each round waits for one load more than the last. A wait that runs out leaves the loop, so
    // the result can be shorter than count; callers find that out by comparing it or asserting its
    // size.
    const size_t before = files.size();
    if (!QTest::qWaitFor([&] { return MusicFiles(show.Controls.Log).size() > before; }, 3000))
      break;
    files = MusicFiles(show.Controls.Log);
    TFakeMediaPlayer* music = show.Controls.MediaPlayers.back();
    // Playing is reported before the stop so that the piece counts as opened. A stop alone would
    // be answered with the long pause for a piece that could not play.
    music->Report(2);
    music->Report(0);
  }
  // Cuts off surplus pieces. Taking the smaller of the two sizes keeps a short result short, where
  // a plain resize to count would pad it with empty names.
  files.resize(std::min(files.size(), count));
  return files;
}
}  // namespace

TEST(Music, PiecesByPlayOrder) {
  const std::vector<std::string> repeat = {"/music/p0.ogg", "/music/p1.ogg", "/music/p2.ogg",
                                           "/music/p0.ogg", "/music/p1.ogg", "/music/p2.ogg",
                                           "/music/p0.ogg"};
  for (uint8_t order : {0, 7}) {  // orders the show does not know play as Repeat
    TShow show;
    show.Package.MusicPlayOrder = order;
    // An interval of 0 seconds becomes a pause of 1 ms, so a run of seven pieces takes next to no
    // time.
    show.Package.MusicInterval = 0;
    EXPECT_EQ(PlayMusic(show, repeat.size()), repeat) << "order " << int(order);
    // Each piece unloads the one before first.
    const TCallLog& log = show.Controls.Log;
    ASSERT_GE(log.size(), 3u);
    // The order at the head of the log is the rule for each load: empty the name, stop, then give
    // the new file. It holds for the first piece too, when nothing was loaded yet.
    EXPECT_EQ(TCallLog(log.begin(), log.begin() + 3),
              (TCallLog{"wmp.FileName ", "wmp.Stop", "wmp.FileName /music/p0.ogg"}));
    // The music control's top edge is the form's height, one row below the last visible one, so it
    // exists in the window without being seen.
    EXPECT_EQ(show.Controls.MediaPlayers.back()->Bounds.top(), show.Form->height());
  }

  TShow random;
  random.Package.MusicPlayOrder = 1;
  random.Package.MusicInterval = 0;
  // Twelve draws from three pieces; the test asks only that more than one piece came up and that
  // each is one of the first three names of the repeat list.
  const std::vector<std::string> played = PlayMusic(random, 12);
  ASSERT_EQ(played.size(), 12u);
  EXPECT_GT(std::set<std::string>(played.begin(), played.end()).size(), 1u);
  for (const std::string& file : played)
    EXPECT_TRUE(std::find(repeat.begin(), repeat.begin() + 3, file) != repeat.begin() + 3) << file;
}

TEST(Music, RandomOnePlaysOnePieceChosenAtTheStart) {
  std::set<std::string> chosen;
  // One show chooses once and repeats its choice, so the choosing is visible only across shows.
  // Ten even draws from three pieces all agree about once in 19683 runs.
  for (int run = 0; run < 10; ++run) {
    TShow show;
    show.Package.MusicRandomOne = 1;
    show.Package.MusicPlayOrder = 0;
    show.Package.MusicInterval = 0;
    const std::vector<std::string> played = PlayMusic(show, 4);
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(std::set<std::string>(played.begin(), played.end()).size(), 1u);
    chosen.insert(played[0]);
  }
  EXPECT_GT(chosen.size(), 1u);
}

TEST(Music, PauseBetweenPieces) {
  TShow show;
  show.Package.MusicInterval = 5;
  show.Package.MusicItems.Add() = Item(ikWindowsMedia, "", "/music/p0.ogg");
  show.Run();
  // The first load has been made, and from here on the test plays the engine's part: state 2 for
  // playing, then 0 for the end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !MusicFiles(show.Controls.Log).empty(); }, 3000));
  TFakeMediaPlayer* music = show.Controls.MediaPlayers.back();
  EXPECT_FALSE(show.Form->Music.TimerMusic.Enabled());
  music->Report(2);
  EXPECT_FALSE(show.Form->Music.TimerMusic.Enabled());
  music->Report(0);
  // The pause runs from the end of a piece. Loading it and starting to play it both leave the
  // timer off, or the next piece would cut in after five seconds.
  EXPECT_TRUE(show.Form->Music.TimerMusic.Enabled());
  EXPECT_EQ(show.Form->Music.TimerMusic.Interval(), 5000);

  // Seconds become milliseconds within the range 1 to INT_MAX: 5 gives 5000, both 0 and -3 give 1,
  // and INT32_MAX, whose product with 1000 does not fit an int, gives INT_MAX.
  struct TCase {
    int32_t Seconds;
    int Ms;
  };
  // No pause at all rather than a timer that never fires.
  for (const TCase& c : {TCase{5, 5000}, TCase{0, 1}, TCase{-3, 1}, TCase{INT32_MAX, INT_MAX}})
    EXPECT_EQ(MusicPauseMs(c.Seconds), c.Ms) << c.Seconds;
}

TEST(Music, NoControlWithoutMusicOrWithMusicMuteOn) {
  struct TCase {
    const char* Name;
    bool Pieces;
    uint8_t MusicMute;
    bool Available;
  };
  for (const TCase& c : {TCase{"no music", false, 0, true}, TCase{"MusicMute", true, 1, true},
                         TCase{"no media player", true, 0, false}}) {
    TShow show;
    show.Package.MusicMute = c.MusicMute;
    show.Startup.MediaPlayerAvailable = c.Available;
    if (c.Pieces) show.Package.MusicItems.Add() = Item(ikWindowsMedia, "", "/music/p0.ogg");
    show.Run();
    // Long enough for the start after the first frame, which is where music would begin.
    QTest::qWait(30);
    EXPECT_FALSE(show.Form->Music.MusicPlayer) << c.Name;
    // Stronger than an empty MusicPlayer: no media player control was even asked for, so a show
    // without music does not pay for an engine.
    EXPECT_TRUE(show.Controls.MediaPlayers.empty()) << c.Name;
    EXPECT_FALSE(show.Form->Music.TimerMusic.Enabled()) << c.Name;
  }
}

TEST(Music, APieceThatCannotBeCopiedOutIsPassedOver) {
  TShow show;
  show.Startup.PackagePath = "/nonexistent/package.exe";
  show.Package.MusicInterval = 0;
  // Embedded at offset 100 of a package file that does not exist, so copying the piece out must
  // fail before any engine is given a name.
  TItemRecord embedded = Item(ikWindowsMedia, "", "lost.ogg", 100);
  embedded.Size = 10;
  show.Package.MusicItems.Add() = embedded;
  show.Package.MusicItems.Add() = Item(ikWindowsMedia, "", "/music/p1.ogg");
  show.Run();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !MusicFiles(show.Controls.Log).empty(); }, 3000));
  // The lost piece leaves no trace in the log: the first file loaded is already the second of the
  // list.
  EXPECT_EQ(MusicFiles(show.Controls.Log), (std::vector<std::string>{"/music/p1.ogg"}));
  EXPECT_FALSE(show.Form->Closed());
}

// A clip or a piece that stops without ever having opened could not play:
// what follows it waits the pause of an item passed over, so that a list of
// such files does not keep the engine loading one after another without end.
TEST(Media, WhatNeverOpenedIsFollowedAfterAPause) {
  // Both runs make the same reports except for the one that counts as opening, so the difference
  // in the pauses comes from that alone.
  for (const bool opened : {true, false}) {
    SCOPED_TRACE(opened ? "opened" : "never opened");
    TShow show;
    show.Package.MusicInterval = 0;
    show.Package.MusicItems.Add() = Item(ikWindowsMedia, "", "/music/p0.ogg");
    show.Add(Item(ikWindowsMedia, "video", "/media/clip.wmv"));
    show.Add(Item(ikRealMedia, "real", "/media/clip.rm"));
    show.Run();
    ASSERT_TRUE(show.WaitTicks(1));
    // Video and music each have a media player of their own. The video's was created first and the
    // music's last, which is why index 0 and back() are used.
    TFakeMediaPlayer* video = show.Controls.MediaPlayers[0];
    if (opened) video->OnOpenStateChange(0, 6);
    // State 3 does not count as opening for the media player. In the second run it comes before
    // the stop, and the long pause must still follow.
    video->Report(3);
    video->Report(0);
    // The stop is handled inside the call, so the interval can be read at once. A clip that opened
    // is followed after 10 ms, one that never did after SkipPauseMs.
    EXPECT_EQ(show.Form->Sequencer.TimerPlayer.Interval(), opened ? 10 : SkipPauseMs);
    ASSERT_TRUE(show.WaitTicks(2));

    TFakeRealAudio* real = show.Controls.LastReal;
    if (opened) real->Report(3);
    real->Report(0);
    EXPECT_EQ(show.Form->Sequencer.TimerPlayer.Interval(), opened ? 10 : SkipPauseMs);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !MusicFiles(show.Controls.Log).empty(); }, 3000));
    TFakeMediaPlayer* music = show.Controls.MediaPlayers.back();
    // For music state 2 marks the piece as opened; state 3, sent in the other run, does not.
    music->Report(opened ? 2 : 3);
    music->Report(0);
    EXPECT_EQ(show.Form->Music.TimerMusic.Interval(), opened ? 1 : SkipPauseMs);
  }
}

// A path item may name a folder, a pipe or a device: none reaches an engine
// (a pipe would block it, a folder play as a playlist), and the show goes on.
TEST(Media, FoldersPipesAndDevicesNeverReachAnEngine) {
  const std::string dir = TempFilePath(GetTempDir(), "show-test-not-files");
  // Remains of an interrupted run are cleared first, since mkfifo fails on a name that already
  // exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/folder.wmv");
  ASSERT_EQ(mkfifo((dir + "/pipe.swf").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe.ogg").c_str(), 0600), 0);
  TShow show;
  show.Package.MusicInterval = 0;
  show.Package.MusicItems.Add() = Item(ikWindowsMedia, "", dir + "/pipe.ogg");
  show.Add(Item(ikWindowsMedia, "folder", dir + "/folder.wmv"));
  show.Add(Item(ikFlash, "pipe", dir + "/pipe.swf"));
  show.Add(Item(ikRealMedia, "device", "/dev/zero"));
  // The same pipe once more, as a picture. The picture reader opens files itself, and opening a
  // pipe that has no writer would block the show's thread or its reader for good.
  show.Add(Item(ikImage, "pipe picture", dir + "/pipe.swf"));
  show.Run();
  // Four items, each followed by the pause for something passed over, and then the first again.
  // The longer limit allows for those pauses.
  ASSERT_TRUE(show.WaitTicks(5, 8000));
  EXPECT_EQ(show.Indices(), (std::vector<int32_t>{0, 1, 2, 3, 0}));
  for (const std::string& call : show.Controls.Log)
    EXPECT_TRUE(call.find(dir) == std::string::npos && call.find("/dev/zero") == std::string::npos)
        << call;
  EXPECT_FALSE(show.Form->Closed());
  // The show is destroyed before its folder is removed, so none of its paths is still in use.
  show.Form.reset();
  std::filesystem::remove_all(dir);
}

TEST(Timer, AnIntervalNeverStartsTheTimer) {
  QObject owner;
  TTimer timer(&owner);
  int fired = 0;
  timer.OnTimer = [&] { ++fired; };
  // Setting an interval on a timer that is off must not turn it on. The 30 ms wait would have seen
  // many ticks at 1 ms.
  timer.SetInterval(1);
  QTest::qWait(30);
  EXPECT_EQ(fired, 0);
  timer.SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 1000));
  timer.SetEnabled(false);
  // An interval of 0 means that the timer never fires, unlike a plain QTimer, which then fires on
  // each pass of the event loop. MusicPauseMs gives at least 1 for this reason.
  timer.SetInterval(0);
  timer.SetEnabled(true);  // enabled with no interval: never fires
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

TEST(Flash, TheCheckEndsAMovieWhoseFrameNumberHasNotGrown) {
  struct TCase {
    const char* Name;
    uint8_t AutoFlip;
    std::vector<int32_t> Frames;  // the movie's frame at each check
    int EndsAtCheck;              // 1-based; 0: never
  };
  // Each check compares the frame with the one seen at the last check, starting from 0, and ends
  // the movie unless it has grown. With 3, 7, 9, 9 the fourth check finds 9 not above 9; with 3,
  // 7, 1 the third finds 1 below 7; a movie that stays at 0 ends at the first. With auto flip off
  // the same standstill ends nothing.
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
      // Switched on before each check, so that finding it off after the last one can only be the
      // check's own doing. No events run in this loop, so the real timer does not tick in between.
      show.Form->TimerCheck.SetEnabled(true);
      Flash(show).FlashCheckTick();
      // An ended movie is recognised by the sequencer's timer being armed again; it is off as long
      // as an item holds the screen.
      if (show.Form->Sequencer.TimerPlayer.Enabled()) endedAt = int(i) + 1;
    }
    EXPECT_EQ(endedAt, c.EndsAtCheck) << c.Name;
    if (c.EndsAtCheck > 0) {
      EXPECT_FALSE(show.Form->TimerCheck.Enabled()) << c.Name;
      // The remembered frame goes back to 0 with the end of the movie, or the next one would be
      // measured against this one's last number.
      EXPECT_EQ(Flash(show).LastFlashFrame, 0) << c.Name;
      EXPECT_EQ(show.Controls.Log.back(), "flash.Stop") << c.Name;
      EXPECT_EQ(show.Form->Sequencer.TimerPlayer.Interval(), 10) << c.Name;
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
  // The earlier loading states must leave the check off. A check during loading would find a frame
  // number that has not grown and end the movie before it began.
  for (int32_t state : {0, 1, 2, 3}) {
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
  flash->OnReadyStateChange(4);
  // The first check finds 40 above 0 and goes on, the second finds it unchanged and ends the
  // movie, so the tick comes about one second after loading.
  ASSERT_TRUE(show.WaitTicks(2, 3000));
  EXPECT_EQ(show.History[1].Caption, "two");
  // The second is only at frame 2 at its first check: far below the first
  // movie's last number, and still it plays on.
  flash->Frame = 2;
  flash->OnReadyStateChange(4);
  // Room for exactly one check, which comes every 500 ms: the first at 500, the second not before
  // 1000.
  QTest::qWait(700);
  EXPECT_EQ(show.History.size(), 2u);
  // The check has run and taken over the new movie's number. Had the first movie's 40 been kept, 2
  // would have counted as a standstill and there would be a third tick by now.
  EXPECT_EQ(Flash(show).LastFlashFrame, 2);
  flash->Frame = 2;  // it stops
  ASSERT_TRUE(show.WaitTicks(3, 3000));
}

// The next movie reaches the control before its turn, as the file it will be
// given then; one by web address does not.
TEST(Flash, TheNextMovieIsHandedAheadUnlessItIsFetched) {
  TShow show;
  show.Package.FlashAutoFlip = 1;
  show.Add(Item(ikFlash, "one", "/media/one.swf"));
  // The entry fetched by web address sits between two that are files, so its absence from the list
  // of movies handed ahead can be seen.
  show.Add(Item(ikFlash, "two", "http://127.0.0.1:9/two.swf", locUrl));
  show.Add(Item(ikFlash, "three", "media/three.swf"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  TFakeFlash* flash = show.Controls.LastFlash;
  // The first movie was handed over before its own tick. The next in line is the fetched one, so
  // nothing has been added since.
  EXPECT_EQ(flash->Ahead, (std::vector<std::string>{"/media/one.swf"}));
  for (int tick = 2; tick <= 3; ++tick) {
    // Frame 5 grows once against 0 and then stands still, so each movie ends at its second check.
    // The second tick hands ahead the third movie, the third tick the first one again.
    flash->Frame = 5;
    flash->OnReadyStateChange(4);
    ASSERT_TRUE(show.WaitTicks(tick, 3000));
  }
  // After the third, the list starts again.
  EXPECT_EQ(flash->Ahead, (std::vector<std::string>{"/media/one.swf", "./media/three.swf",
                                                    "/media/one.swf"}));
  const TCallLog& log = show.Controls.Log;
  // The name handed ahead and the name played must be the same text, "./media/three.swf" in both.
  // If they differed, loading ahead would be of no use to the control.
  EXPECT_EQ(std::count(log.begin(), log.end(), "flash.Movie ./media/three.swf"), 1);
}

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
    // Created without being shown, so that the hidden control can be checked before Run brings up
    // the window.
    show.Create();
    TFakeFlash* flash = show.Controls.LastFlash;
    ASSERT_NE(flash, nullptr);
    EXPECT_FALSE(flash->Visible()) << c.Name;  // created hidden
    show.Run();
    // Read before the first tick. With the mouse allowed the value is 0 here and changes to -2
    // once the movie is up; without it, it is -1 both times.
    EXPECT_EQ(flash->Cursor, c.AllowMouse ? 0 : -1) << c.Name;
    ASSERT_TRUE(show.WaitTicks(1));
    const int w = show.Form->width(), h = show.Form->height();
    const QRect r = flash->Bounds;
    // A movie whose size is not stored gets a single pixel at the corner, whatever the display
    // size asked for; one absent dimension is enough.
    if (c.Width == 0 || c.Height == 0) {
      EXPECT_EQ(r, QRect(0, 0, 1, 1)) << c.Name;
    } else if (c.Size == dsFullScreen) {
      // The movie is enlarged until one side meets the screen, with its proportions kept, so width
      // or height matches but not necessarily both.
      EXPECT_TRUE(r.width() == w || r.height() == h) << c.Name;
      // A movie of 400 by 300 is 4 to 3, so three times the width should equal four times the
      // height. One pixel of rounding in the height moves the difference by 4, which is the
      // tolerance.
      EXPECT_NEAR(r.width() * 3, r.height() * 4, 4) << c.Name;
      EXPECT_EQ(r.topLeft(), QPoint((w - r.width()) / 2, (h - r.height()) / 2)) << c.Name;
    } else {
      EXPECT_EQ(r.size(), QSize(c.Width, c.Height)) << c.Name;
      if (!c.Random) {
        EXPECT_EQ(r.topLeft(), QPoint((w - c.Width) / 2, (h - c.Height) / 2)) << c.Name;
      }
      EXPECT_TRUE(show.Form->rect().contains(r)) << c.Name;
    }
    EXPECT_TRUE(flash->Focused) << c.Name;
    EXPECT_EQ(flash->Cursor, c.AllowMouse ? -2 : -1) << c.Name;
  }
}

TEST(Flash, AMovieThatCannotPlayEndsItsItemEvenWithoutAutoFlip) {
  TShow show;
  // With auto flip off the check never ends a movie, so only the failed load can move this show
  // on.
  show.Package.FlashAutoFlip = 0;
  show.Add(Item(ikFlash, "damaged"));
  show.Add(Item(ikImage, "after"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  show.Controls.LastFlash->OnLoadFailed();
  // The failure is answered with the pause for items passed over, not the 10 ms after a movie that
  // played, so that a list of damaged movies does not spin.
  EXPECT_EQ(show.Form->Sequencer.TimerPlayer.Interval(), SkipPauseMs);
  ASSERT_TRUE(show.WaitTicks(2, 3000));
  EXPECT_EQ(show.History[1].Caption, "after");
  EXPECT_EQ(show.Controls.Log.back(), "flash.GotoFrame 0");  // rewound and hidden
  EXPECT_FALSE(show.Controls.LastFlash->Visible());
}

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
    // Built here instead of through Create, because the error callback has to be in place while
    // the form is constructed: that is when the engine is found absent and the message comes up.
    TShowServices services{&show.Controls, &show.Switch, &show.Pointer, {}};
    services.ShowError = [&](const QString& text, const QString& caption) {
      messages.emplace_back(text, caption);
    };
    show.Form = std::make_unique<TFormMain>(show.Package, show.Startup, services);
    EXPECT_EQ(show.Controls.FlashInstalls, std::vector<std::string>{"/opt/saver"});
    EXPECT_EQ(show.Controls.LastFlash, nullptr);  // no control this run either way
    if (installable) {
      EXPECT_TRUE(messages.empty());
      // After a successful install this run simply goes on without a Flash control; the form stays
      // open and no message is shown.
      EXPECT_FALSE(show.Form->Closed());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Processing halted, Please install the Screen Saver again.");
    EXPECT_EQ(messages[0].second, "My Saver");
    // Halted: the desktop is given back at once and the window never shows;
    // the screen saver was held off while the message was up.
    EXPECT_TRUE(show.Form->Closed());
    // False holds the desktop's screen saver off, true gives it back. Both calls were made during
    // construction, before the window could be shown.
    EXPECT_EQ(show.Switch.Calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(show.Pointer.Current, (TPoint{321, 123}));
    // Showing a form that is already closed must do nothing, since the caller does not know that
    // construction halted the show.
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
    // The location is changed under a running form, so one show serves all the rows. Each row
    // starts from the place the row before left behind.
    show.Package.CaptionLocation = c.Location;
    show.Form->PlaceCaption();
    EXPECT_TRUE(label->isVisibleTo(show.Form.get())) << int(c.Location);
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.Align) << int(c.Location);
    EXPECT_EQ(label->width(), show.Form->width());
    if (c.Top)
      EXPECT_EQ(label->y(), 0) << int(c.Location);
    else
      EXPECT_EQ(label->geometry().bottom(), h - 1) << int(c.Location);
  }
  // An unknown location changes nothing; 0 hides the caption.
  const QRect before = label->geometry();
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
  // The size is in points and the label's font in pixels: 12 points at 96 dots per inch are 12 *
  // 96 / 72 = 16 pixels.
  show.Package.CaptionFont.Size = 12;
  show.Package.CaptionFont.Style = fsBold | fsItalic;
  show.Package.CaptionFont.Color = RGB(255, 128, 0);
  // The caption is placed and styled only after the first frame, so Run alone would be too early
  // for the checks below.
  ASSERT_TRUE(show.Start());
  const QLabel* label = show.Form->LabelCaption;
  EXPECT_EQ(label->font().pixelSize(), 16);
  EXPECT_TRUE(label->font().bold());
  EXPECT_TRUE(label->font().italic());
  EXPECT_FALSE(label->font().underline());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 128, 0));

  const QPalette palette;
  EXPECT_EQ(ToQColor(clWindowText, palette), palette.color(QPalette::WindowText));
  // The text is split before the last letter because a hex escape takes every hex digit that
  // follows it: "\x9Fe" would be read as one number. The bytes are valid UTF-8 and are decoded as
  // such.
  EXPECT_EQ(DecodeHeaderText("Gr\xC3\xBC\xC3\x9F"
                             "e"),
            QString::fromUtf8("Grüße"));
  // The same word in single bytes. These are not valid UTF-8, so the decoder falls back to
  // Latin-1.
  EXPECT_EQ(DecodeHeaderText("Gr\xFC\xDF"
                             "e"),
            QString::fromUtf8("Grüße"));  // Latin-1
  EXPECT_EQ(DecodeHeaderText(""), QString());
}

TEST(Caption, SystemColoursResolveAlikeInTheCaptionAndTheBackground) {
  struct TCase {
    const char* Name;
    uint8_t Style;
    TColor Fill, Start, End;
    int X;  // a column painted in clBackground
  };
  // The same system colour is used for the caption and for the ground. One goes through the
  // label's palette, the other into a bitmap, and both must arrive at the same RGB value.
  const TCase cases[] = {
      {"plain colour", 0, clBackground, clBlack, clBlack, 5},
      {"gradient, last band", 1, clBlack, clWindowText, clBackground, -1},
  };
  for (const TCase& c : cases) {
    TShow show;
    show.Package.CaptionLocation = 2;
    show.Package.CaptionFont.Color = clBackground;
    show.Package.BackgroundStyle = c.Style;
    show.Package.BackgroundColor = c.Fill;
    show.Package.GradientStartColor = c.Start;
    show.Package.GradientEndColor = c.End;
    ASSERT_TRUE(show.Start());
    const QColor caption = show.Form->LabelCaption->palette().color(QPalette::WindowText);
    ASSERT_TRUE(show.Form->BackgroundBitmap);
    // A column of -1 stands for the last one, the only place where a gradient is sure to have
    // reached its end colour. It is worked out here because the width is known only once the form
    // exists.
    const int x = c.X >= 0 ? c.X : show.Form->width() - 1;
    const TColor painted = show.Form->BackgroundBitmap->ColorAt(x, 5);
    EXPECT_EQ(QColor(GetRValue(painted), GetGValue(painted), GetBValue(painted)), caption)
        << c.Name;
  }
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
  // Escape ends the show even with keys disabled. Over a Flash movie that accepts the mouse,
  // buttons belong to the movie while keys still end the show. Alt combinations, F10, releases,
  // extra buttons and the wheel do not count as input at all.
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
    // Item 0 has to be a Flash movie, so that setting the current index to 0 below looks like a
    // movie on screen.
    if (c.FlashMouse) show.Add(Item(ikFlash, "movie"));
    show.Create();
    // The state is set by hand instead of playing the list: the form is created but not shown, so
    // no tick runs and each row is quick.
    show.Form->Sequencer.CurrentIndex = c.FlashMouse ? 0 : -1;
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
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
        break;
      }
    }
    EXPECT_EQ(show.Form->Closed(), c.Ends) << c.Name;
  }
}

TEST(InputWatch, MovementIsMeasuredFromTheFirstMovePerAxis) {
  struct TCase {
    const char* Name;
    std::vector<TPoint> Moves;
    uint8_t DisableMouse;
    bool FlashMouse;
    bool Ends;
  };
  // The show ends when either axis is more than 5 pixels from its start: 105,95 is 5 off on both
  // and stays, 106 is 6 off and ends. The distance is from the start and not from the last move,
  // so 104 to 96 is harmless, being 4 either way, while the small steps to 104,106 end it at 6.
  // From x 0 the start is taken anew at 50, so 55 stays and 56 ends.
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
    // Created but not shown, so the show has not pushed the pointer to the corner and the first
    // move of the row sets the starting point.
    show.Create();
    show.Form->Sequencer.CurrentIndex = c.FlashMouse ? 0 : -1;
    for (const TPoint& p : c.Moves) MovePointer(show, p);
    EXPECT_EQ(show.Form->Closed(), c.Ends) << c.Name;
  }
}

TEST(InputWatch, TheShowsOwnPushToTheCornerDoesNotEndIt) {
  TShow show;
  TSystemPointer pointer;
  // A known place for the pointer, which the show must remember before its push to the corner and
  // restore when it closes.
  pointer.SetPos({200, 200});
  show.Create();
  // The real pointer this time: its move to the corner comes back as an event.
  show.Form.reset();
  // A form built directly, because Create would give it the fake pointer, whose moves do not come
  // back as events.
  show.Form = std::make_unique<TFormMain>(
      show.Package, show.Startup, TShowServices{&show.Controls, &show.Switch, &pointer, {}, {}});
  show.Form->ShowOnScreen();
  // Lets the event caused by the push arrive. Were it counted as a move by the user, the show
  // would end itself here.
  QTest::qWait(200);
  EXPECT_FALSE(show.Form->Closed());
  EXPECT_EQ(show.Form->SavedCursorPos, (TPoint{200, 200}));
  // bottomRight is the last pixel inside the window, so for 800 by 600 at the origin it is
  // 799,599.
  const QPoint corner = show.Form->geometry().bottomRight();
  EXPECT_EQ(pointer.Pos(), (TPoint{corner.x(), corner.y()}));
  pointer.SetPos({corner.x() - 50, corner.y() - 50});
  SendMouse(show.Form.get(), QEvent::MouseMove, Qt::NoButton);
  EXPECT_TRUE(show.Form->Closed());
  EXPECT_EQ(pointer.Pos(), (TPoint{200, 200}));
}

// --- around the show's life ----------------------------------------------------

TEST(Desktop, OnlyTheGroundComesBeforeTheFirstFrame) {
  TShow show;
  show.Add(Item(ikImage, "picture"));
  show.Package.CaptionLocation = 5;
  // No event has been processed after this call, so the next checks pin down what is done before
  // the first frame: the ground alone, without timer, saver switch or caption placing.
  show.Run();
  // Shown, painted into the bitmap, nothing else yet: no event has run.
  ASSERT_TRUE(show.Form->BackgroundBitmap);
  EXPECT_FALSE(show.Form->Sequencer.TimerPlayer.Enabled());
  EXPECT_TRUE(show.Switch.Calls.empty());
  // The label's place before the caption is laid out, kept to show that the layout happens later
  // and moves it to the bottom.
  const int captionY = show.Form->LabelCaption->y();
  // Once the first frame is out, the rest of the start follows.
  ASSERT_TRUE(show.WaitTicks(1));
  EXPECT_EQ(show.Switch.Calls, (std::vector<bool>{false}));
  EXPECT_NE(show.Form->LabelCaption->y(), captionY);  // placed at the bottom
  show.Form->close();
  EXPECT_EQ(show.Switch.Calls, (std::vector<bool>{false, true}));
}

TEST(Desktop, ClosingRestoresTheDesktopEvenWhenAStepFails) {
  TShow show;
  show.Pointer.Current = {123, 456};
  show.Add(Item(ikFlash, "movie"));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  ASSERT_NE(show.Controls.LastFlash, nullptr);
  EXPECT_EQ(show.Switch.Calls, (std::vector<bool>{false}));
  EXPECT_EQ(show.Form->cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(show.Form->PicShow->cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(show.Form->LabelCaption->cursor().shape(), Qt::BlankCursor);

  // Stopping the movie is one of the steps of closing. With it throwing, the steps checked below
  // must still be carried out: the saver switched back, the pointer returned, the cursor shown and
  // the timer stopped.
  show.Controls.LastFlash->ThrowOnStop = true;
  SendKey(show.Form.get(), QEvent::KeyPress, Qt::Key_Space);
  ASSERT_TRUE(show.Form->Closed());
  const QPoint corner = show.Form->geometry().bottomRight();
  EXPECT_EQ(show.Switch.Calls, (std::vector<bool>{false, true}));
  // Two moves in the whole run: to the corner when the show came up, and back to where the pointer
  // had been.
  EXPECT_EQ(show.Pointer.Moves, (std::vector<TPoint>{{corner.x(), corner.y()}, {123, 456}}));
  EXPECT_NE(show.Form->cursor().shape(), Qt::BlankCursor);
  EXPECT_FALSE(show.Form->Sequencer.TimerPlayer.Enabled());
  // Input after the close reaches nobody.
  SendKey(show.Form.get(), QEvent::KeyPress, Qt::Key_Space);
  // A second close would add a call to the switch. The size still being 2 shows that the key was
  // not acted on again.
  EXPECT_EQ(show.Switch.Calls.size(), 2u);
}

// --- a restarted show going on where it was ------------------------------------

namespace {
// A folder of its own for one test's saved state and pictures, removed with everything in it when
// the object goes. It is declared first in the tests, so it outlives the shows and the state that
// use it.
struct TStateFolder {
  TStateFolder() {
    // mkdtemp writes the name it has chosen over the X characters, so the pattern has to be a
    // writable string and afterwards is the path itself.
    std::string pattern = TempFilePath(GetTempDir(), "show-test-resume-XXXXXX");
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    Path = pattern;
  }
  ~TStateFolder() { std::filesystem::remove_all(Path); }
  std::string Path;
};

// A show of two pictures and three music pieces, each piece followed by a
// pause of pauseSeconds.
struct TResumedShow : TShow {
  // Writes the pictures anew each time under the same names, so that every show built on one
  // folder has equal lists. The folder is used only here and no reference to it is kept.
  TResumedShow(const TStateFolder& folder, int32_t pauseSeconds) {
    Package.MusicInterval = pauseSeconds;
    for (const std::string name : {"0.jpg", "1.jpg"}) {
      const std::string path = folder.Path + "/" + name;
      QImage(32, 24, QImage::Format_RGB32).save(QString::fromStdString(path), "JPG");
      Add(Item(ikImage, name, path));
    }
    for (int i = 0; i < 3; ++i)
      Package.MusicItems.Add() = Item(ikWindowsMedia, "", "/music/p" + std::to_string(i) + ".ogg");
  }
  // Made from the two item lists alone, so shows with the same folder share a key even when their
  // pause or play order differs. A saved point is thereby taken up by the next show in the test.
  std::string Key() const { return ItemListsKey(Package.MediaItems, Package.MusicItems); }
  // Goes on from state.
  void Start(TResumeState& state) {
    // Must be set before Run, which creates the form and hands the pointer over. The state has to
    // outlive this show, since closing saves to it. This Start hides the one of TShow and does not
    // wait for the first frame.
    Resume = &state;
    Run();
  }
  // The music's files and places, once count files were loaded.
  TCallLog MusicCalls(size_t count) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return MusicFiles(Controls.Log).size() >= count; }, 3000));
    TCallLog calls;
    // Calls that set a position separately are kept on purpose: the expected lists contain none,
    // so a piece loaded from its start and then moved would fail. The slash drops the unloading
    // calls with an empty name.
    for (const std::string& call : Controls.Log)
      if (call.rfind("wmp.CurrentPosition", 0) == 0 || call.rfind("wmp.FileName /", 0) == 0)
        calls.push_back(call);
    return calls;
  }
  TFakeMediaPlayer& Music() { return *Controls.MediaPlayers.back(); }
  // Until the sequencer has handed over another item, and saved the point.
  bool NextItem() { return WaitTicks(History.size() + 1); }
};
}  // namespace

TEST(Resume, TheMusicGoesOnWithinItsPieceAndAfterItsEndWithTheNext) {
  const TStateFolder folder;
  // The key comes from a temporary show with the same lists. The pause of 60 seconds keeps the
  // next piece from starting while the test looks at the state between two pieces.
  TResumeState state(folder.Path, folder.Path + "/show", TResumedShow(folder, 60).Key());
  {
    TResumedShow show(folder, 60);
    show.Start(state);
    EXPECT_EQ(show.MusicCalls(1), TCallLog{"wmp.FileName /music/p0.ogg"});
    show.Music().Report(psPlaying);
    // The place in the piece, read by the show when it saves. It is set before the next tick,
    // since handing over an item is what writes the point.
    show.Music().Position = 42.5;
    ASSERT_TRUE(show.NextItem());
    ASSERT_TRUE(state.Load());
    EXPECT_EQ(state.Load()->MusicPiece, 0);
    EXPECT_EQ(state.Load()->MusicPosition, 42.5);
    // Ended by the user or the host between two items: the place is the one
    // at the end.
    show.Music().Position = 50.25;
    show.Form->close();
    // The close saved a place later than the last tick did, 50.25 after 42.5, so nothing played
    // since the last item is repeated.
    EXPECT_EQ(state.Load()->MusicPosition, 50.25);
  }
  {
    TResumedShow show(folder, 60);
    show.Start(state);
    EXPECT_EQ(show.MusicCalls(1),
              TCallLog{"wmp.FileName /music/p0.ogg from 50.25"});
    // The piece ends: between two pieces the point is the next from its start.
    show.Music().Report(psPlaying);
    show.Music().Report(psStopped);
    ASSERT_TRUE(show.NextItem());
    // The first piece has ended and the second waits out the pause. The saved point already names
    // the second, at 0, and the next show loads it without a starting place.
    EXPECT_EQ(state.Load()->MusicPiece, 1);
    EXPECT_EQ(state.Load()->MusicPosition, 0);
  }
  {
    TResumedShow show(folder, 60);
    show.Start(state);
    EXPECT_EQ(show.MusicCalls(1), TCallLog{"wmp.FileName /music/p1.ogg"});
  }
  // A place past the end of the piece: it opens and ends at once, as the
  // engine does, and the next piece follows after the usual pause, from its
  // start.
  state.Save({0, 0, 1, 5000});
  {
    TResumedShow show(folder, 0);
    show.Start(state);
    EXPECT_EQ(show.MusicCalls(1),
              TCallLog{"wmp.FileName /music/p1.ogg from 5000"});
    show.Music().Report(psPlaying);
    show.Music().Report(psStopped);
    // The piece did report playing, so the normal pause applies and not the one for files that
    // could not be opened.
    EXPECT_EQ(show.Form->Music.TimerMusic.Interval(), MusicPauseMs(0));
    EXPECT_EQ(show.MusicCalls(2),
              (TCallLog{"wmp.FileName /music/p1.ogg from 5000", "wmp.FileName /music/p2.ogg"}));
  }
}

// The place belongs to the piece saved: it comes first whatever the order
// would draw.
TEST(Resume, TheSavedPieceComesFirstInEveryOrder) {
  const TStateFolder folder;
  TResumeState state(folder.Path, folder.Path + "/show", TResumedShow(folder, 0).Key());
  // Repeat, random order, and one piece chosen at random: the three ways a first piece is picked,
  // which must all yield to the saved one.
  for (const auto& [order, randomOne] : {std::pair{0, 0}, {1, 0}, {0, 1}}) {
    SCOPED_TRACE("order " + std::to_string(order) + ", random one " + std::to_string(randomOne));
    // In the random cases piece 2 could come up by luck once in three; three runs in a row bring
    // that down to once in 27.
    for (int run = 0; run < 3; ++run) {
      // Saved again for each run, because a running show writes its own point over it. The third
      // value is the piece and the fourth the place within it.
      state.Save({0, 0, 2, 7.5});
      TResumedShow show(folder, 0);
      show.Package.MusicPlayOrder = uint8_t(order);
      show.Package.MusicRandomOne = uint8_t(randomOne);
      show.Start(state);
      const TCallLog calls = show.MusicCalls(1);
      EXPECT_EQ(calls, TCallLog{"wmp.FileName /music/p2.ogg from 7.5"});
    }
  }
}

// --- hosted runs and several screens ----------------------------------------------

TEST(Hosted, TheHostKeepsInputThePointerAndTheDesktop) {
  const std::string wide = WriteJpeg("show-test-hosted-wide.jpg", 400, 100, QColor(255, 0, 0));
  TShow show;
  show.Hosted = true;
  show.Package.ImageEnlargeFit = 1;
  show.Package.BackgroundColor = RGB(0, 0, 255);
  show.Add(Item(ikImage, "picture", wide));
  show.Create();
  EXPECT_FALSE(show.Form->windowFlags() & Qt::WindowStaysOnTopHint);
  // The host's window size, not the screen's: background and pictures follow it.
  show.Form->setGeometry(0, 0, 320, 200);
  // Shown with plain show(), as a host would, instead of ShowOnScreen, which would take over the
  // screen. The sequencer must start from this as well.
  show.Form->show();
  ASSERT_TRUE(show.WaitTicks(1));
  EXPECT_EQ(show.Form->PicShow->Engine.Picture.Width(), 320);
  // The window is visible, so the resize is handled before the call returns. The new bitmap and
  // the view's size can be checked without waiting, while the picture follows with the next tick.
  show.Form->resize(160, 120);
  ASSERT_TRUE(show.Form->BackgroundBitmap);
  EXPECT_EQ(show.Form->BackgroundBitmap->Width(), 160);
  EXPECT_EQ(show.Form->BackgroundBitmap->Height(), 120);
  EXPECT_EQ(show.Form->PicShow->size(), QSize(160, 120));
  ASSERT_TRUE(show.WaitTicks(2));
  // The scale is 160/400 = 0.4, so the picture is 40 rows high and covers rows 40 to 79. Row 60
  // lies in the red, with some tolerance as JPEG does not keep colours exactly, and row 10 in the
  // blue ground.
  const TBitmap32& picture = show.Form->PicShow->Engine.Picture;
  ASSERT_EQ(picture.Width(), 160);
  ASSERT_EQ(picture.Height(), 120);
  // 400x100 fitted to 160x120 is 160x40 in the middle, the background around it.
  EXPECT_GT(GetRValue(picture.ColorAt(80, 60)), 200);
  EXPECT_EQ(picture.ColorAt(80, 10), RGB(0, 0, 255));
  DeleteFileQuietly(wide);

  // Input is the host's: none of it ends the show.
  SendKey(show.Form.get(), QEvent::KeyPress, Qt::Key_Escape);
  SendMouse(show.Form.get(), QEvent::MouseButtonPress, Qt::LeftButton);
  // Far beyond the few pixels that would end a show of its own.
  MovePointer(show, {900, 900});
  EXPECT_FALSE(show.Form->Closed());
  EXPECT_NE(show.Form->cursor().shape(), Qt::BlankCursor);

  show.Form->close();
  EXPECT_TRUE(show.Form->Closed());
  // A hosted show never touches the saver switch or the pointer, neither on coming up nor on
  // closing: the host looks after both.
  EXPECT_TRUE(show.Switch.Calls.empty());
  EXPECT_TRUE(show.Pointer.Moves.empty());
}

// Run with the offscreen platform's three screens of two-screens.json: the
// primary at 0,0 800x600, a second at 800,0 640x480, a mirror of the primary.
TEST(Screens, TheShowOnThePrimaryBlackOnTheOthersAndInputThereEndsIt) {
  // The test depends on how the platform was started. With another set of screens it stops here
  // with a clear count instead of failing on geometry further down.
  ASSERT_EQ(QGuiApplication::screens().size(), 3);
  const QRect second(800, 0, 640, 480);
  struct TCase {
    const char* Input;
    bool DisableMouse;
    bool Ends;
  };
  for (const TCase c : {TCase{"key", false, true}, TCase{"click", false, true},
                        TCase{"click", true, false}, TCase{"move", false, true}}) {
    SCOPED_TRACE(std::string(c.Input) + (c.DisableMouse ? " with DisableMouse" : ""));
    TShow show;
    show.Package.DisableMouse = c.DisableMouse;
    show.Package.BackgroundColor = RGB(255, 255, 255);
    show.Run();
    EXPECT_EQ(show.Form->geometry(), QRect(0, 0, 800, 600));
    // The mirror shows the show already: one cover, on the second screen.
    ASSERT_EQ(show.Form->Covers.size(), 1u);
    QWidget* cover = show.Form->Covers[0];
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->geometry(), second);
    EXPECT_EQ(cover->windowHandle()->screen()->geometry(), second);
    // The middle of the 640 by 480 cover. The show's own ground is set to white, so black can only
    // come from the cover.
    EXPECT_EQ(cover->grab().toImage().pixelColor(320, 240), QColor(Qt::black));
    EXPECT_TRUE(cover->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(cover->cursor().shape(), Qt::BlankCursor);

    const std::string input = c.Input;
    if (input == "key") SendKey(cover, QEvent::KeyPress, Qt::Key_A);
    if (input == "click") SendMouse(cover, QEvent::MouseButtonPress, Qt::LeftButton);
    if (input == "move") {
      // The show pushed the pointer to the corner of the primary screen, 799,599, and this place
      // is 201 pixels to the right of it, far more than the 5 allowed.
      show.Pointer.Current = {1000, 300};
      SendMouse(cover, QEvent::MouseMove, Qt::NoButton);
    }
    EXPECT_EQ(show.Form->Closed(), c.Ends);
    show.Form->close();
    // The covers go with the show, so the program's last window can close.
    EXPECT_TRUE(show.Form->Covers.empty());
    // The pointer is used after the list of covers has been emptied, so closing must not destroy
    // the widget at once, only hide it and leave its deletion to the event loop.
    EXPECT_FALSE(cover->isVisible());
  }
}

namespace {
// A stand-in for the player's executable, with or without a package behind it.
const std::string ProgramImage =
    "\x7F"
    "ELF the player's own image";
// Embedded files follow the program image.
const int32_t EmbeddedOffset = int32_t(ProgramImage.size());
// The layout is the program image, the embedded bytes, the package header and an eight-byte
// trailer. Embedded files therefore start at EmbeddedOffset whatever the package holds. With no
// package the file ends after the embedded bytes and has no trailer to be found by.
std::string WriteExecutable(const std::string& name, TSingleFile* package,
                            const QByteArray& embedded = {}) {
  const std::string path = TempFilePath(GetTempDir(), name);
  auto stream = std::make_unique<TFileStream>(path, TFileStream::fmCreate);
  stream->Write(ProgramImage.data(), ProgramImage.size());
  stream->Write(embedded.data(), size_t(embedded.size()));
  if (package) {
    // Read while the stream is still held here, because the next step moves it into the package.
    // The header starts where the embedded bytes end.
    const uint32_t headerOffset = uint32_t(stream->Position());
    package->AttachStream(std::move(stream));
    package->WriteHeader();
    // Two 32-bit numbers with the low byte first: the header's offset in bytes 0 to 3, the magic
    // in 4 to 7. An offset of 300 is written as 2C 01 00 00.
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
  // StartUp fills the package as well as returning the state, so the values set by the TShow
  // constructor are replaced here.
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
  // Moves count from the corner the show pushed the pointer to, from the first.
  const QPoint corner = show.Form->geometry().bottomRight();
  // Five pixels on both axes, still within the limit. No earlier move was needed to set a start,
  // since a show that has come up on the screen measures from its own push to the corner.
  MovePointer(show, {corner.x() - 5, corner.y() - 5});
  EXPECT_FALSE(show.Form->Closed());
  // Ten pixels left of the corner. The distance counts from the corner again and not from the last
  // move, which was 5 away.
  MovePointer(show, {corner.x() - 10, corner.y()});
  EXPECT_TRUE(show.Form->Closed());
  DeleteFileQuietly(exe);
}

TEST(StartUp, OpensThePackageBehindTheExecutable) {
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
  // Reading the package has replaced the settings made by TShow, so transitions are switched off
  // once more.
  show.Package.TransitionStyleCount = 0;
  show.Run();
  ASSERT_TRUE(show.WaitTicks(1));
  EXPECT_EQ(show.Form->LabelCaption->text(), "from the package");
  EXPECT_GT(show.Form->LabelCaption->y(), 0);  // bottom middle
  show.Form->close();
  // The package reads from the executable, so it is closed before the file is deleted.
  show.Package.Close();
  DeleteFileQuietly(exe);
}

TEST(StartUp, ProbesOnlyTheControlsThePackagesItemsNeed) {
  // A probe may load a whole engine: a show without that kind never pays.
  struct TCase {
    // Flash, Real and MediaPlayer are the expected answers. A RealMedia clip asks for the media
    // player as well, and music asks for it only when it is not muted.
    const char* Name;
    std::vector<uint8_t> Media, Music;
    bool MusicMute;
    bool Flash, Real, MediaPlayer;  // probed, and so available here
  } cases[] = {
      {"pictures", {ikImage, ikImage}, {}, false, false, false, false},
      {"a Flash movie", {ikImage, ikFlash}, {}, false, true, false, false},
      {"a video", {ikWindowsMedia}, {}, false, false, false, true},
      {"a RealMedia clip", {ikRealMedia}, {}, false, false, true, true},
      {"music", {ikImage}, {ikWindowsMedia}, false, false, false, true},
      {"muted music", {ikImage}, {ikWindowsMedia}, true, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSingleFile written;
    written.MusicMute = c.MusicMute;
    // Items naming a path that does not exist are dropped when read.
    for (uint8_t kind : c.Media) written.MediaItems.Add() = Item(kind, "item", GetTempDir());
    for (uint8_t kind : c.Music) written.MusicItems.Add() = Item(kind, "piece", GetTempDir());
    const std::string exe = WriteExecutable("show-test-probes-exe", &written);
    TSingleFile package;
    TFakeControls controls;
    const TStartupState startup = StartUp(package, controls, exe);
    EXPECT_EQ(startup.FlashAvailable, c.Flash);
    EXPECT_EQ(startup.RealPlayerAvailable, c.Real);
    EXPECT_EQ(startup.MediaPlayerAvailable, c.MediaPlayer);
    // The fake makes a control when it is probed, so a pointer that is still null shows that the
    // engine was never tried, not merely that it was reported as unavailable.
    EXPECT_EQ(controls.LastFlash != nullptr, c.Flash);
    EXPECT_EQ(controls.LastReal != nullptr, c.Real);
    EXPECT_EQ(controls.MediaPlayers.size(), c.MediaPlayer ? 1u : 0u);
    package.Close();
    DeleteFileQuietly(exe);
  }
}

TEST(StartUp, WithoutAPrivateTemporaryFolderNothingIsCopiedOut) {
  // The per-user folder under TMPDIR is taken by a plain file.
  const std::string base = TempFilePath(GetTempDir(), "show-test-blocked-tmp");
  std::filesystem::create_directories(base);
  std::ofstream(base + "/saver-" + std::to_string(getuid())) << "not a folder";

  QByteArray jpeg;
  {
    // The block destroys the buffer before the bytes are used, so nothing is still writing to the
    // array.
    QImage green(64, 48, QImage::Format_RGB32);
    green.fill(QColor(0, 160, 0));
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(green.save(&buffer, "JPG"));
  }
  // Picture, clip and song all point at the same JPEG bytes behind the program image. Only the
  // picture has to be decoded; the others must already fail for want of a file to copy to.
  const auto embedded = [&jpeg](uint8_t kind, const std::string& name) {
    TItemRecord item = Item(kind, name, name, EmbeddedOffset);
    item.Size = int32_t(jpeg.size());
    return item;
  };
  TSingleFile written;
  written.ImageInterval = 1;
  written.TransitionStyleCount = 0;
  written.BackgroundStyle = 2;
  written.BackgroundPictureMode = 0;
  written.BackgroundPicture = "show-test-no-temp-ground.jpg";
  written.BackgroundPictureOffset = EmbeddedOffset;
  written.BackgroundPictureSize = int32_t(jpeg.size());
  written.MediaItems.Add() = embedded(ikImage, "show-test-no-temp-picture.jpg");
  written.MediaItems.Add() = embedded(ikWindowsMedia, "show-test-no-temp-clip.wmv");
  written.MusicItems.Add() = embedded(ikWindowsMedia, "show-test-no-temp-song.mp3");
  // Written before TMPDIR is changed, so the executable itself lands in the usual temporary folder
  // and not in the blocked one.
  const std::string exe = WriteExecutable("show-test-no-temp-exe", &written, jpeg);

  TShow show;
  // Copied into a string at once, because setenv may invalidate what getenv returned. It is put
  // back right after StartUp, the one call that needs the changed value; an empty value is treated
  // like an unset one.
  const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", base.c_str(), 1);
  show.Startup = StartUp(show.Package, show.Controls, exe);
  if (savedTmp.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", savedTmp.c_str(), 1);
  EXPECT_EQ(show.Startup.TempDir, "");
  ASSERT_EQ(show.Package.MediaItems.Count(), 2);

  show.Run();
  // The picture, the video passed over after the pause, the picture again.
  ASSERT_TRUE(show.WaitTicks(3, 6000));
  EXPECT_EQ(show.Indices(), (std::vector<int32_t>{0, 1, 0}));
  // The picture is read from memory and shows; the background picture, the
  // video and the music would need a file: black ground, nothing played.
  const TBitmap32& frame = show.Form->PicShow->Engine.Frame();
  const auto centre = [&frame] { return frame.ColorAt(frame.Width() / 2, frame.Height() / 2); };
  // The tick only hands the picture over, so the frame is given time to be drawn. The source green
  // is 160, and the limits of 120 for green and 40 for red leave room for JPEG rounding.
  EXPECT_TRUE(QTest::qWaitFor([&] { return GetGValue(centre()) > 120; }, 2000))
      << std::hex << centre() << " " << frame.Width() << "x" << frame.Height();
  EXPECT_LT(GetRValue(centre()), 40);
  EXPECT_EQ(show.Form->BackgroundBitmap->ColorAt(5, 5), clBlack);
  for (const std::string& call : show.Controls.Log) {
    EXPECT_EQ(call.rfind("wmp.Open", 0), std::string::npos) << call;
    // Unloading the previous piece (an empty name) comes before every piece.
    if (call != "wmp.FileName ") {
      EXPECT_EQ(call.rfind("wmp.FileName", 0), std::string::npos) << call;
    }
  }
  show.Form->close();
  // Nothing was copied anywhere: not into the root, not beside the plain file.
  for (const char* name : {"show-test-no-temp-ground.jpg", "show-test-no-temp-picture.jpg",
                           "show-test-no-temp-clip.wmv", "show-test-no-temp-song.mp3"}) {
    // An empty folder joined with a slash and a name would be a file in the root, and without the
    // slash one in the working folder. Both are looked for.
    EXPECT_FALSE(PathExists(std::string("/") + name)) << name;
    EXPECT_FALSE(PathExists(name)) << name;
  }
  // One entry, the plain file put there at the beginning.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base), {}), 1);
  show.Package.Close();
  std::filesystem::remove_all(base);
  DeleteFileQuietly(exe);
}

// The view draws each frame in whole rows into the window's image and sends
// on only what the frame changed: at the end of every transition the
// window's image is what a repaint of everything gives, the picture with
// the label over it intact, and each transition completed once.
TEST(PicShowView, TheWindowEndsOnThePictureWithWhatLiesOverIt) {
  QWidget window;
  window.resize(320, 200);
  // View and label belong to the window, which deletes them at the end of the test.
  auto* view = new TPicShowView(&window);
  view->setGeometry(0, 0, 320, 200);
  auto* label = new QLabel("caption", &window);
  label->setGeometry(40, 150, 120, 30);
  label->setStyleSheet("background: yellow; color: black");
  label->raise();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int32_t completes = 0;
  view->Engine.OnComplete = [&] { ++completes; };
  view->Engine.Step = 10;
  int32_t started = 0;
  // One window runs all the styles in turn, so each transition starts from the picture the last
  // one left.
  for (const uint8_t style : {1, 4, 53, 80, 94, 103, 127}) {
    SCOPED_TRACE(testing::Message() << "style " << int32_t(style));
    // The colour depends on column, row and style: column 1 of row 0 is 7 in style 1 and 28 in
    // style 4. Neighbours differ, so a row left out or shifted shows, and each round has a new
    // picture, so remains of the old one show too.
    TBitmap32 picture(320, 200);
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x)
        picture.Scanline(y)[x] = 0xFF000000u | ((uint32_t(x * 7 + y * 3) * style) & 0xFFFFFFu);
    view->Engine.Style = style;
    // Style and picture are set before the transition starts, and update() then asks for the first
    // frame.
    view->Engine.Picture = picture;
    view->Engine.StartTransition();
    view->update();
    ++started;
    ASSERT_TRUE(QTest::qWaitFor([&] { return completes == started; }, 5000));
    // Time for a late frame or a second completion, which the count at the end would reveal.
    QTest::qWait(50);
    // What the window's image holds now, against a fresh rendering of all its widgets below. A
    // part that the view changed without sending it on would be old here and new there.
    const QImage shown =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == whole);
    // The point 10,10 lies clear of the label, which begins at 40,150, so it must carry the
    // picture's own colour.
    EXPECT_EQ(shown.pixelColor(10, 10).rgb(), QColor::fromRgb(picture.Scanline(10)[10]).rgb());
  }
  EXPECT_EQ(completes, started);
}

int main(int argc, char** argv) {
  // The window tests need no real display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The platform is chosen when this object is made, so the variable has to be set before it. The
  // last argument of setenv keeps a value already present, which lets a run bring its own screen
  // set-up.
  QApplication application(argc, argv);
  // Each test closes its own show; the process must outlive them all.
  application.setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  // Becomes the exit code, which is not 0 when a test has failed.
  return RUN_ALL_TESTS();
}
