#pragma once
// The small pictures and lengths of the studio's lists, made on worker
// threads so that a folder of a thousand photos lists at once and fills in
// while the window goes on answering. Pictures come through the player's own
// decoders (upright, a JPEG shrunk while it is decoded), videos as a frame a
// little way in through the player's media engine, music as its length alone,
// Flash movies and pictures by address as icons: the studio never starts a
// web engine or a download to show a list.

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <memory>

struct TThumbnailQueue;

class TThumbnailer : public QObject {
  Q_OBJECT
 public:
  // Thumbnails fit size, their aspect kept.
  explicit TThumbnailer(QSize size, QObject* parent = nullptr);
  ~TThumbnailer() override;

  // kind: 1 picture, 2 Flash, 3 video or music, 4 RealMedia, 0 by extension.
  // The latest request is served first (the rows the user has just scrolled
  // to); a key asked again before its turn is made once, from its latest
  // request. Ready follows for each key, from the event loop.
  void Request(const QString& key, const QString& pathOrUrl, int kind);
  // Forgets every request; no Ready comes for any of them any more.
  void CancelAll();

 signals:
  // seconds < 0: no length (pictures, Flash movies, addresses, failures).
  // problem: why the item cannot be shown; the thumbnail is then an icon.
  void Ready(const QString& key, const QImage& thumbnail, double seconds, const QString& problem);

 private:
  void StartWorkers();

  QSize Size;
  std::shared_ptr<TThumbnailQueue> Queue;
  bool StartPending = false;
  QThreadPool Pool;
};
