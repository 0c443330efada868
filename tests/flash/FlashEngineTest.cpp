// The show's Flash items through the real engine, on an Xvfb screen of
// 1024 x 768 (run by scripts/lib/run-in-xvfb). All cases share one process,
// so the web engine starts once. Screenshots tell which frame is on screen:
// every test movie fills its stage with one colour per frame.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <atomic>
#include <fstream>

#include "DisplayGl.h"
#include "EventWait.h"
#include "Fakes.h"
#include "Flash.h"
#include "FlashEngine.h"
#include "FlashRenderer.h"
#include "RuffleFlash.h"
#include "SwfMovie.h"
#include "SwfWriter.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

namespace {

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Yellow = 0xFFFF00;

class TEngineControls final : public TMediaControlFactory {
 public:
  std::unique_ptr<TShockwaveFlash> CreateFlash(QWidget* parent) override {
    return LoadFlashControl({SAVER_TEST_FLASH_MODULE, SAVER_TEST_FLASH_FILES}, parent);
  }
  std::unique_ptr<TRealAudio> CreateRealAudio(QWidget*) override {
    throw EControlUnavailable("not in these tests");
  }
  std::unique_ptr<TWindowsMediaPlayer> CreateMediaPlayer(QWidget*) override {
    throw EControlUnavailable("not in these tests");
  }
};

bool Near(QRgb pixel, uint32_t rgb, int tolerance = 40) {
  return std::abs(qRed(pixel) - int(rgb >> 16)) <= tolerance &&
         std::abs(qGreen(pixel) - int((rgb >> 8) & 0xFF)) <= tolerance &&
         std::abs(qBlue(pixel) - int(rgb & 0xFF)) <= tolerance;
}

QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The smallest rectangle holding every pixel of the colour.
QRect Extent(const QImage& image, uint32_t rgb) {
  QRect r;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (Near(line[x], rgb, 8)) r |= QRect(x, y, 1, 1);
  }
  return r;
}

struct TSample {
  qint64 Ms;
  int Item;  // ticks so far: the item on screen
  int32_t Frame;
  QRgb Centre;
};

// A show with the real Flash engine; the sequencer's ticks and the movie's
// frame number and centre pixel are sampled with their times.
struct TEngineShow {
  TSingleFile Package;
  TStartupState Startup;
  TEngineControls Controls;
  TFakeScreenSaverSwitch Switch;
  TFakePointer FakePointer;
  TPointer* Pointer = &FakePointer;
  std::unique_ptr<TFormMain> Form;
  std::vector<qint64> Ticks;
  std::vector<TSample> Samples;
  std::function<void(int tick)> BeforeTick;
  QElapsedTimer Clock;
  QTimer Sampler;
  std::string Dir = GetTempDir();
  int Files = 0;

  TEngineShow() {
    Startup.FlashAvailable = true;
    Startup.TempDir = Dir;
    Package.TransitionStyleCount = 0;
    Package.ImageInterval = 1;
    Package.FlashAutoFlip = 1;
    Package.FlashDisplaySize = 0;
  }
  ~TEngineShow() {
    Sampler.stop();
    if (Form && !Form->Closed()) Form->close();
    Form.reset();
    for (int i = 0; i < Files; ++i) DeleteFileQuietly(Path(i));
  }
  std::string Path(int i) const {
    return TempFilePath(Dir, "engine-test-" + std::to_string(i) + ".swf");
  }
  void AddFile(const std::string& bytes, int32_t width, int32_t height) {
    const std::string path = Path(Files++);
    WriteFile(path, bytes);
    TItemRecord& item = Package.MediaItems.Add();
    item.Kind = ikFlash;
    item.Location = locPath;
    item.MediaFile = path;
    item.Width = width;
    item.Height = height;
  }
  void AddMovie(const TSwfDesign& design, int32_t width = -1) {
    AddFile(WriteSwf(design), width < 0 ? design.Width : width, design.Height);
  }
  void AddPicture() {
    TItemRecord& item = Package.MediaItems.Add();
    item.Kind = ikImage;
    item.Location = locPath;
    item.MediaFile = "/nonexistent/picture.jpg";
  }
  void Run() {
    Form = std::make_unique<TFormMain>(Package, Startup,
                                       TShowServices{&Controls, &Switch, Pointer, {}});
    auto tick = Form->Sequencer.TimerPlayer.OnTimer;
    Form->Sequencer.TimerPlayer.OnTimer = [this, tick] {
      if (BeforeTick) BeforeTick(int(Ticks.size()));
      Ticks.push_back(Clock.elapsed());
      tick();
    };
    Sampler.setInterval(50);
    QObject::connect(&Sampler, &QTimer::timeout, [this] {
      if (!Form || Form->Closed()) return;
      const TFlashPlayer* flash = Form->Sequencer.PlayerAs<TFlashPlayer>(ikFlash);
      if (!flash || !flash->FlashPlayer) return;
      Samples.push_back({Clock.elapsed(), int(Ticks.size()), flash->FlashPlayer->CurrentFrame(),
                         Screen().pixel(512, 384)});
    });
    Clock.start();
    Sampler.start();
    Form->ShowOnScreen();
  }
  // The first engine start compiles the emulator: allow it time.
  bool WaitTicks(size_t n, int ms = 30000) {
    return WaitFor([&] { return Ticks.size() >= n; }, ms);
  }
  std::vector<TSample> Of(int item) const {
    std::vector<TSample> r;
    for (const TSample& s : Samples)
      if (s.Item == item) r.push_back(s);
    return r;
  }
  // When the item first showed frame `frame`; -1 if never.
  qint64 FirstAt(int item, int32_t frame) const {
    for (const TSample& s : Of(item))
      if (s.Frame == frame) return s.Ms;
    return -1;
  }
};

// The colours seen at the centre, in order, without repeats.
std::vector<uint32_t> ColoursSeen(const std::vector<TSample>& samples,
                                  const std::vector<uint32_t>& palette) {
  std::vector<uint32_t> seen;
  for (const TSample& s : samples)
    for (uint32_t c : palette)
      if (Near(s.Centre, c) && (seen.empty() || seen.back() != c)) seen.push_back(c);
  return seen;
}

TSwfDesign Design(std::vector<uint32_t> frames, uint8_t fps, bool stop, uint8_t version = 8) {
  TSwfDesign design;
  design.Version = version;
  design.Width = 400;
  design.Height = 300;
  design.FrameRate = fps;
  design.Frames = std::move(frames);
  design.StopAtEnd = stop;
  design.Compressed = true;
  return design;
}

}  // namespace

namespace {
// The frames seen of an item are in the movie's order.
bool InOrder(const std::vector<uint32_t>& seen, const std::vector<uint32_t>& order) {
  auto at = [&](uint32_t c) { return std::find(order.begin(), order.end(), c) - order.begin(); };
  for (size_t i = 1; i < seen.size(); ++i)
    if (at(seen[i]) <= at(seen[i - 1])) return false;
  return true;
}
}  // namespace

// One show of movies with the auto flip, so the engine starts once for all.
TEST(FlashEngine, EachMovieEndsOnceItsFrameNumberStopsGrowing) {
  const std::vector<uint32_t> four{Red, Green, Blue, Yellow};
  const std::vector<uint32_t> six{Red, Green, Blue, Yellow, Red, Green};
  // Colours of their own where a movie follows another: the screen may
  // still show the one before for a moment.
  const std::vector<uint32_t> other{0xFF00FF, 0x00FFFF, 0xFF8000, 0xFFFFFF};
  TSwfDesign as3 = Design(four, 8, false, 9);
  as3.ActionScript3 = true;
  TEngineShow show;
  show.AddMovie(Design(four, 4, true));     // 1: plays through, stops on its last frame
  show.AddMovie(Design(four, 8, false));    // 2: loops every half second
  show.AddMovie(Design({Blue}, 8, false));  // 3: one frame
  show.AddMovie(Design(six, 6, true));      // 4, 5: two in a row, each to its end
  show.AddMovie(Design(six, 6, true));
  show.AddMovie(Design(other, 4, true, 6));  // 6: version 6, through the controller movie
  show.AddMovie(as3);                        // 7: ActionScript 3, its number estimated
  show.AddPicture();
  show.Run();
  // Once a frame is on screen, the movie fills exactly its rectangle:
  // 400 x 300, "Original", centred on 1024 x 768.
  ASSERT_TRUE(WaitFor(
      [&] { return !show.Samples.empty() && Near(show.Samples.back().Centre, Green); }, 30000));
  const QImage shot = Screen();
  EXPECT_EQ(Extent(shot, Green), QRect(312, 234, 400, 300));
  EXPECT_TRUE(Near(shot.pixel(300, 220), 0x000000));
  ASSERT_TRUE(show.WaitTicks(8, 90000));

  // Stopped on its last frame: the show moved on at most about a second later.
  for (int item : {1, 6}) {
    const qint64 stopped = show.FirstAt(item, 3);
    ASSERT_GE(stopped, 0) << "movie " << item << " did not reach its last frame";
    EXPECT_LE(show.Ticks[item] - stopped, 1200) << "movie " << item;
    EXPECT_GE(show.Ticks[item] - stopped, 300) << "movie " << item;
    const std::vector<uint32_t>& colours = item == 1 ? four : other;
    const std::vector<uint32_t> seen = ColoursSeen(show.Of(item), colours);
    EXPECT_GE(seen.size(), 3u) << "movie " << item;
    EXPECT_TRUE(InOrder(seen, colours)) << "movie " << item;
  }
  // The loop ended at the check after a wrap: it had counted up before.
  int32_t highest = 0;
  for (const TSample& s : show.Of(2)) highest = std::max(highest, s.Frame);
  EXPECT_GE(highest, 2);
  // The one-frame movie ended at its first check.
  for (const TSample& s : show.Of(3)) EXPECT_EQ(s.Frame, 0);
  EXPECT_LE(show.Ticks[3] - show.Ticks[2], 2500);
  // The second of two movies was not cut short by the first one's number.
  for (int item : {4, 5}) {
    EXPECT_GE(show.FirstAt(item, 5), 0) << "movie " << item << " did not reach its last frame";
    EXPECT_GE(show.Ticks[item] - show.Ticks[item - 1], 1000) << "movie " << item;
  }
  // ActionScript 3: counted up by time, then wrapped and ended.
  EXPECT_GE(show.FirstAt(7, 2), 0);
  EXPECT_GE(ColoursSeen(show.Of(7), four).size(), 3u);
  EXPECT_LE(show.Ticks[7] - show.Ticks[6], 3000);
}

namespace {
// This test's web engine page processes: those its zygote forked (they keep
// the zygote's command line, so they are told apart by their parent).
int PageProcesses() {
  const auto read = [](const QString& pid, const char* name) {
    QFile file("/proc/" + pid + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const auto parent = [&](const QString& pid) {
    for (const QByteArray& line : read(pid, "status").split('\n'))
      if (line.startsWith("PPid:")) return QString::fromLatin1(line.mid(5).trimmed());
    return QString();
  };
  const auto ours = [&](QString pid) {
    const QString self = QString::number(QCoreApplication::applicationPid());
    while (!pid.isEmpty() && pid != "0" && pid != "1")
      if ((pid = parent(pid)) == self) return true;
    return false;
  };
  int count = 0;
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs))
    if (read(pid, "cmdline").contains("--type=zygote") &&
        read(parent(pid), "cmdline").contains("--type=zygote") && ours(pid))
      ++count;
  return count;
}

// Counts, while it lives, the control's debug messages that say it loaded its
// page afresh or showed a movie loaded ahead.
struct TMessageCount {
  static inline std::atomic<int> FreshPages{0};
  static inline std::atomic<int> LoadedAhead{0};
  static inline QtMessageHandler Earlier = nullptr;
  TMessageCount() {
    FreshPages = LoadedAhead = 0;
    QLoggingCategory::setFilterRules("saver.flash.debug=true");
    Earlier = qInstallMessageHandler(Count);
  }
  ~TMessageCount() {
    qInstallMessageHandler(Earlier);
    QLoggingCategory::setFilterRules("");
  }
  static void Count(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("page afresh")) ++FreshPages;
    if (message.contains("loaded ahead")) ++LoadedAhead;
    if (Earlier) Earlier(type, context, message);
  }
};
}  // namespace

// The engine's page goes after a number of movies, both when the view is
// hidden by a picture and between movies that follow each other, its
// process with it, and the movies after it still play through.
TEST(FlashEngine, ThePageIsLoadedAfreshAfterEveryFewMovies) {
  const TMessageCount messages;
  // Not the blue of the one-frame movies, which may linger for a moment.
  const std::vector<uint32_t> four{Red, Green, 0xFF00FF, Yellow};
  TEngineShow show;
  std::vector<int> checked;
  for (int round = 0; round < 2; ++round) {
    // Movies so far on this page: the first round starts on a fresh one,
    // the second after the fresh load made for the round's last movie.
    for (int i = round; i < FlashMoviesPerPage; ++i) show.AddMovie(Design({Blue}, 8, false));
    if (round == 1) show.AddPicture();  // the hidden view gets the fresh page
    checked.push_back(int(show.Package.MediaItems.Count()) + 1);  // as ticks count it
    show.AddMovie(Design(four, 4, true));
  }
  show.AddPicture();
  show.Run();
  const bool ended = show.WaitTicks(show.Package.MediaItems.Count() + 1, 120000);
  ASSERT_TRUE(ended);
  EXPECT_EQ(TMessageCount::FreshPages, 2);
  int processes = 0;
  EXPECT_TRUE(WaitFor([&] { return (processes = PageProcesses()) == 1; }, 10000))
      << processes << " page processes are left";
  for (int item : checked) {
    EXPECT_GE(show.FirstAt(item, 3), 0) << "movie " << item << " did not reach its last frame";
    const std::vector<uint32_t> seen = ColoursSeen(show.Of(item), four);
    EXPECT_GE(seen.size(), 3u) << "movie " << item;
    EXPECT_TRUE(InOrder(seen, four)) << "movie " << item;
  }
}

// The movie after a movie is loaded while the first one plays, and the movie
// after a picture while the picture shows (the view hidden); each still
// starts from its first frame when its turn comes, not before.
TEST(FlashEngine, AMovieLoadedAheadWaitsForItsTurn) {
  // Colours of their own for each movie: the view shows what it showed last
  // for a moment when it comes back.
  const std::vector<uint32_t> second{Red, Green, 0xFF00FF, Yellow};
  const std::vector<uint32_t> third{0x00FFFF, 0xFF8000, 0xFFFFFF, 0x808080};
  TEngineShow show;
  show.AddMovie(Design({Blue, Blue, Blue, Blue, Blue, Blue}, 2, true));
  show.AddMovie(Design(second, 4, true));
  show.AddPicture();
  show.AddMovie(Design(third, 4, true));
  show.AddPicture();
  const TMessageCount messages;
  show.Run();
  ASSERT_TRUE(show.WaitTicks(5, 60000));
  EXPECT_EQ(TMessageCount::LoadedAhead, 2);
  for (const auto& [item, colours] : {std::pair{2, second}, std::pair{4, third}}) {
    const std::vector<uint32_t> seen = ColoursSeen(show.Of(item), colours);
    ASSERT_GE(seen.size(), 3u) << "movie " << item;
    EXPECT_EQ(seen.front(), colours.front()) << "movie " << item;
    EXPECT_TRUE(InOrder(seen, colours)) << "movie " << item;
    EXPECT_GE(show.FirstAt(item, 3), 0) << "movie " << item;
  }
}

TEST(FlashEngine, WithoutAutoFlipTheShowStaysOnTheMovieUntilAKey) {
  TEngineShow show;
  show.Package.FlashAutoFlip = 0;
  show.AddMovie(Design({Red, Green}, 8, false));
  show.AddPicture();
  show.Run();
  ASSERT_TRUE(WaitFor([&] { return show.Form->TimerCheck.Enabled(); }, 30000));
  Wait(2500);
  EXPECT_EQ(show.Ticks.size(), 1u);
  // The movie holds the keyboard focus, and a key still ends the show.
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_NE(focus, show.Form.get());
  EXPECT_TRUE(show.Form->isAncestorOf(focus));
  QTest::keyClick(focus, Qt::Key_A);
  EXPECT_TRUE(show.Form->Closed());
}

TEST(FlashEngine, EveryDisplaySizeOnA1024By768Screen) {
  struct TCase {
    uint8_t Size;
    int32_t Width;
    QRect Expected;
  };
  const TCase cases[] = {
      {0, 400, QRect(312, 234, 400, 300)}, {1, 400, QRect(112, 84, 800, 600)},
      {2, 400, QRect(412, 309, 200, 150)}, {3, 400, QRect(384, 288, 256, 192)},
      {4, 400, QRect(256, 192, 512, 384)}, {5, 400, QRect(128, 96, 768, 576)},
      {6, 400, QRect(0, 0, 1024, 768)},    {6, 0, QRect(0, 0, 1, 1)},
  };
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                              0xFF00FF, 0x00FFFF, 0xFF8000, 0xFFFFFF};
  TEngineShow show;
  show.Package.FlashAutoFlip = 0;  // the test moves on by itself
  for (size_t i = 0; i < std::size(cases); ++i) {
    show.AddMovie(Design({colours[i]}, 8, true), cases[i].Width);
  }
  show.BeforeTick = [&](int tick) { show.Package.FlashDisplaySize = cases[tick].Size; };
  show.Run();
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(show.WaitTicks(i + 1));
    if (cases[i].Width == 0) {
      // One pixel shows no movie to measure: the control's own place.
      QWidget* view = nullptr;
      for (QWidget* child : show.Form->findChildren<QWidget*>())
        if (QByteArray(child->metaObject()->className()) == "QWebEngineView") view = child;
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->geometry(), cases[i].Expected);
      continue;
    }
    QRect extent;
    (void)WaitFor(
        [&] {
          extent = Extent(Screen(), colours[i]);
          return extent == cases[i].Expected;
        },
        30000);
    EXPECT_EQ(extent, cases[i].Expected) << "display size " << int(cases[i].Size);
    show.Form->Sequencer.TimerPlayer.SetEnabled(true);
  }
}

TEST(FlashEngine, DamagedMoviesEndTheirItemAndTheShowGoesOn) {
  const std::string good = WriteSwf(Design({Red, Green}, 8, true));
  std::string junk = good.substr(0, 8) + std::string(1, '\x50');
  for (int i = 0; i < 191; ++i) junk += char(i * 37);
  junk[4] = char(junk.size());
  for (uint8_t autoFlip : {1, 0}) {
    TEngineShow show;
    show.Package.FlashAutoFlip = autoFlip;
    show.AddFile("this is not a movie at all", 400, 300);
    show.AddFile(good.substr(0, good.size() / 2), 400, 300);
    if (autoFlip) show.AddFile(junk, 400, 300);  // read by the engine: ends by its number
    show.AddPicture();
    show.Run();
    const size_t items = show.Package.MediaItems.Count();
    ASSERT_TRUE(show.WaitTicks(items + 1)) << "auto flip " << int(autoFlip);
  }
}

TEST(FlashEngine, MouseOverTheMovieEndsTheShowUnlessItIsAllowed) {
  for (uint8_t allow : {1, 0}) {
    TEngineShow show;
    TSystemPointer pointer;
    show.Pointer = &pointer;
    show.Package.FlashAutoFlip = 0;
    show.Package.FlashAllowMouse = allow;
    show.AddMovie(Design({Red, Green}, 8, false));
    show.Run();
    ASSERT_TRUE(WaitFor([&] { return show.Form->TimerCheck.Enabled(); }, 30000));
    Wait(300);
    // A real pointer move into the movie, then a click there.
    for (int step = 0; step < 5; ++step) {
      QCursor::setPos(480 + 20 * step, 380);
      Wait(50);
    }
    if (show.Form->Closed()) {
      EXPECT_FALSE(allow) << "a move over the movie ended the show";
      continue;
    }
    EXPECT_TRUE(allow) << "a move over the movie did not end the show";
    QWidget* under = QApplication::widgetAt(QPoint(560, 380));
    ASSERT_NE(under, nullptr);
    EXPECT_NE(under->cursor().shape(), Qt::BlankCursor);  // the pointer shows
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(QPoint(560, 380)));
    Wait(100);
    EXPECT_FALSE(show.Form->Closed());
  }
}

namespace {

// A loopback server that answers GET /movie.swf and counts every request.
class TMovieServer {
 public:
  explicit TMovieServer(std::string movie) : Movie(std::move(movie)) {
    Server.listen(QHostAddress::LocalHost);
    QObject::connect(&Server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = Server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
          const QByteArray request = socket->readAll();
          const QByteArray path = request.split(' ').value(1);
          Paths.push_back(path.toStdString());
          const QByteArray body = path == "/movie.swf" ? QByteArray::fromStdString(Movie) : "";
          socket->write(
              (path == "/movie.swf" ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n") +
              QByteArray("Content-Length: ") + QByteArray::number(body.size()) + "\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
      }
    });
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Server.serverPort()) + path;
  }
  std::vector<std::string> Paths;

 private:
  QTcpServer Server;
  std::string Movie;
};

// ActionScript 1 byte code, just what the test needs.
std::string PushString(const std::string& s) {
  const std::string item = '\0' + s + '\0';
  return std::string("\x96") + char(item.size() & 0xFF) + char(item.size() >> 8) + item;
}
std::string GetUrl(const std::string& url, const std::string& target) {
  const std::string fields = url + '\0' + target + '\0';
  return std::string("\x83") + char(fields.size() & 0xFF) + char(fields.size() >> 8) + fields;
}

}  // namespace

TEST(FlashEngine, AMovieByUrlLoadsFromItsAddressAndReachesNothingElse) {
  // The movie tries to open a page, to load another movie and to run script
  // through ExternalInterface.call; none of it may leave the engine.
  TSwfDesign design = Design({Red, Green, Blue, Yellow}, 8, true);
  design.Compressed = false;
  std::string actions;
  auto movie = [&](const std::string& base) {
    actions = GetUrl(base + "/page", "_blank") + GetUrl(base + "/other.swf", "_level2");
    // flash.external.ExternalInterface.call("fetch", base + "/script")
    actions += PushString(base + "/script") + PushString("fetch");
    actions += std::string("\x96\x05\x00\x07\x02\x00\x00\x00", 8);  // push 2 (arguments)
    actions += PushString("flash") + "\x1C" + PushString("external") + "\x4E";
    actions += PushString("ExternalInterface") + "\x4E" + PushString("call") + "\x52\x17";
    actions += '\0';
    design.FirstFrameActions = actions;
    return WriteSwf(design);
  };
  // The server's address goes into the movie it serves: listen first.
  TMovieServer probe("");
  const std::string base = probe.Url("");
  TMovieServer served(movie(base));
  TEngineShow show;
  TItemRecord& item = show.Package.MediaItems.Add();
  item.Kind = ikFlash;
  item.Location = locUrl;
  item.MediaFile = served.Url("/movie.swf");
  item.Width = 400;
  item.Height = 300;
  show.AddPicture();
  show.Run();
  ASSERT_TRUE(show.WaitTicks(2));
  EXPECT_GE(show.FirstAt(1, 3), 0);  // it played to its end
  Wait(500);
  EXPECT_EQ(served.Paths, std::vector<std::string>{"/movie.swf"});
  EXPECT_TRUE(probe.Paths.empty()) << probe.Paths.size() << " requests reached the movie's targets";
}

// The renderer's choice from the display's GL, and the web engine's flags
// that come with it and with the emulator, next to whatever the user gave.
TEST(FlashRenderer, SoftwareGlGetsTheWebEnginesOwnWebGl) {
  for (const char* software : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "",
                               "Google SwiftShader", "Software Rasterizer"})
    EXPECT_TRUE(IsSoftwareGl(software)) << software;
  for (const char* card : {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "NVIDIA GeForce GTX 1060",
                           "AMD Radeon RX 580 (polaris10, LLVM 15.0.6, DRM 3.49)"})
    EXPECT_FALSE(IsSoftwareGl(card)) << card;

  const QByteArray software = "--ignore-gpu-blocklist --enable-unsafe-swiftshader";
  const QByteArray baseline = "--js-flags=--liftoff-only\t--wasm-lazy-compilation";
  EXPECT_EQ(ChromiumFlags(TFlashRenderer::frSoftware, ""), software + " " + baseline);
  EXPECT_EQ(ChromiumFlags(TFlashRenderer::frSoftware, "--log-level=3"),
            "--log-level=3 " + software + " " + baseline);
  EXPECT_EQ(ChromiumFlags(TFlashRenderer::frSoftware, "--ignore-gpu-blocklist"),
            software + " " + baseline);
  EXPECT_EQ(ChromiumFlags(TFlashRenderer::frHardware, "--log-level=3"),
            "--log-level=3 " + baseline);
  EXPECT_EQ(ChromiumFlags(TFlashRenderer::frCanvas, ""), baseline);
  // The user's own engine flags are left as they are.
  EXPECT_EQ(ChromiumFlags(TFlashRenderer::frCanvas, "--js-flags=--expose-gc"),
            "--js-flags=--expose-gc");
  EXPECT_EQ(PageRenderer(TFlashRenderer::frCanvas), "canvas");
  EXPECT_EQ(PageRenderer(TFlashRenderer::frSoftware), "webgl");
}

namespace {

const QString RealMovies = SAVER_SHARED_TESTDATA "/real-swf";

// Adds the movie file at its stage size, as saverpack stores it.
void AddRealMovie(TEngineShow& show, const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
  const std::string bytes = file.readAll().toStdString();
  const TSwfInfo info = ReadSwfHeader(bytes);
  show.AddFile(bytes, info.Width, info.Height);
}

// The share of the movie's pixels drawn otherwise than its expected image
// shows them. Where that image is white, the movie's white background shows
// as the show's black ground (unless the movie draws white there itself).
double WrongShare(const QImage& drawn, const QImage& expected) {
  int wrong = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x) {
      const QRgb want = expected.pixel(x, y), got = drawn.pixel(x, y);
      const bool white = qRed(want) >= 250 && qGreen(want) >= 250 && qBlue(want) >= 250;
      wrong += !Near(got, want & 0xFFFFFF, 40) && !(white && Near(got, 0, 40));
    }
  return double(wrong) / (expected.width() * expected.height());
}

}  // namespace

// Real movies nobody here wrote: the emulator's own visual tests, each one
// frame, drawn as their expected images show them. The canvas renderer gets
// gradients, filters and blend modes wrong; the renderer the module chooses
// must not. (SAVER_FLASH_RENDERER=canvas shows the difference.)
TEST(FlashEngine, RealMoviesLookAsTheirExpectedImages) {
  const QStringList images = QDir(RealMovies).entryList({"*.png"}, QDir::Files, QDir::Name);
  if (images.isEmpty()) GTEST_SKIP() << "no real movies in " << qPrintable(RealMovies);
  TEngineShow show;
  show.Package.FlashAutoFlip = 0;  // the test moves on once it has looked
  for (const QString& image : images)
    AddRealMovie(show, RealMovies + "/" + QString(image).replace(".png", ".swf"));
  show.Run();
  for (int i = 0; i < images.size(); ++i) {
    ASSERT_TRUE(show.WaitTicks(size_t(i) + 1));
    ASSERT_TRUE(WaitFor([&] { return show.Form->TimerCheck.Enabled(); }, 30000))
        << qPrintable(images[i]) << " never became ready";
    const QImage expected =
        QImage(RealMovies + "/" + images[i]).convertToFormat(QImage::Format_RGB32);
    const QRect place((1024 - expected.width()) / 2, (768 - expected.height()) / 2,
                      expected.width(), expected.height());
    // The engine draws a moment after the movie answers.
    double wrong = 1;
    WaitFor(
        [&] {
          wrong = WrongShare(Screen().copy(place), expected);
          return wrong < 0.01;
        },
        5000);
    std::printf("%-40s %5.1f %% of its pixels wrong\n", qPrintable(images[i]), 100 * wrong);
    // Semi-transparent drawing blends with the black ground, not the white
    // one of the expected image: a few per cent differ by design.
    EXPECT_LT(wrong, 0.10) << qPrintable(images[i]);
    // Off until the next movie is ready: without the auto flip nothing else
    // switches it off.
    show.Form->TimerCheck.SetEnabled(false);
    show.Form->Sequencer.TimerPlayer.SetEnabled(true);
  }
}

// The older movies of Flash versions 6 to 8, several frames each, ActionScript
// 1 and 2: each plays (its frame number grows) and the auto flip moves on.
TEST(FlashEngine, OldRealMoviesPlayThroughToTheNextItem) {
  const QStringList movies = QDir(RealMovies).entryList({"gnash-*.swf"}, QDir::Files, QDir::Name);
  if (movies.isEmpty()) GTEST_SKIP() << "no real movies in " << qPrintable(RealMovies);
  TEngineShow show;
  for (const QString& movie : movies) AddRealMovie(show, RealMovies + "/" + movie);
  show.AddMovie(Design({Green}, 8, true));
  show.Run();
  ASSERT_TRUE(show.WaitTicks(size_t(movies.size()) + 1, 120000));
  for (int i = 0; i < movies.size(); ++i) {
    int32_t highest = -1;
    for (const TSample& sample : show.Of(i + 1)) highest = std::max(highest, sample.Frame);
    EXPECT_GT(highest, 0) << qPrintable(movies[i]) << " never went past its first frame";
  }
}

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
