// The studio's thumbnails through the real decoders and the real media
// engine, with media the tests make themselves.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "SwfWriter.h"
#include "Thumbnailer.h"

namespace {

const QSize Box(160, 120);
const QString Orientations = QStringLiteral(SAVER_SHARED_TESTDATA "/real-images/exif-orientation");

struct TResult {
  QImage Image;
  double Seconds;
  QString Problem;
};

// Every Ready of thumbnailer, in the order they come.
class TCollector {
 public:
  explicit TCollector(TThumbnailer& thumbnailer) {
    QObject::connect(
        &thumbnailer, &TThumbnailer::Ready,
        [this](const QString& key, const QImage& image, double seconds, const QString& problem) {
          Order.push_back(key);
          Results[key] = {image, seconds, problem};
        });
  }
  // Runs the event loop until count results have come (or a minute has
  // passed); counts the ticks of a 5 ms timer meanwhile.
  bool WaitFor(size_t count) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (Order.size() >= count) loop.quit();
      if (Order.size() < count) ++TicksWhileWaiting;
    });
    tick.start(5);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return Order.size() >= count;
  }
  std::vector<QString> Order;
  std::map<QString, TResult> Results;
  int TicksWhileWaiting = 0;
};

TResult ThumbnailOf(const QString& path, int kind = 0) {
  TThumbnailer thumbnailer(Box);
  TCollector collector(thumbnailer);
  thumbnailer.Request(QStringLiteral("it"), path, kind);
  EXPECT_TRUE(collector.WaitFor(1)) << path.toStdString();
  return collector.Results[QStringLiteral("it")];
}

// Mean difference per channel (0 to 255) of two images of one size.
double Difference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}

double Brightness(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
  return sum / (double(image.width()) * image.height());
}

// Media made once with ffmpeg: a video that opens on a black second, music.
class MediaThumbnails : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) return;
    Dir = std::make_unique<QTemporaryDir>();
    const QString d = Dir->path();
    const QString ff = QStringLiteral("ffmpeg -nostdin -v error -y ");
    const QString commands[] = {
        // One second of black, then four of a moving test card; with sound.
        ff +
            "-f lavfi -i color=c=black:s=320x240:r=25:d=1 -f lavfi -i testsrc2=s=320x240:r=25:d=4 "
            "-f lavfi -i sine=d=5 -filter_complex '[0][1]concat=n=2:v=1[v]' -map '[v]' -map 2 "
            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest " +
            d + "/clip.mp4",
        ff + "-f lavfi -i sine=f=440:d=3 -c:a flac " + d + "/piece.flac",
        // Sound alone under a video's extension.
        ff + "-f lavfi -i sine=f=440:d=2 -c:a aac " + d + "/sound.mp4",
    };
    for (const QString& command : commands)
      if (std::system(command.toLocal8Bit().constData()) != 0) Dir.reset();
  }
  static void TearDownTestSuite() { Dir.reset(); }
  void SetUp() override {
    if (!Dir) GTEST_SKIP() << "ffmpeg is not installed or failed";
  }
  static QString File(const char* name) { return Dir->filePath(QString::fromLatin1(name)); }
  static std::unique_ptr<QTemporaryDir> Dir;
};
std::unique_ptr<QTemporaryDir> MediaThumbnails::Dir;

TEST(Thumbnails, PhotosComeUprightAtTheirSizeWhateverTheirOrientation) {
  const TResult upright = ThumbnailOf(Orientations + "/Landscape_1.jpg");
  ASSERT_TRUE(upright.Problem.isEmpty()) << upright.Problem.toStdString();
  ASSERT_EQ(upright.Image.size(), QSize(1800, 1200).scaled(Box, Qt::KeepAspectRatio));
  EXPECT_LT(upright.Seconds, 0);
  for (int orientation = 2; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const TResult turned =
        ThumbnailOf(Orientations + QStringLiteral("/Landscape_%1.jpg").arg(orientation));
    ASSERT_TRUE(turned.Problem.isEmpty()) << turned.Problem.toStdString();
    ASSERT_EQ(turned.Image.size(), upright.Image.size());
    // The same picture, give or take the encoder: a mirrored or turned one
    // differs by far more.
    EXPECT_LT(Difference(turned.Image, upright.Image), 6);
  }
  // Mirrored it would not pass.
  EXPECT_GT(Difference(upright.Image.mirrored(true, false), upright.Image), 20);
}

TEST(Thumbnails, SmallPicturesAreNotEnlarged) {
  const TResult small =
      ThumbnailOf(QStringLiteral(SAVER_SHARED_TESTDATA "/real-images/pngsuite/basn2c08.png"), 1);
  ASSERT_TRUE(small.Problem.isEmpty()) << small.Problem.toStdString();
  EXPECT_EQ(small.Image.size(), QSize(32, 32));
}

TEST_F(MediaThumbnails, VideoGivesAFrameFromPastItsBlackOpeningAndItsLength) {
  const TResult video = ThumbnailOf(File("clip.mp4"));
  ASSERT_TRUE(video.Problem.isEmpty()) << video.Problem.toStdString();
  EXPECT_EQ(video.Image.size(), Box);
  EXPECT_GT(Brightness(video.Image), 40);
  EXPECT_NEAR(video.Seconds, 5.0, 0.1);
  // Named as a video item by the caller, the same.
  EXPECT_NEAR(ThumbnailOf(File("clip.mp4"), 3).Seconds, 5.0, 0.1);
}

TEST_F(MediaThumbnails, MusicGivesItsLengthAndAnIcon) {
  for (const char* name : {"piece.flac", "sound.mp4"}) {
    SCOPED_TRACE(name);
    const TResult music = ThumbnailOf(File(name), 3);
    ASSERT_TRUE(music.Problem.isEmpty()) << music.Problem.toStdString();
    EXPECT_NEAR(music.Seconds, name[0] == 'p' ? 3.0 : 2.0, 0.1);
    EXPECT_EQ(music.Image.size(), Box);
  }
}

TEST(Thumbnails, FlashMoviesAndAddressesBecomeIcons) {
  QTemporaryDir dir;
  TSwfDesign design;
  design.Width = 550;
  design.Height = 400;
  design.Compressed = true;
  const QString movie = dir.filePath(QStringLiteral("movie.swf"));
  ASSERT_TRUE(WriteFile(movie.toStdString(), WriteSwf(design)));
  for (const auto& [path, kind] : std::vector<std::pair<QString, int>>{
           {movie, 0},
           {movie, 2},
           {QStringLiteral("https://pictures.example/summit.jpg"), 1},
           {QStringLiteral("HTTP://pictures.example/clip.mp4"), 0}}) {
    SCOPED_TRACE(path.toStdString());
    const TResult icon = ThumbnailOf(path, kind);
    EXPECT_TRUE(icon.Problem.isEmpty()) << icon.Problem.toStdString();
    EXPECT_EQ(icon.Image.size(), Box);
    EXPECT_LT(icon.Seconds, 0);
  }
}

TEST(Thumbnails, DamagedOrMissingFilesGiveAProblem) {
  QTemporaryDir dir;
  auto write = [&dir](const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  QFile whole(Orientations + "/Landscape_1.jpg");
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QString pipe = dir.filePath(QStringLiteral("pipe.mp4"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const std::vector<std::pair<QString, int>> cases = {
      {write("noise.jpg", QByteArray(5000, '\x5a')), 0},
      {write("head.jpg", whole.read(400)), 1},
      {write("text.mp4", "this is no video"), 0},
      {write("text.flac", "this is no music"), 3},
      {write("text.rm", "this is no video"), 4},
      {write("text.swf", "this is no movie"), 0},
      {write("empty.png", {}), 0},
      {write("notes.txt", "no kind"), 0},
      {dir.filePath(QStringLiteral("missing.png")), 0},
      {dir.filePath(QStringLiteral("missing.mp4")), 3},
      // A pipe with no writer would hold the engine for good.
      {pipe, 3},
  };
  for (const auto& [path, kind] : cases) {
    SCOPED_TRACE(path.toStdString());
    const TResult bad = ThumbnailOf(path, kind);
    EXPECT_FALSE(bad.Problem.isEmpty());
    EXPECT_LT(bad.Seconds, 0);
    EXPECT_EQ(bad.Image.size(), Box);
  }
}

// Many photos, as when a folder is added: the requests return at once, the
// event loop keeps running while they fill, the latest come first, a key
// asked twice is made once from its latest request.
TEST(Thumbnails, ManyRequestsFillInTheBackgroundLatestFirst) {
  QTemporaryDir dir;
  const int count = 60;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(QFile::link(Orientations + QStringLiteral("/Landscape_%1.jpg").arg(i % 8 + 1),
                            dir.filePath(QStringLiteral("%1.jpg").arg(i))));
  TThumbnailer thumbnailer(Box);
  TCollector collector(thumbnailer);
  for (int i = 0; i < count; ++i)
    thumbnailer.Request(QString::number(i), dir.filePath(QStringLiteral("%1.jpg").arg(i)), 1);
  thumbnailer.Request(QStringLiteral("twice"), dir.filePath(QStringLiteral("missing.jpg")), 1);
  thumbnailer.Request(QStringLiteral("twice"), dir.filePath(QStringLiteral("0.jpg")), 1);
  EXPECT_TRUE(collector.Order.empty()) << "Request made the thumbnail itself";

  ASSERT_TRUE(collector.WaitFor(count + 1));
  EXPECT_GE(collector.TicksWhileWaiting, 3);
  QEventLoop settle;
  QTimer::singleShot(200, &settle, &QEventLoop::quit);
  settle.exec();
  EXPECT_EQ(collector.Order.size(), size_t(count + 1)) << "a key came twice";
  EXPECT_TRUE(collector.Results[QStringLiteral("twice")].Problem.isEmpty());
  // The workers start from the latest. Which of those they hold finishes
  // first is the machine's to say, so the order is judged on average.
  auto position = [&collector](const QString& key) {
    return std::find(collector.Order.begin(), collector.Order.end(), key) - collector.Order.begin();
  };
  auto meanPosition = [&position](int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i) sum += double(position(QString::number(i)));
    return sum / (to - from);
  };
  EXPECT_LT(position(QStringLiteral("twice")), count / 4);
  EXPECT_LT(meanPosition(count - 10, count), count / 4);
  EXPECT_GT(meanPosition(0, 10), count * 3 / 4);
}

TEST(Thumbnails, CancelAllDropsEverythingAskedBefore) {
  QTemporaryDir dir;
  // So many that they cannot all be done by the first result.
  const int count = 200;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(QFile::link(Orientations + "/Landscape_6.jpg",
                            dir.filePath(QStringLiteral("%1.jpg").arg(i))));
  TThumbnailer thumbnailer(Box);
  TCollector collector(thumbnailer);
  for (int i = 0; i < count; ++i)
    thumbnailer.Request(QString::number(i), dir.filePath(QStringLiteral("%1.jpg").arg(i)), 1);
  ASSERT_TRUE(collector.WaitFor(1));
  const size_t before = collector.Order.size();
  ASSERT_LT(before, size_t(count));
  thumbnailer.CancelAll();
  thumbnailer.Request(QStringLiteral("new"), dir.filePath(QStringLiteral("0.jpg")), 1);
  ASSERT_TRUE(collector.WaitFor(before + 1));
  QEventLoop settle;
  QTimer::singleShot(300, &settle, &QEventLoop::quit);
  settle.exec();
  ASSERT_EQ(collector.Order.size(), before + 1);
  EXPECT_EQ(collector.Order.back(), QStringLiteral("new"));

  // Gone while its workers run and more is queued: it waits for what runs,
  // and nothing comes afterwards.
  auto leaving = std::make_unique<TThumbnailer>(Box);
  TCollector left(*leaving);
  for (int i = 0; i < count; ++i)
    leaving->Request(QString::number(i), dir.filePath(QStringLiteral("%1.jpg").arg(i)), 1);
  ASSERT_TRUE(left.WaitFor(1));
  const size_t leftBefore = left.Order.size();
  leaving.reset();
  QTimer::singleShot(300, &settle, &QEventLoop::quit);
  settle.exec();
  EXPECT_EQ(left.Order.size(), leftBefore);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
