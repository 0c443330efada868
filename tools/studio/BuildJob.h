#pragma once
// Building a saver from the project without stopping the window: the maker
// writes on a worker thread, and the window hears how far it is and how it
// ended on its own thread. Installing the result as saverpack install does.

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

class TBuildJob : public QObject {
  Q_OBJECT
 public:
  explicit TBuildJob(QObject* parent = nullptr);
  // Cancels a build still running and waits for it to end (it leaves no file).
  ~TBuildJob() override;

  // Builds outPath from the manifest, relative paths under baseDir. An empty
  // playerPath is the saver beside this program. Ignored while a build runs.
  void Start(const nlohmann::json& manifest, const QString& baseDir, const QString& outPath,
             const QString& playerPath = {});
  // Stops the build as soon as it can; Finished(false, ...) follows.
  void Cancel();
  bool Running() const { return Worker != nullptr; }

 signals:
  void Progress(int permille, const QString& file);
  // On success the message's first line says what was built; the maker's
  // warnings, when it had any, follow one a line.
  void Finished(bool ok, const QString& message);

 private:
  void Done(bool ok, const QString& message);
  std::unique_ptr<QThread> Worker;
  std::shared_ptr<std::atomic<bool>> Cancelled;
};

// Installs the saver for the user's xscreensaver, as saverpack install does
// (into ~/.local/bin); on a Wayland session adds how to start it from an
// idle daemon. Returns what to tell the user; raises ESaverPackError.
QString InstallBuiltSaver(const QString& saverPath);
