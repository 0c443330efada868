#pragma once
// The show as it stands, unsaved, played by the real player: hosted in a
// window of the pane, or full screen. A quick preview saver names the
// project's files where they lie instead of copying them in, so that a show
// of gigabytes starts at once (see PreviewManifest).

#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

class QLabel;
class QThread;

class TPreviewPane : public QWidget {
  Q_OBJECT
 public:
  explicit TPreviewPane(QWidget* parent = nullptr);
  ~TPreviewPane() override;

  // Plays the show from its beginning in the pane (again, if it runs).
  void Play(const nlohmann::json& manifest, const QString& baseDir);
  // Ends the run in the pane; a full-screen run ends on input, as the saver does.
  void Stop();
  // Plays the show full screen until a key, a click or a pointer move.
  void PlayFullScreen(const nlohmann::json& manifest, const QString& baseDir);

  // The player the preview savers are made of; by default the one beside
  // this program.
  void SetPlayerPath(const QString& path) { PlayerPath = path; }
  // The hosted player's process, 0 when none runs; the window it draws in.
  qint64 PlayerProcessId() const;
  WId HostWindowId() const;

 signals:
  // A preview could not be made or the player gave up: what to tell the user.
  void Problem(const QString& message);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void Prepare(const nlohmann::json& manifest, const QString& baseDir, bool fullScreen);
  void Launch(const QString& saverPath, bool fullScreen);
  void Say(const QString& message);
  void StopProcess(QProcess*& process);

  QWidget* Screen;  // the native window the hosted player draws in
  QLabel* Note;
  QTemporaryDir Work;  // the preview savers, converted pictures, the player's state
  QString PlayerPath;
  QProcess* Hosted = nullptr;
  QProcess* FullScreen = nullptr;
  std::vector<QPointer<QThread>> Preparing;  // the last one current, the others cancelled
  std::shared_ptr<std::atomic<bool>> Cancelled;
  quint64 Generation = 0;
};
