// Videos and music played by the media engine through the real show window,
// on a 1024 by 768 screen of the offscreen platform, with the small files
// make-media.sh makes. What each control did and reported is recorded on the
// way between the show and the engine.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>

#include "Fakes.h"
#include "MpvControls.h"
#include "MpvVideoView.h"
#include "Placement.h"
#include "ResumeState.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

namespace {

std::string Media(const std::string& name) { return std::string(MEDIA_DIR "/") + name; }

// A file that cannot be opened reads as an empty string, the same as an empty one, so a caller
// that needs content has to check the size, as the mute test does.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of the test's own, gone when the test ends.
struct TWorkFolder {
  std::filesystem::path Path;
  TWorkFolder() {
    // mkdtemp writes the folder's real name over the six X's, so the pattern has to be a buffer
    // that can be changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "media-test-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~TWorkFolder() { std::filesystem::remove_all(Path); }
  std::string operator/(const std::string& name) const { return (Path / name).string(); }
};

struct TEvent {
  int64_t Ms;
  std::string Control;
  std::string What;
};

// Times are milliseconds since the log was made, which is before the show runs; tests use only the
// differences between them.
struct TEventLog {
  TEventLog() { Clock.start(); }
  void Add(const std::string& control, const std::string& what) {
    // The event is stored before the handler runs, so the handler finds it in the log. It gets a
    // reference into Events and must not call Add while still using it, because a growing vector
    // moves its elements.
    Events.push_back({Clock.elapsed(), control, what});
    if (OnEvent) OnEvent(Events.back());
  }
  // The events of one control whose text starts with prefix.
  std::vector<TEvent> Of(const std::string& control, const std::string& prefix = "") const {
    // An empty prefix matches everything the control did. A text shorter than the prefix never
    // matches.
    std::vector<TEvent> result;
    for (const TEvent& e : Events)
      if (e.Control == control && e.What.compare(0, prefix.size(), prefix) == 0)
        result.push_back(e);
    return result;
  }
  // Each file a control was given, with what it reported until the next.
  std::vector<std::vector<std::string>> Files(const std::string& control) const {
    // Splits the control's events at each "file " entry. For example "file a", "state 3", "state
    // 0", "file b" gives two groups, of three and one. Anything before the first file is dropped,
    // so bounds set before a source do not show up.
    std::vector<std::vector<std::string>> files;
    for (const TEvent& e : Of(control)) {
      if (e.What.rfind("file ", 0) == 0) files.emplace_back();
      if (!files.empty()) files.back().push_back(e.What);
    }
    return files;
  }
  std::vector<TEvent> Events;
  std::function<void(const TEvent&)> OnEvent;
  QElapsedTimer Clock;
};

// Compares the whole text, unlike Of, which takes a prefix: "state 3" does not match "state 3
// 320x240".
bool Has(const std::vector<std::string>& events, const std::string& what) {
  return std::find(events.begin(), events.end(), what) != events.end();
}

// Position first, then a space and the size, as in "112,84 800x600". A test can look for "
// 640x480" without caring where the rectangle stands.
std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// The real controls, with each call and report of interest written down.
class TRecordedMediaPlayer final : public TWindowsMediaPlayer {
 public:
  TRecordedMediaPlayer(std::unique_ptr<TWindowsMediaPlayer> inner, TEventLog& log, std::string name)
      : Inner(std::move(inner)), Log(log), Name(std::move(name)) {
    // State 6 is the only open state logged, together with the picture size at that moment: "open
    // 400x300" for a video, "open 0x0" for sound alone.
    Inner->OnOpenStateChange = [this](int32_t oldState, int32_t newState) {
      if (newState == 6)
        Log.Add(Name, "open " + std::to_string(Inner->ImageSourceWidth()) + "x" +
                          std::to_string(Inner->ImageSourceHeight()));
      // The show's handler is looked up at each report, so it may be set or replaced after this
      // object is made. The copy keeps it alive during the call even if the show replaces it
      // meanwhile.
      if (auto handler = OnOpenStateChange) handler(oldState, newState);
    };
    // Logged before the show hears of it, so whatever the show does in answer comes later in the
    // log. The embedded video test depends on this to change a file before the show moves on.
    Inner->OnPlayStateChange = [this](int32_t oldState, int32_t newState) {
      Log.Add(Name, "state " + std::to_string(newState));
      if (auto handler = OnPlayStateChange) handler(oldState, newState);
    };
  }
  void SetBounds(const QRect& bounds) override { Inner->SetBounds(bounds); }
  void SetVisible(bool visible) override { Inner->SetVisible(visible); }
  bool Visible() const override { return Inner->Visible(); }
  void SetCursor(int cursor) override { Inner->SetCursor(cursor); }
  void SetShowControls(bool show) override { Inner->SetShowControls(show); }
  void SetClickToPlay(bool click) override { Inner->SetClickToPlay(click); }
  void SetAutoStart(bool autoStart) override { Inner->SetAutoStart(autoStart); }
  void SetEnableContextMenu(bool enable) override { Inner->SetEnableContextMenu(enable); }
  void SetMute(bool mute) override { Inner->SetMute(mute); }
  void SetFileName(const std::string& path, double start) override {
    // An empty path is passed on but not logged, since a "file " entry would begin a new group in
    // Files.
    if (!path.empty()) Log.Add(Name, "file " + path);
    Inner->SetFileName(path, start);
  }
  int32_t ImageSourceWidth() override { return Inner->ImageSourceWidth(); }
  int32_t ImageSourceHeight() override { return Inner->ImageSourceHeight(); }
  int32_t PlayState() override { return Inner->PlayState(); }
  double CurrentPosition() override { return Inner->CurrentPosition(); }
  void SetCurrentPosition(double seconds) override { Inner->SetCurrentPosition(seconds); }
  // Logged in the same form as SetFileName, so that Files counts a file whichever way it was
  // given.
  void Open(const std::string& path) override {
    Log.Add(Name, "file " + path);
    Inner->Open(path);
  }
  void Play() override { Inner->Play(); }
  void Stop() override { Inner->Stop(); }

 private:
  std::unique_ptr<TWindowsMediaPlayer> Inner;
  TEventLog& Log;
  std::string Name;
};

// The same go-between for the other control, whose state numbers differ: here 3 is playing and 2
// is waiting for data, while the media player uses 2 for playing and 3 for waiting. In both, 0 is
// the end of a file.
class TRecordedRealAudio final : public TRealAudio {
 public:
  TRecordedRealAudio(std::unique_ptr<TRealAudio> inner, TEventLog& log)
      : Inner(std::move(inner)), Log(log) {
    Inner->OnPlayStateChange = [this](int32_t newState) {
      std::string what = "state " + std::to_string(newState);
      // Only the playing state carries the clip's size, as in "state 3 320x240". The entry is made
      // before the show's handler runs, so a placement made in answer follows it in the log.
      if (newState == 3)
        what += " " + std::to_string(Inner->GetClipWidth()) + "x" +
                std::to_string(Inner->GetClipHeight());
      Log.Add("real", what);
      if (auto handler = OnPlayStateChange) handler(newState);
    };
  }
  void SetBounds(const QRect& bounds) override {
    // Bounds are logged for this control alone; the test of placing a clip anew counts them
    // against the playing states.
    Log.Add("real", "bounds " + Text(bounds));
    Inner->SetBounds(bounds);
  }
  void SetVisible(bool visible) override { Inner->SetVisible(visible); }
  bool Visible() const override { return Inner->Visible(); }
  void SetCursor(int cursor) override { Inner->SetCursor(cursor); }
  void SetControls(const std::string& controls) override { Inner->SetControls(controls); }
  void SetSource(const std::string& path) override {
    Log.Add("real", "file " + path);
    Inner->SetSource(path);
  }
  void SetAutoStart(bool autoStart) override { Inner->SetAutoStart(autoStart); }
  void DoPlay() override { Inner->DoPlay(); }
  void DoStop() override { Inner->DoStop(); }
  void SetMute(bool mute) override { Inner->SetMute(mute); }
  void SetVolume(int32_t volume) override { Inner->SetVolume(volume); }
  int32_t GetClipWidth() override { return Inner->GetClipWidth(); }
  int32_t GetClipHeight() override { return Inner->GetClipHeight(); }
  int32_t GetPosition() override { return Inner->GetPosition(); }
  void SetPosition(int32_t ms) override { Inner->SetPosition(ms); }

 private:
  std::unique_ptr<TRealAudio> Inner;
  TEventLog& Log;
};

// Makes the real engine's controls and wraps two of the three kinds in recorders that share one
// log. The recorders refer to Log, so this factory has to outlive every control it makes. The
// Flash control is handed on unrecorded.
class TRecordingControls final : public TMediaControlFactory {
 public:
  explicit TRecordingControls(TMpvOptions options) : Engine(std::move(options)) {}
  std::unique_ptr<TShockwaveFlash> CreateFlash(QWidget* parent) override {
    return Engine.CreateFlash(parent);
  }
  std::unique_ptr<TRealAudio> CreateRealAudio(QWidget* parent) override {
    return std::make_unique<TRecordedRealAudio>(Engine.CreateRealAudio(parent), Log);
  }
  std::unique_ptr<TWindowsMediaPlayer> CreateMediaPlayer(QWidget* parent) override {
    // The show puts the video player into its panel, the music player on
    // the window itself.
    return std::make_unique<TRecordedMediaPlayer>(Engine.CreateMediaPlayer(parent), Log,
                                                  parent && parent->isWindow() ? "music" : "video");
  }
  TMpvControls Engine;
  TEventLog Log;
};

// For tests that look at which events came, in what order, and at the sound written out. Tests
// that grab the picture, measure pauses or read a position take RealTime instead.
TMpvOptions Untimed() {
  TMpvOptions options;
  options.NullAudio = options.Untimed = true;
  return options;
}

TMpvOptions RealTime() {
  TMpvOptions options;
  options.NullAudio = true;
  return options;
}

// The location says how the file is meant: locPath a path, locUrl an address, and zero or more an
// offset into the package, in which case the caller must set Size as well.
TItemRecord MediaItem(uint8_t kind, const std::string& file, int32_t location = locPath) {
  TItemRecord item;
  item.Kind = kind;
  item.MediaFile = file;
  item.Location = location;
  return item;
}

// One show with its surroundings. A test fills in Package, Startup and Resume first, then calls
// Run, which hands them to the form, and then waits on Items or on the log while the event loop
// runs.
struct TMediaShow {
  TSingleFile Package;
  TStartupState Startup;
  TRecordingControls Controls;
  TFakeScreenSaverSwitch Switch;
  TFakePointer Pointer;
  uint32_t Ticks = 0;
  TResumeState* Resume = nullptr;
  // Declared after the package, controls and fakes it is given, so it is destroyed before them.
  std::unique_ptr<TFormMain> Form;
  std::vector<int32_t> Items;  // the item handed over at each tick

  explicit TMediaShow(TMpvOptions options) : Controls(std::move(options)) {
    Startup.TempDir = GetTempDir();
    // Filled in by hand, since ProbeControls is not called here.
    Startup.MediaPlayerAvailable = Startup.RealPlayerAvailable = true;
    Package.ImageInterval = 1;
    Package.TransitionStyleCount = 0;
    Package.BackgroundStyle = 0;
    // The same blue as the constant Background, which the grabbed pictures are compared with.
    Package.BackgroundColor = RGB(0, 0, 255);
  }
  ~TMediaShow() {
    // Closes the form while everything it was given still exists. There is no form if the test
    // never called Run.
    if (Form) Form->close();
  }
  void Add(const TItemRecord& item) { Package.MediaItems.Add() = item; }
  void Run() {
    // Each reading of the clock is a second later: pictures stay 100 ms.
    Form = std::make_unique<TFormMain>(Package, Startup,
                                       TShowServices{.Controls = &Controls,
                                                     .ScreenSaver = &Switch,
                                                     .Pointer = &Pointer,
                                                     .TickCount = [this] { return Ticks += 1000; },
                                                     .Resume = Resume});
    // The timer's own handler runs first, so CurrentIndex is then the item just handed over. The
    // wrapper goes in before the form is shown, so no tick is missed.
    auto tick = Form->Sequencer.TimerPlayer.OnTimer;
    Form->Sequencer.TimerPlayer.OnTimer = [this, tick] {
      tick();
      Items.push_back(Form->Sequencer.CurrentIndex);
      Controls.Log.Add("show", "item " + std::to_string(Form->Sequencer.CurrentIndex));
    };
    Form->ShowOnScreen();
  }
  // The nth tick hands over the nth item, so waiting for two items after a single video means
  // waiting until that video has ended. False means the time ran out.
  bool WaitItems(size_t n, int ms = 15000) {
    return QTest::qWaitFor([&] { return Items.size() >= n; }, ms);
  }
  // Takes a prefix and looks through the whole log, so an event that came before the call counts
  // too.
  bool WaitFor(const std::string& control, const std::string& what, int ms = 10000) {
    return QTest::qWaitFor([&] { return !Controls.Log.Of(control, what).empty(); }, ms);
  }
  // Null as long as the panel holds no such view, so a test waits for the video to open before
  // asking.
  TMpvVideoView* VideoView() const { return Form->PanelBack->findChild<TMpvVideoView*>(); }
};

// A clip's colours come back slightly off after encoding and conversion, so each channel may
// differ by 12: for ClipGreen's red of 48, anything from 36 to 60 passes.
bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
         std::abs(a.blue() - b.blue()) <= 12;
}

const QColor ClipGreen(0x30, 0xC0, 0x50);
const QColor Background(0, 0, 255);

}  // namespace

// --- videos ---------------------------------------------------------------------

TEST(Video, DoubleOriginalPlaysAt112x84WithTheBackgroundAround) {
  TMediaShow show(RealTime());
  show.Package.MovieDisplaySize = dsDoubleOriginal;
  show.Add(MediaItem(ikWindowsMedia, Media("clip.mp4")));
  // The picture does not exist and need not: it gives the show a next item, whose tick tells that
  // the video is over.
  show.Add(MediaItem(ikImage, "/nonexistent/after.jpg"));
  show.Run();
  ASSERT_EQ(show.Form->size(), QSize(1024, 768));
  ASSERT_TRUE(show.WaitFor("video", "open 400x300"));
  TMpvVideoView* view = show.VideoView();
  ASSERT_TRUE(view);
  // The file being open does not mean that a picture has arrived; without a frame the grab below
  // could miss the clip.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->HasFrame(); }, 5000));
  // 400x300 doubled is 800x600, and centred on the screen it leaves (1024 - 800) / 2 = 112 at the
  // sides and (768 - 600) / 2 = 84 above and below.
  EXPECT_EQ(show.Form->PanelBack->geometry(), QRect(112, 84, 800, 600));
  EXPECT_EQ(view->geometry(), QRect(0, 0, 800, 600));
  EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);

  const QImage shot = show.Form->grab().toImage();
  // The four corner pixels and the middle: the last column is 112 + 800 - 1 = 911 and the last row
  // 84 + 600 - 1 = 683.
  for (const QPoint p :
       {QPoint(112, 84), QPoint(911, 683), QPoint(112, 683), QPoint(911, 84), QPoint(512, 384)})
    EXPECT_TRUE(Near(shot.pixelColor(p), ClipGreen))
        << p.x() << "," << p.y() << ": " << shot.pixelColor(p).name().toStdString();
  // One pixel outside each edge. This colour never went through a video encoder, so it must match
  // exactly.
  for (const QPoint p : {QPoint(111, 384), QPoint(912, 384), QPoint(512, 83), QPoint(512, 684)})
    EXPECT_EQ(shot.pixelColor(p), Background) << p.x() << "," << p.y();

  // Played to its end: the panel goes and the picture after it follows.
  ASSERT_TRUE(show.WaitItems(2));
  EXPECT_EQ(show.Items[1], 1);
  // Asked relative to the form, so the answer does not depend on whether the form itself is on the
  // screen.
  EXPECT_FALSE(show.Form->PanelBack->isVisibleTo(show.Form.get()));
  const auto files = show.Controls.Log.Files("video");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(Has(files[0], "state 2"));
  EXPECT_EQ(files[0].back(), "state 0");
}

TEST(Video, TheCaptionStaysOverAFullScreenVideo) {
  TMediaShow show(RealTime());
  show.Package.MovieDisplaySize = dsFullScreen;
  show.Package.CaptionLocation = 2;
  show.Package.CaptionFont.Size = 24;
  show.Package.CaptionFont.Color = RGB(255, 255, 255);
  TItemRecord video = MediaItem(ikWindowsMedia, Media("clip.mp4"));
  video.Caption = "WWWWWWWWWWWWWWWW";
  show.Add(video);
  show.Run();
  ASSERT_TRUE(show.WaitFor("video", "open 400x300"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return show.VideoView()->HasFrame(); }, 5000));
  const QImage shot = show.Form->grab().toImage();
  const int lineHeight = show.Form->LabelCaption->height();
  int white = 0;
  // Looks at the caption's row at the top, 200 pixels to either side of the centre at 512. The
  // clip is plain green there, so white pixels can only come from the text.
  for (int y = 0; y < lineHeight; ++y)
    for (int x = 312; x < 712; ++x)
      if (Near(shot.pixelColor(x, y), Qt::white)) ++white;
  EXPECT_GT(white, 50);
  // Just below the caption the clip must still show, so the label has not covered the video with a
  // background of its own.
  EXPECT_TRUE(Near(shot.pixelColor(512, lineHeight + 40), ClipGreen));
}

TEST(Video, EveryFileEndsItsItemInBothPlayers) {
  // EndsSomehow accepts either outcome: such a file only has to finish with "state 0", whether or
  // not it opened.
  enum TOutcome { Opens, Fails, EndsSomehow };
  struct TCase {
    const char* File;
    TOutcome Outcome;
    const char* Size;  // the picture size reported when open
  };
  // The entry without a file has to stay last. No engine sees it, so each control logs one group
  // fewer than there are cases, and the groups are matched to the cases by index.
  const TCase cases[] = {
      {"clip.mp4", Opens, "400x300"},
      {"clip.wmv", Opens, "320x240"},
      {"clip.rm", Opens, "320x240"},
      {"sound.mp3", Opens, "0x0"},
      {"sound.ogg", Opens, "0x0"},
      {"truncated.mp4", EndsSomehow, ""},
      {"text.wmv", Fails, ""},
      {"nostream.mkv", Fails, ""},
      {"missing.wmv", Fails, ""},
      {"", Fails, ""},  // copying out of the package fails: passed over, no engine sees it
  };
  TMediaShow show(Untimed());
  // Embedded items point into the first clip, far past its end.
  show.Startup.PackagePath = Media("clip.mp4");
  for (uint8_t kind : {ikWindowsMedia, ikRealMedia})
    for (const TCase& c : cases) {
      TItemRecord item = MediaItem(kind, Media(c.File));
      if (!*c.File) {
        item = MediaItem(kind, "lost.mp4", 0);
        item.Size = 100000000;
      }
      show.Add(item);
    }
  show.Add(MediaItem(ikImage, "/nonexistent/last.jpg"));
  show.Run();
  // Ten cases for each of the two kinds and the closing picture make 21 items, numbered 0 to 20.
  const size_t total = 2 * std::size(cases) + 1;
  ASSERT_TRUE(show.WaitItems(total, 60000)) << show.Items.size() << " items";
  std::vector<int32_t> expected(total);
  std::iota(expected.begin(), expected.end(), 0);
  // More ticks may have come by the time the wait returns, so only the first total are compared.
  // Each item must have had its turn once and in order, the failing ones included.
  EXPECT_EQ(std::vector<int32_t>(show.Items.begin(), show.Items.begin() + total), expected);
  // The failed copy may have left its beginning in the shared temporary folder, which no
  // TWorkFolder clears away.
  DeleteFileQuietly(TempFilePath(show.Startup.TempDir, "lost.mp4"));

  for (const char* control : {"video", "real"}) {
    const auto files = show.Controls.Log.Files(control);
    ASSERT_EQ(files.size(), std::size(cases) - 1) << control;
    for (size_t i = 0; i < files.size(); ++i) {
      const TCase& c = cases[i];
      const std::vector<std::string>& events = files[i];
      // The media player reports its size with the open state, the other control with its playing
      // state.
      const std::string opened = std::string(control) == "video" ? "open " : "state 3 ";
      EXPECT_EQ(events.back(), "state 0") << control << " " << c.File;
      if (c.Outcome == Opens) {
        EXPECT_TRUE(Has(events, opened + c.Size)) << control << " " << c.File;
      }
      if (c.Outcome == Fails) {
        // A file that fails must not have been reported open with any size at all.
        for (const std::string& e : events)
          EXPECT_NE(e.rfind(opened, 0), 0u) << control << " " << c.File << ": " << e;
      }
    }
  }
}

namespace {
// Serves one file over HTTP from the test's event loop: a first part at once,
// the rest only after a pause, so that the player runs dry and has to wait.
class TStallingServer {
 public:
  // The lambdas hold copies of the body and numbers, so they stay valid after the constructor
  // returns. The whole length is announced at once, so the player knows more is to come and waits
  // for it.
  TStallingServer(QByteArray body, qsizetype firstPart, int pauseMs) {
    Server.listen(QHostAddress::LocalHost);
    QObject::connect(&Server, &QTcpServer::newConnection, [=, this] {
      QTcpSocket* socket = Server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
        // One request may arrive in several pieces, each with its own readyRead; only the first is
        // answered. The request is not read, so every address gets the same file.
        if (socket->property("answered").toBool()) return;
        socket->setProperty("answered", true);
        socket->write(
            "HTTP/1.0 200 OK\r\nContent-Type: application/vnd.rn-realmedia\r\n"
            "Content-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n");
        socket->write(body.left(firstPart));
        // The socket is the timer's context: if it is destroyed during the pause, the rest is not
        // sent. disconnectFromHost closes only after the waiting data has been written.
        QTimer::singleShot(pauseMs, socket, [=] {
          socket->write(body.mid(firstPart));
          socket->disconnectFromHost();
        });
      });
    });
  }
  std::string Url(const std::string& name) const {
    // listen was given no port, so the system picked a free one, which is read back here.
    return "http://127.0.0.1:" + std::to_string(Server.serverPort()) + "/" + name;
  }

 private:
  QTcpServer Server;
};
}  // namespace

TEST(Video, RealMediaIsPlacedAnewWhenItPlaysAgainAfterWaitingForData) {
  const QByteArray clip = QByteArray::fromStdString(ReadFile(Media("clip.rm")));
  // Two fifths of the clip come at once and the rest three seconds later.
  TStallingServer server(clip, clip.size() * 2 / 5, 3000);
  TMediaShow show(RealTime());
  show.Package.MovieDisplaySize = dsDoubleOriginal;
  // With a random position each placement can be told from the one before; with a fixed one, a
  // second placement would look the same as the first.
  show.Package.MovieRandomPosition = 1;
  show.Add(MediaItem(ikRealMedia, server.Url("clip.rm"), locUrl));
  show.Add(MediaItem(ikImage, "/nonexistent/after.jpg"));
  show.Run();
  ASSERT_TRUE(show.WaitItems(2, 20000));
  const auto files = show.Controls.Log.Files("real");
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string>& events = files[0];
  std::vector<std::string> placements;
  for (const std::string& e : events)
    if (e.rfind("bounds ", 0) == 0) placements.push_back(e);
  EXPECT_TRUE(Has(events, "state 2")) << "the clip never waited for data";
  // One placement for each time the clip began to play, the one after the wait included.
  EXPECT_EQ(std::count(events.begin(), events.end(), "state 3 320x240"), placements.size());
  ASSERT_GE(placements.size(), 2u);
  EXPECT_NE(placements[0], placements[1]);
  // The place may change but the size may not: 320x240 doubled is 640x480.
  for (const std::string& p : placements) EXPECT_NE(p.find(" 640x480"), std::string::npos) << p;
  EXPECT_EQ(events.back(), "state 0");
}

TEST(Video, MovieMuteSilencesBothPlayers) {
  for (uint8_t kind : {ikWindowsMedia, ikRealMedia})
    for (uint8_t mute : {0, 1}) {
      TWorkFolder work;
      TMpvOptions options = Untimed();
      options.AudioFile = work / "sound.raw";
      {
        TMediaShow show(options);
        show.Package.MovieMute = mute;
        show.Add(MediaItem(kind, Media("clip.mp4")));
        show.Add(MediaItem(ikImage, "/nonexistent/after.jpg"));
        show.Run();
        ASSERT_TRUE(show.WaitItems(2));
      }
      // The engine is gone and its sound written out: 16-bit samples.
      const std::string sound = ReadFile(options.AudioFile);
      // A muted run must write sound too, only silent; otherwise a peak of 0 could come from an
      // empty file.
      ASSERT_GT(sound.size(), 10000u) << int(kind) << " mute " << int(mute);
      int peak = 0;
      // Each sample is two bytes, the low one first: E8 03 is 1000. The cast to int16_t restores
      // the sign before the absolute value is taken.
      for (size_t i = 0; i + 1 < sound.size(); i += 2)
        peak =
            std::max(peak, std::abs(int(int16_t(uint8_t(sound[i]) | uint8_t(sound[i + 1]) << 8))));
      if (mute)
        EXPECT_EQ(peak, 0) << "kind " << int(kind);
      else
        EXPECT_GT(peak, 1000) << "kind " << int(kind);
    }
}

TEST(Video, AnEmbeddedVideoIsCopiedOutEachTimeItPlaysAndStays) {
  TWorkFolder work;
  const std::string clip = ReadFile(Media("clip.mp4"));
  const std::string package = work / "package.bin";
  std::ofstream(package, std::ios::binary) << std::string(100, 'x') << clip;
  std::filesystem::create_directory(work / "temp");
  const std::string copy = work / "temp/embedded.mp4";

  TMediaShow show(Untimed());
  show.Startup.PackagePath = package;
  show.Startup.TempDir = work / "temp";
  // The clip begins after the 100 filler bytes, so its offset in the package is 100.
  TItemRecord embedded = MediaItem(ikWindowsMedia, "embedded.mp4", 100);
  embedded.Size = int32_t(clip.size());
  show.Add(embedded);
  show.Add(embedded);
  show.Add(MediaItem(ikImage, "/nonexistent/after.jpg"));
  // Between the two plays the copy is spoiled: only a new copy plays again.
  bool spoiled = false;
  show.Controls.Log.OnEvent = [&](const TEvent& e) {
    // Only the first end spoils the copy; after the second play the file must be whole for the
    // comparison at the end.
    if (!spoiled && e.Control == "video" && e.What == "state 0") {
      std::ofstream(copy, std::ios::binary) << "spoiled";
      spoiled = true;
    }
  };
  show.Run();
  ASSERT_TRUE(show.WaitItems(3));
  // The copy is meant to stay after the show, so the form is closed before the file is compared
  // with the clip.
  show.Form->close();
  ASSERT_TRUE(spoiled);
  EXPECT_EQ(show.Controls.Log.Of("video", "file ").size(), 2u);
  EXPECT_EQ(show.Controls.Log.Of("video", "file " + copy).size(), 2u);
  EXPECT_EQ(show.Controls.Log.Of("video", "open 400x300").size(), 2u);
  EXPECT_EQ(ReadFile(copy), clip);
}

// --- music ----------------------------------------------------------------------

TEST(Music, ThreePiecesInOrderEachInFullWithItsPause) {
  TMediaShow show(RealTime());
  show.Package.MusicInterval = 1;
  // Three pieces, while the test waits for a fourth start: that shows the third one's pause and
  // the return to the first.
  for (int i = 0; i < 3; ++i)
    show.Package.MusicItems.Add() =
        MediaItem(ikWindowsMedia, Media("piece" + std::to_string(i) + ".ogg"));
  show.Run();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return show.Controls.Log.Of("music", "file ").size() >= 4; }, 20000));
  const std::vector<TEvent> music = show.Controls.Log.Of("music");
  std::vector<std::string> order;
  for (const TEvent& e : music)
    if (e.What.rfind("file ", 0) == 0) order.push_back(e.What.substr(e.What.rfind('/') + 1));
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
            (std::vector<std::string>{"piece0.ogg", "piece1.ogg", "piece2.ogg", "piece0.ogg"}));

  // Half a second of sound each, then a second of silence before the next.
  int64_t started = -1, stopped = -1;
  int pieces = 0;
  for (const TEvent& e : music) {
    if (e.What == "state 2") started = e.Ms;
    if (e.What == "state 0") {
      stopped = e.Ms;
      // Below the half second a piece lasts, to allow for delay in the reports.
      EXPECT_GE(stopped - started, 400) << "piece " << pieces;
      ++pieces;
    }
    // stopped is still -1 at the first file, which has no pause before it. The limit of 990 ms
    // leaves a little room for the timer's rounding.
    if (e.What.rfind("file ", 0) == 0 && stopped >= 0) {
      EXPECT_GE(e.Ms - stopped, 990);
    }
  }
  // Without this, a log lacking any "state 0" would pass, as the checks in the loop would never
  // run.
  EXPECT_GE(pieces, 3);
}

// The music and a video each have an engine, and both open their sound output
// when a file starts, often at the same moment. Where no sound server runs,
// each engine tries the system's outputs in turn; two of them keep state for
// the whole process without a lock, and tried by both engines at once they
// left one engine waiting for good (the show then hung on the key) or
// crashed the process, within a few dozen files.
TEST(Music, TwoEnginesOpeningTheirSoundTogetherBothOpenEveryTime) {
  // Default options, not NullAudio: the system's real sound outputs have to be opened here, and
  // the engines are muted instead.
  TMpvEngine music{TMpvOptions{}}, video{TMpvOptions{}};
  int opened = 0;
  music.OnOpened = video.OnOpened = [&opened] { ++opened; };
  for (TMpvEngine* engine : {&music, &video}) engine->SetMute(true);
  for (int round = 0; round < 100; ++round) {
    // Reset before either file is loaded, so that 2 means both opened in this round.
    opened = 0;
    music.Load(Media("piece0.ogg"), false);
    video.Load(Media("piece1.ogg"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 2; }, 5000)) << "round " << round;
    // Both are stopped so that the next round's files open their sound anew.
    music.Stop();
    video.Stop();
  }
}

TEST(Music, GoesOnAcrossItemsAndUnderAVideo) {
  TMediaShow show(RealTime());
  show.Package.MusicItems.Add() = MediaItem(ikWindowsMedia, Media("long.ogg"));
  show.Add(MediaItem(ikImage, "/nonexistent/first.jpg"));
  show.Add(MediaItem(ikWindowsMedia, Media("clip.mp4")));
  show.Add(MediaItem(ikImage, "/nonexistent/last.jpg"));
  show.Run();
  ASSERT_TRUE(show.WaitItems(3));
  // The video played while the first piece went on playing.
  const auto video = show.Controls.Log.Files("video");
  ASSERT_EQ(video.size(), 1u);
  EXPECT_TRUE(Has(video[0], "open 400x300"));
  EXPECT_EQ(video[0].back(), "state 0");
  const auto music = show.Controls.Log.Files("music");
  // A single group means the piece was not started again for any item. It lasts four seconds, and
  // the three items have to be through before it ends.
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0], (std::vector<std::string>{"file " + Media("long.ogg"), "state 3", "open 0x0",
                                                "state 2"}));
  EXPECT_EQ(show.Form->Music.MusicPlayer->PlayState(), 2);
}

// A resumed show's piece is opened once, where it was, and can be moved once
// open.
TEST(Music, AResumedPieceOpensOnceWhereItWas) {
  TWorkFolder work;
  std::optional<TResumeState> state;  // outlives the show, which saves into it at its end
  int filesStarted = 0;
  TMpvOptions options = RealTime();
  options.OnFileStarted = [&] { ++filesStarted; };
  TMediaShow show(options);
  show.Package.MusicItems.Add() = MediaItem(ikWindowsMedia, Media("long.ogg"));  // four seconds
  show.Add(MediaItem(ikImage, "/nonexistent/only.jpg"));
  // The key is made from the item lists, so the state can be created only after they are filled;
  // declaring it empty above the show still makes it outlive the show.
  state.emplace(work.Path.string(), work / "saver",
                ItemListsKey(show.Package.MediaItems, show.Package.MusicItems));
  state->Save({0, 0, 0, 2.5});
  show.Resume = &*state;
  show.Run();
  ASSERT_TRUE(show.WaitFor("music", "state 2"));
  TWindowsMediaPlayer& player = *show.Form->Music.MusicPlayer;
  EXPECT_GE(player.CurrentPosition(), 2.5);
  // The upper limit leaves a second of playing after the saved 2.5, within a piece of four
  // seconds.
  EXPECT_LT(player.CurrentPosition(), 3.5);
  // Counted by the engine itself: the log sees only what the show asked of the control, not a file
  // the engine opened a second time.
  EXPECT_EQ(filesStarted, 1);
  player.SetCurrentPosition(0.5);
  // Playing on from 2.5 only raises the position, so one below 2 proves the move.
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.CurrentPosition() < 2; }, 2000))
      << player.CurrentPosition();
  EXPECT_EQ(filesStarted, 1);
  EXPECT_EQ(show.Controls.Log.Of("music", "file ").size(), 1u);
}

// What is heard of a piece started part-way is its rest; started past its
// end, nothing, and it ends as one played to its end.
TEST(Music, APieceStartedPartWayPlaysOnlyTheRest) {
  struct TCase {
    double Start;
    bool WithTheFile;  // else set while the piece opens
    double Part;       // of the whole piece's sound
  };
  TWorkFolder work;
  size_t whole = 0;
  // The start at 0 has to come first, since it sets the whole that the others are measured
  // against. 2.5 of four seconds leaves 1.5 / 4 = 0.375 of the sound, and 60 lies past the end and
  // leaves none.
  for (const TCase& c : {TCase{0, true, 1}, TCase{2.5, true, 0.375}, TCase{2.5, false, 0.375},
                         TCase{60, true, 0}, TCase{60, false, 0}}) {
    const std::string name =
        "from-" + std::to_string(c.Start) + (c.WithTheFile ? "-with-the-file" : "-set-after");
    SCOPED_TRACE(name);
    TMpvOptions options = Untimed();
    options.AudioFile = work / (name + ".raw");
    std::vector<int32_t> states;
    {
      TMpvControls controls(options);
      QWidget window;
      const std::unique_ptr<TWindowsMediaPlayer> player = controls.CreateMediaPlayer(&window);
      player->OnPlayStateChange = [&](int32_t, int32_t state) { states.push_back(state); };
      player->SetFileName(Media("long.ogg"), c.WithTheFile ? c.Start : 0);
      // Set before the event loop has run again, so the position arrives while the piece is still
      // opening.
      if (!c.WithTheFile) player->SetCurrentPosition(c.Start);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !states.empty() && states.back() == psStopped; }));
    }
    // The same three states in every case: a start past the end still reports playing before it
    // stops.
    EXPECT_EQ(states, (std::vector<int32_t>{psWaiting, psPlaying, psStopped}));
    // The engine is gone and its sound written out.
    const size_t heard = ReadFile(options.AudioFile).size();
    if (c.Start == 0) whole = heard;
    ASSERT_GT(whole, 10000u);
    EXPECT_NEAR(double(heard) / whole, c.Part, 0.05) << heard << " of " << whole;
  }
}

// --- start-up -------------------------------------------------------------------

TEST(StartUp, TheEngineBacksBothVideoControlsButNoFlash) {
  TMpvControls controls;
  const TControlAvailability available = ProbeControls(controls);
  EXPECT_TRUE(available.MediaPlayer);
  EXPECT_TRUE(available.RealPlayer);
  EXPECT_FALSE(available.Flash);
}

namespace {
// CTest makes the media files before any of these tests; run by hand, the
// tests make them here once.
class TMediaFiles : public ::testing::Environment {
 public:
  void SetUp() override {
    // A fatal failure here keeps googletest from running any test, so a missing file is not
    // mistaken for a fault in the player.
    ASSERT_EQ(std::system("bash " MEDIA_SCRIPT " " MEDIA_DIR), 0) << "the media files are missing";
  }
};
}  // namespace

int main(int argc, char** argv) {
  // A 1024 by 768 screen without a display, unless one is given.
  setenv("QT_QPA_PLATFORM", "offscreen:configfile=" SCREEN_CONFIG, 0);
  // Qt picks its platform when the application is made, so the variable must be set before this
  // line. The last argument of setenv, 0, keeps a platform that was already given.
  QApplication application(argc, argv);
  // Each show closes its window at the end of its test; without this, the closing of the last
  // window would ask the application to quit while later tests still need the event loop.
  application.setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TMediaFiles);
  return RUN_ALL_TESTS();
}
