/*
 * Runs one saver build at a time on a worker thread and turns its progress and outcome into
 * signals on the thread of the TBuildJob object. Start hands the worker its own copy of the
 * options; the worker reports back through queued calls, the last of which is Done. Worker marks a
 * build as running from Start until Done, and the shared Cancelled flag carries a stop request the
 * other way.
 */
#include "BuildJob.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include "SaverMaker.h"

TBuildJob::TBuildJob(QObject* parent) : QObject(parent) {}

TBuildJob::~TBuildJob() {
  // The worker's code uses this object, so it must have ended before the members go.
  Cancel();
  if (Worker) Worker->wait();
}

void TBuildJob::Start(const nlohmann::json& manifest, const QString& baseDir,
                      const QString& outPath, const QString& playerPath) {
  // Worker stays set until Done has run, so a Start between the end of the build and Done is
  // ignored too.
  if (Worker) return;
  TCreateOptions options;
  options.Manifest = manifest;
  options.BaseFolder = baseDir.toStdString();
  options.OutPath = outPath.toStdString();
  options.PlayerPath = playerPath.isEmpty() ? DefaultPlayerPath() : playerPath.toStdString();
  // A fresh flag for each build keeps an earlier Cancel from stopping this one.
  Cancelled = std::make_shared<std::atomic<bool>>(false);
  Worker.reset(QThread::create([this, options = std::move(options),
                                cancelled = Cancelled]() mutable {
    // The window hears of each file and each thousandth, not of every megabyte.
    int lastPermille = -1;
    size_t lastFile = 0;
    options.Progress = [&](const TBuildProgress& p) {
      // One third done gives 333. With a Total of 0 the value is 0 before the first file and 1000
      // from then on.
      const int permille =
          p.Total > 0 ? int(std::min<int64_t>(p.Done * 1000 / p.Total, 1000)) : (p.File ? 1000 : 0);
      if (permille != lastPermille || p.File != lastFile) {
        lastPermille = permille, lastFile = p.File;
        QMetaObject::invokeMethod(
            this,
            [this, permille, file = QString::fromStdString(p.Path)] {
              if (Worker) emit Progress(permille, file);
            },
            Qt::QueuedConnection);
      }
      return !cancelled->load();
    };
    QStringList warnings;
    options.Warning = [&warnings](const std::string& warning) {
      warnings << QString::fromStdString(warning);
    };
    bool ok = false;
    QString message;
    try {
      CreatePackage(options);
      ok = true;
      if (const std::string warning = FlashEngineWarning(options.OutPath); !warning.empty())
        options.Warning(warning);
      const QString out = QString::fromStdString(options.OutPath);
      message = tr("Built %1 (%2).").arg(out, QLocale().formattedDataSize(QFileInfo(out).size()));
      if (warnings.size() == 1)
        message += " " + tr("1 warning:") + "\n" + warnings[0];
      else if (!warnings.isEmpty())
        message += " " + tr("%1 warnings:").arg(warnings.size()) + "\n" + warnings.join('\n');
    } catch (const ESaverPackCancelled&) {
      message = tr("The build was cancelled; nothing was written.");
    } catch (const std::exception& e) {
      message = QString::fromStdString(e.what());
    }
    QMetaObject::invokeMethod(
        this, [this, ok, message] { Done(ok, message); }, Qt::QueuedConnection);
  }));
  Worker->start();
}

void TBuildJob::Cancel() {
  if (Cancelled) Cancelled->store(true);
}

void TBuildJob::Done(bool ok, const QString& message) {
  // The call to Done is posted from inside the thread's function, which may still be returning; a
  // QThread must not be destroyed while it runs. Worker is cleared before the signal so that a
  // slot may start the next build.
  Worker->wait();
  Worker.reset();
  emit Finished(ok, message);
}

namespace {

// The text as one word of a shell command line.
QString ShellWord(const QString& text) {
  static const QString plain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-@%,:=";
  bool quoted = text.isEmpty();
  for (const QChar c : text) quoted = quoted || !plain.contains(c);
  if (!quoted) return text;
  QString word = text;
  // A single quote closes the quoting, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'. Empty text becomes '' and so remains a word.
  return "'" + word.replace("'", "'\\''") + "'";
}

}  // namespace

QString InstallBuiltSaver(const QString& saverPath) {
  const std::string path = saverPath.toStdString();
  QString report = QString::fromStdString(InstallSaver(path, ""));
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return report;
  // An idle daemon starts it there; --idle leaves the desktop's own timeouts
  // (locking, screens off) to come after it.
  const QString command =
      ShellWord(QString::fromStdString(InstalledPath("", BareName(path)))) + " --idle";
  // The swayidle line takes the whole command as one shell word, so it is quoted a second time;
  // the hypridle setting takes it as it is.
  report += QObject::tr(
                "\nOn Wayland, start it from your idle daemon. With swayidle:\n"
                "  swayidle -w timeout 600 %1 timeout 900 'swaylock -f'\n"
                "With hypridle, in ~/.config/hypr/hypridle.conf:\n"
                "  listener {\n"
                "      timeout = 600\n"
                "      on-timeout = %2\n"
                "  }\n")
                .arg(ShellWord(command), command);
  return report;
}
