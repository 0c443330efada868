#include "Thumbnailer.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>

#include "ItemList.h"
#include "MediaControls.h"
#include "MpvLibrary.h"
#include "Pictures.h"
#include "SaverMaker.h"
#include "SwfMovie.h"

namespace {

struct TThumbnail {
  QImage Image;
  double Seconds = -1;
  QString Problem;
};

using TCancelled = std::function<bool()>;

// --- icons -------------------------------------------------------------------------

enum TIcon { icNote, icFilm, icFlash, icAddress, icProblem };

// An item with no picture of its own: a plain symbol on a quiet tile, and a
// line of text under it where one tells more (the stage size, the host).
QImage IconThumbnail(QSize size, TIcon icon, const QString& label = {}) {
  QImage image(size, QImage::Format_RGB32);
  static const QColor tiles[] = {QColor(0x3a4a6b), QColor(0x2f2f38), QColor(0x6b3a3a),
                                 QColor(0x2e5a5a), QColor(0x5a4a2e)};
  image.fill(tiles[icon]);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(size.width(), size.height()) * (label.isEmpty() ? 0.6 : 0.5);
  const QPointF centre(size.width() / 2.0, size.height() * (label.isEmpty() ? 0.5 : 0.42));
  const QRectF box(centre.x() - side / 2, centre.y() - side / 2, side, side);
  const QColor ink(0xf2f2f2);
  QPen pen(ink, std::max(1.0, side / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(ink);
  auto at = [&box](qreal x, qreal y) {
    return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
  };
  switch (icon) {
    case icNote: {  // two beamed quavers
      const qreal r = side * 0.13;
      painter.drawEllipse(at(0.25, 0.82), r * 1.2, r);
      painter.drawEllipse(at(0.75, 0.72), r * 1.2, r);
      painter.drawLine(at(0.25 + 0.13 * 1.2, 0.82), at(0.25 + 0.13 * 1.2, 0.18));
      painter.drawLine(at(0.75 + 0.13 * 1.2, 0.72), at(0.75 + 0.13 * 1.2, 0.08));
      painter.drawPolygon(QPolygonF({at(0.25 + 0.13 * 1.2, 0.18), at(0.75 + 0.13 * 1.2, 0.08),
                                     at(0.75 + 0.13 * 1.2, 0.2), at(0.25 + 0.13 * 1.2, 0.3)}));
      break;
    }
    case icFilm: {  // a strip with its sprocket holes
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(QRectF(at(0.1, 0.2), at(0.9, 0.8)));
      painter.setBrush(ink);
      for (int i = 0; i < 4; ++i) {
        painter.drawRect(QRectF(at(0.18 + i * 0.2, 0.25), QSizeF(side * 0.08, side * 0.06)));
        painter.drawRect(QRectF(at(0.18 + i * 0.2, 0.69), QSizeF(side * 0.08, side * 0.06)));
      }
      break;
    }
    case icFlash:  // a bolt
      painter.drawPolygon(QPolygonF({at(0.58, 0.02), at(0.22, 0.56), at(0.48, 0.56), at(0.38, 0.98),
                                     at(0.78, 0.4), at(0.52, 0.4)}));
      break;
    case icAddress:  // a globe
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(box.adjusted(side * 0.05, side * 0.05, -side * 0.05, -side * 0.05));
      painter.drawEllipse(box.adjusted(side * 0.3, side * 0.05, -side * 0.3, -side * 0.05));
      painter.drawLine(at(0.05, 0.5), at(0.95, 0.5));
      painter.drawLine(at(0.5, 0.05), at(0.5, 0.95));
      break;
    case icProblem:  // a warning sign
      painter.setBrush(Qt::NoBrush);
      painter.drawPolygon(QPolygonF({at(0.5, 0.06), at(0.96, 0.9), at(0.04, 0.9)}));
      painter.drawLine(at(0.5, 0.36), at(0.5, 0.62));
      painter.drawPoint(at(0.5, 0.76));
      break;
  }
  if (!label.isEmpty()) {
    QFont font = painter.font();
    font.setPixelSize(std::max(8, size.height() / 9));
    painter.setFont(font);
    const QRectF line(4, size.height() * 0.76, size.width() - 8, size.height() * 0.2);
    painter.drawText(line, Qt::AlignCenter,
                     QFontMetrics(font).elidedText(label, Qt::ElideMiddle, int(line.width())));
  }
  return image;
}

TThumbnail Failed(QSize size, const QString& problem) {
  return {IconThumbnail(size, icProblem), -1, problem};
}

// --- pictures ----------------------------------------------------------------------

// The largest size of the picture's shape inside box; a smaller picture stays
// as it is, since an enlarged thumbnail only shows its pixels bigger.
QSize FittedSize(QSize picture, QSize box) {
  if (picture.width() <= box.width() && picture.height() <= box.height()) return picture;
  return picture.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

TThumbnail PictureThumbnail(const std::string& path, QSize size) {
  try {
    // The decoder shrinks a JPEG by whole eighths while decoding, so a camera
    // photo costs a small fraction of its full decode.
    const TBitmap32 photo = LoadPhoto(path, size.width(), size.height());
    const QSize fitted = FittedSize(QSize(photo.Width(), photo.Height()), size);
    const TBitmap32 small = ShrinkPicture(photo, fitted.width(), fitted.height());
    // The bitmap's pixels are laid out as RGB32's.
    const QImage view(reinterpret_cast<const uchar*>(small.Bits()), small.Width(), small.Height(),
                      qsizetype(small.Width()) * 4, QImage::Format_RGB32);
    return {view.copy(), -1, {}};
  } catch (const std::exception& e) {
    return Failed(size, QString::fromStdString(e.what()));
  }
}

TThumbnail FlashThumbnail(const std::string& path, QSize size) {
  const std::vector<uint8_t> head = ReadFileHead(path, SwfHeaderProbe);
  if (head.empty()) return Failed(size, QStringLiteral("Cannot read the Flash movie"));
  try {
    const TSwfInfo info =
        ReadSwfHeader(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
    return {IconThumbnail(size, icFlash,
                          QStringLiteral("%1 \u00d7 %2").arg(info.Width).arg(info.Height)),
            -1,
            {}};
  } catch (const std::exception& e) {
    return Failed(size, QStringLiteral("Not a Flash movie: %1").arg(e.what()));
  }
}

// --- videos and music --------------------------------------------------------------

// How far in the poster frame is taken: a tenth of the video, at most a few
// seconds (openings fade in from black); when that frame is still dark, a
// third of the way in.
constexpr double PosterShare = 0.1;
constexpr double PosterLatest = 5.0;
constexpr double PosterSecondShare = 1.0 / 3;
// Mean brightness (0 to 255) below which a frame shows nothing much.
constexpr int DarkFrame = 20;
// A file the engine has not opened by then is given up.
constexpr std::chrono::seconds MediaPatience{20};

int MeanBrightness(const QImage& image) {
  int64_t sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      sum += qRed(row[x]) * 2 + qGreen(row[x]) * 5 + qBlue(row[x]);
  }
  const int64_t pixels = int64_t(image.width()) * image.height();
  return pixels ? int(sum / (pixels * 8)) : 0;
}

// One engine instance for one file, on the worker's own thread, paused: it
// shows nothing, and is asked for the frame in memory.
class TMediaProbe {
 public:
  TMediaProbe() : Api(MpvApi()) {
    Handle = Api.mpv_create();
    if (!Handle) throw EControlUnavailable("The media engine could not be created");
    const std::pair<const char*, const char*> settings[] = {
        // Nothing from the user's own player set-up.
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"pause", "yes"},
        // Frames are decoded but go nowhere, and nothing is heard. The sound
        // stays selected: a file left with no track at all fails to open.
        {"vo", "null"},
        {"ao", "null"},
        {"sid", "no"},
        {"hr-seek", "yes"},
    };
    for (const auto& [name, value] : settings) Api.mpv_set_option_string(Handle, name, value);
    if (Api.mpv_initialize(Handle) < 0) {
      Api.mpv_terminate_destroy(Handle);
      throw EControlUnavailable("The media engine could not be started");
    }
  }
  ~TMediaProbe() { Api.mpv_terminate_destroy(Handle); }
  TMediaProbe(const TMediaProbe&) = delete;
  TMediaProbe& operator=(const TMediaProbe&) = delete;

  TThumbnail Run(const std::string& path, QSize size, bool wantPicture,
                 const TCancelled& cancelled) {
    if (!wantPicture) Api.mpv_set_option_string(Handle, "vid", "no");
    const char* load[] = {"loadfile", path.c_str(), nullptr};
    if (int error = Api.mpv_command(Handle, load); error < 0) return Failed(size, Problem(error));
    TThumbnail result;
    bool loaded = false;
    bool seeking = false;  // a seek is asked and has not begun
    double nextShare = 0;  // where the next try goes, as a share of the length
    const auto deadline = std::chrono::steady_clock::now() + MediaPatience;
    while (!cancelled()) {
      if (std::chrono::steady_clock::now() > deadline)
        return Failed(size, QStringLiteral("The media engine could not open it in time"));
      const mpv_event* event = Api.mpv_wait_event(Handle, 0.1);
      switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED: {
          loaded = true;
          double seconds = -1;
          if (Api.mpv_get_property(Handle, "duration", MPV_FORMAT_DOUBLE, &seconds) < 0)
            seconds = -1;
          result.Seconds = seconds;
          if (!wantPicture || !HasVideo()) return {IconThumbnail(size, icNote), result.Seconds, {}};
          // The sound would only slow the seeks down.
          const char* none = "no";
          Api.mpv_set_property(Handle, "aid", MPV_FORMAT_STRING, &none);
          nextShare = PosterSecondShare;
          seeking = Seek(seconds > 0 ? std::min(seconds * PosterShare, PosterLatest) : 0);
          break;
        }
        case MPV_EVENT_SEEK:
          seeking = false;
          break;
        case MPV_EVENT_PLAYBACK_RESTART: {
          // The restart of the opening itself may come before our seek's.
          if (!loaded || seeking) break;
          result.Image = Frame(size);
          if (result.Image.isNull()) return {IconThumbnail(size, icFilm), result.Seconds, {}};
          if (nextShare > 0 && result.Seconds > 0 && MeanBrightness(result.Image) < DarkFrame) {
            seeking = Seek(result.Seconds * nextShare);
            nextShare = 0;
            if (seeking) break;
          }
          return result;
        }
        case MPV_EVENT_END_FILE: {
          const auto& end = *static_cast<const mpv_event_end_file*>(event->data);
          // A length that promised more than the file holds: the seek ran off
          // its end, and the file is still a video.
          if (loaded && end.reason == MPV_END_FILE_REASON_EOF)
            return {IconThumbnail(size, icFilm), result.Seconds, {}};
          return Failed(
              size, Problem(end.reason == MPV_END_FILE_REASON_ERROR ? end.error
                                                                    : MPV_ERROR_UNKNOWN_FORMAT));
        }
        default:
          break;
      }
    }
    return {};
  }

 private:
  QString Problem(int error) const {
    return QStringLiteral("The media engine cannot play it: %1")
        .arg(QString::fromUtf8(Api.mpv_error_string(error)));
  }

  bool HasVideo() const {
    char* vid = nullptr;
    if (Api.mpv_get_property(Handle, "vid", MPV_FORMAT_STRING, &vid) < 0 || !vid) return false;
    const bool has = std::strcmp(vid, "no") != 0;
    Api.mpv_free(vid);
    return has;
  }

  // True when the engine took the seek; without one (a stream that cannot
  // seek, or the very start) the opening's own frame is the poster.
  bool Seek(double seconds) {
    if (seconds <= 0) return false;
    const std::string to = std::to_string(seconds);
    const char* seek[] = {"seek", to.c_str(), "absolute", "exact", nullptr};
    return Api.mpv_command(Handle, seek) >= 0;
  }

  QImage Frame(QSize size) const {
    const char* words[] = {"screenshot-raw", "video"};
    mpv_node arguments[2];
    for (int i = 0; i < 2; ++i) {
      arguments[i].format = MPV_FORMAT_STRING;
      arguments[i].u.string = const_cast<char*>(words[i]);
    }
    mpv_node_list list{2, arguments, nullptr};
    mpv_node shot{};
    shot.format = MPV_FORMAT_NODE_ARRAY;
    shot.u.list = &list;
    mpv_node node{};
    if (Api.mpv_command_node(Handle, &shot, &node) < 0) return {};
    int64_t w = 0, h = 0, stride = 0;
    const char* format = "";
    const mpv_byte_array* data = nullptr;
    if (node.format == MPV_FORMAT_NODE_MAP)
      for (int i = 0; i < node.u.list->num; ++i) {
        const char* key = node.u.list->keys[i];
        const mpv_node& value = node.u.list->values[i];
        if (value.format == MPV_FORMAT_INT64) {
          if (!std::strcmp(key, "w")) w = value.u.int64;
          if (!std::strcmp(key, "h")) h = value.u.int64;
          if (!std::strcmp(key, "stride")) stride = value.u.int64;
        } else if (value.format == MPV_FORMAT_STRING && !std::strcmp(key, "format")) {
          format = value.u.string;
        } else if (value.format == MPV_FORMAT_BYTE_ARRAY && !std::strcmp(key, "data")) {
          data = value.u.ba;
        }
      }
    QImage frame;
    // bgr0 and bgra are RGB32's bytes on this little-endian machine.
    if (data && w > 0 && h > 0 && stride >= w * 4 && int64_t(data->size) >= stride * h &&
        (!std::strcmp(format, "bgr0") || !std::strcmp(format, "bgra"))) {
      QImage raw(static_cast<const uchar*>(data->data), int(w), int(h), qsizetype(stride),
                 QImage::Format_RGB32);
      frame =
          raw.scaled(FittedSize(raw.size(), size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // bgr0 leaves the fourth byte undefined; RGB32 wants it opaque.
      for (int y = 0; y < frame.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) row[x] |= 0xff000000u;
      }
    }
    Api.mpv_free_node_contents(&node);
    return frame;
  }

  const TMpvApi& Api;
  mpv_handle* Handle = nullptr;
};

TThumbnail MediaThumbnail(const std::string& path, QSize size, bool wantPicture,
                          const TCancelled& cancelled) {
  // The engine would wait on a pipe for a writer that may never come.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return Failed(size, QStringLiteral("Cannot open it: %1").arg(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return Failed(size, QStringLiteral("Not a file"));
  try {
    TMediaProbe probe;
    return probe.Run(path, size, wantPicture, cancelled);
  } catch (const std::exception& e) {
    return Failed(size, QString::fromStdString(e.what()));
  }
}

// --- one request -------------------------------------------------------------------

bool IsAddress(const QString& pathOrUrl) {
  return pathOrUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         pathOrUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

TThumbnail MakeThumbnail(const QString& pathOrUrl, int kind, QSize size,
                         const TCancelled& cancelled) {
  if (IsAddress(pathOrUrl)) {
    // Shown as the place it comes from: the list never downloads.
    const QUrl url(pathOrUrl);
    return {IconThumbnail(size, icAddress, url.host().isEmpty() ? pathOrUrl : url.host()), -1, {}};
  }
  const std::string path = QFile::encodeName(pathOrUrl).toStdString();
  const std::string ext =
      QFile::encodeName(QLatin1Char('.') + QFileInfo(pathOrUrl).suffix()).toStdString();
  if (kind == 0) {
    const std::optional<uint8_t> guessed = GuessKind(ext);
    if (!guessed)
      return Failed(size,
                    QStringLiteral("The extension tells no picture, video, Flash movie or music"));
    kind = *guessed;
  }
  switch (kind) {
    case ikImage:
      return PictureThumbnail(path, size);
    case ikFlash:
      return FlashThumbnail(path, size);
    case ikWindowsMedia:
    case ikRealMedia:
      return MediaThumbnail(path, size, !IsMusicExtension(ext), cancelled);
    default:
      return Failed(size, QStringLiteral("Unknown kind %1").arg(kind));
  }
}

}  // namespace

// --- the queue and its workers -----------------------------------------------------

struct TThumbnailJob {
  QString Key;
  QString Path;
  int Kind;
};

struct TThumbnailQueue {
  std::mutex Lock;
  std::list<TThumbnailJob> Jobs;  // the newest first
  QHash<QString, std::list<TThumbnailJob>::iterator> Waiting;
  int Workers = 0;  // running
  // Raised by CancelAll: work begun before it is thrown away.
  std::atomic<int> Generation{0};
};

TThumbnailer::TThumbnailer(QSize size, QObject* parent)
    : QObject(parent),
      Size(size.expandedTo(QSize(1, 1))),
      Queue(std::make_shared<TThumbnailQueue>()) {
  // The media engine refuses to start under a locale whose decimal mark is not
  // a point; only this thread may switch it.
  std::setlocale(LC_NUMERIC, "C");
  Pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TThumbnailer::~TThumbnailer() {
  CancelAll();
  Pool.waitForDone();
}

void TThumbnailer::Request(const QString& key, const QString& pathOrUrl, int kind) {
  {
    const std::lock_guard lock(Queue->Lock);
    if (auto it = Queue->Waiting.find(key); it != Queue->Waiting.end()) {
      Queue->Jobs.erase(*it);
      Queue->Waiting.erase(it);
    }
    Queue->Jobs.push_front({key, pathOrUrl, kind});
    Queue->Waiting.insert(key, Queue->Jobs.begin());
  }
  // The workers start once the caller is back in the event loop: a whole
  // folder asked in one go is then served from the rows asked last, not from
  // the few that the first requests would have handed to idle workers.
  if (!StartPending) {
    StartPending = true;
    QMetaObject::invokeMethod(this, &TThumbnailer::StartWorkers, Qt::QueuedConnection);
  }
}

void TThumbnailer::CancelAll() {
  const std::lock_guard lock(Queue->Lock);
  ++Queue->Generation;
  Queue->Jobs.clear();
  Queue->Waiting.clear();
}

void TThumbnailer::StartWorkers() {
  StartPending = false;
  const std::lock_guard lock(Queue->Lock);
  while (Queue->Workers < Pool.maxThreadCount() && size_t(Queue->Workers) < Queue->Jobs.size()) {
    ++Queue->Workers;
    Pool.start([queue = Queue, size = Size, owner = this] {
      // The window's thread goes first when both want the core: a thumbnail
      // a little later is better than a window that stutters.
      static thread_local const bool niced = ::setpriority(PRIO_PROCESS, ::gettid(), 5) == 0;
      (void)niced;
      for (;;) {
        TThumbnailJob job;
        int generation;
        {
          const std::lock_guard lock(queue->Lock);
          if (queue->Jobs.empty()) {
            --queue->Workers;
            return;
          }
          job = std::move(queue->Jobs.front());
          queue->Jobs.pop_front();
          queue->Waiting.remove(job.Key);
          generation = queue->Generation;
        }
        TThumbnail made = MakeThumbnail(job.Path, job.Kind, size,
                                        [&] { return queue->Generation != generation; });
        // The owner outlives its workers: its destructor waits for them.
        QMetaObject::invokeMethod(
            owner,
            [owner, queue, generation, key = std::move(job.Key), made = std::move(made)] {
              if (queue->Generation == generation)
                emit owner->Ready(key, made.Image, made.Seconds, made.Problem);
            },
            Qt::QueuedConnection);
      }
    });
  }
}
