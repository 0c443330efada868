#include "PreviewPane.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

#include "SaverMaker.h"

TPreviewPane::TPreviewPane(QWidget* parent)
    : QWidget(parent), Screen(new QWidget(this)), Note(new QLabel(this)) {
  // A window of its own that the player's window becomes a child of; the
  // rest of the studio stays one window.
  Screen->setAttribute(Qt::WA_NativeWindow);
  Screen->setAttribute(Qt::WA_DontCreateNativeAncestors);
  Screen->setAutoFillBackground(true);
  QPalette black = Screen->palette();
  black.setColor(QPalette::Window, Qt::black);
  Screen->setPalette(black);
  Screen->setMinimumSize(160, 120);
  Note->setWordWrap(true);
  Note->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Screen, 1);
  layout->addWidget(Note);
}

TPreviewPane::~TPreviewPane() {
  Stop();
  StopProcess(FullScreen);
  // A preparation still running posts to this pane when it ends: not after
  // the pane is gone. Cancelled, each ends at its next look at the flag.
  for (const QPointer<QThread>& thread : Preparing)
    if (thread) thread->wait();
}

qint64 TPreviewPane::PlayerProcessId() const { return Hosted ? Hosted->processId() : 0; }

WId TPreviewPane::HostWindowId() const { return Screen->winId(); }

void TPreviewPane::Play(const nlohmann::json& manifest, const QString& baseDir) {
  Stop();
  // Hosting a window of another program is X11's; other sessions get the
  // full-screen run only.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    Say(
        tr("The preview in this pane needs an X11 session. Play full screen (F5) shows the "
           "show as the saver will."));
    return;
  }
  Prepare(manifest, baseDir, false);
}

void TPreviewPane::PlayFullScreen(const nlohmann::json& manifest, const QString& baseDir) {
  Stop();
  StopProcess(FullScreen);
  Prepare(manifest, baseDir, true);
}

void TPreviewPane::Stop() {
  ++Generation;
  if (Cancelled) Cancelled->store(true);
  StopProcess(Hosted);
  Say({});
}

void TPreviewPane::hideEvent(QHideEvent* event) {
  Stop();
  QWidget::hideEvent(event);
}

void TPreviewPane::Prepare(const nlohmann::json& manifest, const QString& baseDir,
                           bool fullScreen) {
  if (!Work.isValid() || !QDir(Work.path()).mkpath("pictures")) {
    Say(tr("No room for a preview: %1").arg(Work.errorString()));
    return;
  }
  const quint64 generation = ++Generation;
  Cancelled = std::make_shared<std::atomic<bool>>(false);
  const std::string base = baseDir.toStdString(), cache = Work.filePath("pictures").toStdString();
  // A saver of its own for each preparation: one cancelled too late to stop
  // its last rename cannot put an older show under a newer run.
  const QString saver = Work.filePath(QString("preview-%1").arg(generation));
  const std::string player = PlayerPath.isEmpty() ? DefaultPlayerPath() : PlayerPath.toStdString();
  Say(tr("Preparing the preview…"));
  QThread* thread = QThread::create([=, this, cancelled = Cancelled] {
    const auto stop = [cancelled] { return cancelled->load(); };
    // Pictures the player cannot take from disk are made first: a show of
    // many phone photos says how far that is.
    QElapsedTimer told;
    told.start();
    const auto going = [&](size_t done, size_t all) {
      if (told.elapsed() >= 250) {
        told.restart();
        QMetaObject::invokeMethod(
            this,
            [this, generation, done, all] {
              if (generation == Generation)
                Say(tr("Preparing the preview: %1 of %2 items").arg(done).arg(all));
            },
            Qt::QueuedConnection);
      }
      return !stop();
    };
    QString problem;
    try {
      TCreateOptions options;
      options.Manifest = PreviewManifest(manifest, base, cache, going);
      options.BaseFolder = base;
      options.OutPath = saver.toStdString();
      options.PlayerPath = player;
      options.Progress = [stop](const TBuildProgress&) { return !stop(); };
      CreatePackage(options);
    } catch (const ESaverPackCancelled&) {
      return;
    } catch (const std::exception& e) {
      problem = QString::fromStdString(e.what());
    }
    QMetaObject::invokeMethod(
        this,
        [this, generation, problem, saver, fullScreen] {
          if (generation != Generation) {
            QFile::remove(saver);
            return;
          }
          if (!problem.isEmpty()) {
            Say(problem);
            emit Problem(problem);
            return;
          }
          Launch(saver, fullScreen);
        },
        Qt::QueuedConnection);
  });
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  std::erase_if(Preparing, [](const QPointer<QThread>& t) { return t.isNull(); });
  Preparing.push_back(thread);
  thread->start();
}

void TPreviewPane::Launch(const QString& saverPath, bool fullScreen) {
  auto* process = new QProcess(this);
  // Every run starts at the show's beginning, and the user's own record of
  // where hosted runs stopped stays untouched.
  const QString state = Work.filePath(fullScreen ? "state-full-screen" : "state");
  QDir(state).removeRecursively();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_STATE_HOME", state);
  environment.remove("XSCREENSAVER_WINDOW");
  process->setProcessEnvironment(environment);
  const QString log = Work.filePath(fullScreen ? "player-full-screen.log" : "player.log");
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->setStandardOutputFile(log);
  connect(process, &QProcess::finished, this,
          [this, process, log](int code, QProcess::ExitStatus status) {
            (process == Hosted ? Hosted : FullScreen) = nullptr;
            QFile::remove(process->program());
            process->deleteLater();
            if (status == QProcess::NormalExit && code == 0) return;
            QFile file(log);
            file.open(QIODevice::ReadOnly);
            const QString said = QString::fromUtf8(file.readAll()).trimmed().right(400);
            const QString problem = tr("The player stopped (status %1). %2").arg(code).arg(said);
            Say(problem);
            emit Problem(problem);
          });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    (process == Hosted ? Hosted : FullScreen) = nullptr;
    QFile::remove(process->program());
    process->deleteLater();
    const QString problem = tr("The player could not start: %1").arg(process->errorString());
    Say(problem);
    emit Problem(problem);
  });
  (fullScreen ? FullScreen : Hosted) = process;
  Say({});
  process->start(saverPath, fullScreen
                                ? QStringList{"--show"}
                                : QStringList{"--window-id", QString::number(Screen->winId())});
}

void TPreviewPane::StopProcess(QProcess*& process) {
  if (!process) return;
  QProcess* ending = process;
  process = nullptr;
  disconnect(ending, nullptr, this, nullptr);
  // A hosted run ends on SIGTERM, as its hosts end it.
  ending->terminate();
  if (!ending->waitForFinished(3000)) {
    ending->kill();
    ending->waitForFinished(1000);
  }
  QFile::remove(ending->program());
  delete ending;
}

void TPreviewPane::Say(const QString& message) {
  Note->setText(message);
  Note->setVisible(!message.isEmpty());
}
