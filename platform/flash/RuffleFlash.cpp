#include "RuffleFlash.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QWidget>

#include "SwfMovie.h"

// QT_LOGGING_RULES="saver.flash.debug=true" shows why a movie did not play.
Q_LOGGING_CATEGORY(FlashLog, "saver.flash", QtInfoMsg)

namespace {

const QByteArray SchemeName = "saverflash";
const QString HostPage = "saverflash://engine/player.html";
constexpr int PollMs = 100;
// A movie named by URL that has not arrived by then is given up.
constexpr int DownloadTimeoutMs = 30000;

QString JsString(const QString& s) {
  return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact))
      .mid(1)
      .chopped(1);
}

// A movie by web address is fetched by the control itself, never by the page.
bool ByWebAddress(const QString& source) {
  const QString scheme = QUrl(source).scheme();
  return scheme == "http" || scheme == "https";
}

// A movie file's bytes; false for no file, or one too big to be a movie.
bool ReadMovieFile(const QString& path, QByteArray& bytes) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > SwfMaxLength)
    return false;
  bytes = file.readAll();
  return true;
}

QByteArray ContentType(const QString& name) {
  if (name.endsWith(".html")) return "text/html";
  if (name.endsWith(".js")) return "text/javascript";
  if (name.endsWith(".wasm")) return "application/wasm";
  if (name.endsWith(".swf")) return "application/x-shockwave-flash";
  return "application/octet-stream";
}

}  // namespace

// Serves the host page (built into the module), the engine's files (by bare
// name from the files folder, nothing below or above it) and the movies the
// control has been given, from memory.
class TFlashScheme final : public QWebEngineUrlSchemeHandler {
 public:
  TFlashScheme(const QString& filesDir, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), FilesDir(filesDir) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    const QString path = url.path();
    QByteArray bytes;
    bool found = false;
    if (url.host() != "engine" || job->requestMethod() != "GET") {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    if (path == "/player.html" || path == "/player.js") {
      QFile file(":/saverflash" + path);
      found = file.open(QIODevice::ReadOnly);
      bytes = file.readAll();
    } else if (path.startsWith("/ruffle/")) {
      const QString name = path.mid(8);
      if (!name.isEmpty() && !name.contains('/') && !name.startsWith('.')) {
        QFile file(QDir(FilesDir).filePath(name));
        found = file.open(QIODevice::ReadOnly);
        bytes = file.readAll();
      }
    } else if (Movies.contains(path)) {
      bytes = Movies.value(path);
      found = true;
    }
    if (!found) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(ContentType(path), buffer);
  }

  // Only the movie of the moment and the one loaded ahead (each with its
  // level) are served.
  QMap<QString, QByteArray> Movies;

  // Drops the movie at base (keep false) or every other one (keep true).
  void Drop(const QString& base, bool keep) {
    for (auto it = Movies.begin(); it != Movies.end();) {
      const bool of = it.key() == base + ".swf" || it.key().startsWith(base + "/");
      it = of == keep ? std::next(it) : Movies.erase(it);
    }
  }

 private:
  QString FilesDir;
};

// Every request of the page that is not for the module's own scheme is
// refused: a movie reaches no network and no local file.
class TFlashRequestGuard final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (info.requestUrl().scheme().toLatin1() != SchemeName) info.block(true);
  }
};

class TFlashPage final : public QWebEnginePage {
 public:
  TFlashPage(QWebEngineProfile* profile, TRuffleFlash& owner, QObject* parent)
      : QWebEnginePage(profile, parent), Owner(owner) {}

 protected:
  // The host page is the only page this view ever shows.
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return isMainFrame && url.adjusted(QUrl::RemoveQuery) == QUrl(HostPage);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                const QString&) override {
    Owner.ConsoleMessage(level == ErrorMessageLevel || message.contains("ERROR"), message);
  }

 private:
  TRuffleFlash& Owner;
};

// Calls back when a widget gets a new child.
class TChildWatch final : public QObject {
 public:
  explicit TChildWatch(std::function<void()> added) : Added(std::move(added)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) QTimer::singleShot(0, this, Added);
    return false;
  }

 private:
  std::function<void()> Added;
};

namespace {
void RegisterScheme() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  QWebEngineUrlScheme scheme(SchemeName);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}
}  // namespace

TRuffleFlash::TRuffleFlash(QWidget* parent, const QString& filesDir, const QString& renderer)
    : Renderer(renderer) {
  RegisterScheme();
  View = new QWebEngineView(parent);
  View->setVisible(false);
  View->lower();
  // The web engine makes its drawing widget when it needs one: it must take
  // the mouse setting too.
  ChildWatch = std::make_unique<TChildWatch>([this] { ApplyMouse(); });
  View->installEventFilter(ChildWatch.get());
  View->setContextMenuPolicy(Qt::NoContextMenu);
  // No profile on disk: nothing of a movie outlives the show.
  Profile = new QWebEngineProfile(View);
  Profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  Profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  Scheme = new TFlashScheme(filesDir, Profile);
  Guard = new TFlashRequestGuard(Profile);
  Profile->installUrlSchemeHandler(SchemeName, Scheme);
  Profile->setUrlRequestInterceptor(Guard);
  // Every page of this profile starts with these.
  QWebEngineSettings* settings = Profile->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  // A movie's sound starts with the movie, as in a screen saver it must.
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  Network = new QNetworkAccessManager(View);

  PollTimer.setInterval(PollMs);
  QObject::connect(&PollTimer, &QTimer::timeout, [this] { Poll(); });
  NewPage();
  // Starting the engine here, with the show window, spares the first movie
  // the wait.
  LoadPage();
}

void TRuffleFlash::NewPage() {
  const QPointer<QWebEnginePage> old = Page;
  Page = new TFlashPage(Profile, *this, View);
  Page->setBackgroundColor(QColor(Background));
  QObject::connect(Page, &QWebEnginePage::loadFinished, [this](bool ok) { PageLoaded(ok); });
  View->setPage(Page);
  // The view keeps a page it is given off; only once the old page is gone
  // does the web engine end its process, and with it what the engine kept.
  delete old.data();
}

void TRuffleFlash::LoadPage() {
  if (MoviesOnPage > 0) {
    qCDebug(FlashLog, "the engine's page afresh after %d movies", MoviesOnPage);
    // A new page, not the old one reloaded: a reload keeps the process.
    NewPage();
  }
  PageReady = false;
  PageFailed = false;
  MoviesOnPage = 0;
  AheadSource.clear();
  Page->load(QUrl(HostPage + "?renderer=" + Renderer));
}

TRuffleFlash::~TRuffleFlash() {
  PollTimer.stop();
  if (View) {
    View->removeEventFilter(ChildWatch.get());
    // The page goes before its profile.
    delete Page;
    delete View.data();
  }
}

void TRuffleFlash::SetBounds(const QRect& bounds) {
  if (View) View->setGeometry(bounds);
}

void TRuffleFlash::SetVisible(bool visible) {
  if (!View) return;
  View->setVisible(visible);
  if (visible) return;
  PollTimer.stop();
  Run("saverPutAway()");
  if (MoviesOnPage >= FlashMoviesPerPage) LoadPage();
  PrepareWhenFree();
}

bool TRuffleFlash::Visible() const { return View && View->isVisible(); }

void TRuffleFlash::SetCursor(int cursor) {
  Cursor = cursor;
  if (!View) return;
  ApplyMouse();
  // The show window hides the pointer, and the view would inherit that.
  View->setCursor(cursor == -1 ? Qt::BlankCursor : Qt::ArrowCursor);
  Run(QString("saverSetPointer(%1)").arg(cursor));
}

void TRuffleFlash::ApplyMouse() {
  if (!View) return;
  // Without a pointer the movie gets no mouse either: moves and clicks go to
  // the show window, which ends the show on them.
  View->setAttribute(Qt::WA_TransparentForMouseEvents, Cursor == -1);
  for (QWidget* child : View->findChildren<QWidget*>())
    child->setAttribute(Qt::WA_TransparentForMouseEvents, Cursor == -1);
}

void TRuffleFlash::SetFocus() {
  if (View) View->setFocus(Qt::OtherFocusReason);
}

void TRuffleFlash::SetMenu(bool) {
  // The engine's own menu is off in the page's configuration, for good.
}

void TRuffleFlash::SetBackgroundColor(int32_t color) {
  const uint32_t c = uint32_t(color);
  Background = QString::asprintf("#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  if (Page) Page->setBackgroundColor(QColor(Background));
  Run(QString("saverSetBackground(%1)").arg(JsString(Background)));
}

void TRuffleFlash::SetMovie(const std::string& pathOrUrl) {
  const QString source = QString::fromStdString(pathOrUrl);
  ++Token;
  Frame = 0;
  Ready = false;
  Failed = false;
  PollTimer.start();
  if (AheadWanted == source) AheadWanted.clear();
  if (!AheadSource.isEmpty() && AheadSource == source) {
    // Loaded ahead on this page: the page only has to show it.
    Scheme->Drop(AheadBase, true);
    AheadSource.clear();
    Run(QString("saverLoad(%1, %2)").arg(Token).arg(AheadArguments));
    return;
  }
  AheadSource.clear();
  // Movies that follow each other with the view never hidden.
  if (MoviesOnPage >= FlashMoviesPerPage) LoadPage();
  Scheme->Movies.clear();
  if (ByWebAddress(source)) {
    // Fetched here, not by the page: the page reaches no network at all.
    QNetworkRequest request{QUrl(source)};
    request.setTransferTimeout(DownloadTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = Network->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, [reply](qint64 received, qint64) {
      if (received > qint64(SwfMaxLength)) reply->abort();
    });
    const int token = Token;
    QObject::connect(reply, &QNetworkReply::finished, [this, reply, token] {
      reply->deleteLater();
      if (token != Token) return;
      if (reply->error() != QNetworkReply::NoError)
        Fail("cannot download the movie: " + reply->errorString());
      else
        StartMovie(reply->readAll());
    });
    return;
  }
  QByteArray bytes;
  if (!ReadMovieFile(source, bytes)) {
    Fail("cannot read the movie " + source);
    return;
  }
  StartMovie(bytes);
}

// Serves the movie under a name of its own; the arguments saverLoad and
// saverLoadAhead take after the token. Raises ESwfError for what is no movie.
QString TRuffleFlash::Stage(const QByteArray& bytes, QString& base) {
  base = QString("/movie/%1").arg(++Staged);
  const QString levelUrl = "saverflash://engine" + base + "/level1.swf";
  const TPreparedMovie movie = PrepareMovie(
      std::string_view(bytes.constData(), size_t(bytes.size())), levelUrl.toStdString());
  Scheme->Movies.insert(base + ".swf", QByteArray::fromStdString(movie.Bytes));
  if (!movie.Level1.empty())
    Scheme->Movies.insert(base + "/level1.swf", QByteArray::fromStdString(movie.Level1));
  return QString("%1, %2, %3, %4")
      .arg(JsString("saverflash://engine" + base + ".swf"))
      .arg(movie.FrameAccess ? "true" : "false")
      .arg(movie.Info.FrameRate)
      .arg(movie.Info.FrameCount);
}

void TRuffleFlash::StartMovie(const QByteArray& bytes) {
  QString base, arguments;
  try {
    arguments = Stage(bytes, base);
  } catch (const ESwfError& e) {
    Fail(QString::fromUtf8(e.what()));
    return;
  }
  const QString script = QString("saverLoad(%1, %2)").arg(Token).arg(arguments);
  if (PageFailed)
    Fail("the engine's page did not load");
  else if (PageReady)
    Run(script);
  else
    PendingScript = script;
  ++MoviesOnPage;
}

void TRuffleFlash::LoadMovieAhead(const std::string& pathOrUrl) {
  const QString source = QString::fromStdString(pathOrUrl);
  // A movie by address is fetched when its turn comes: it may change.
  if (source.isEmpty() || ByWebAddress(source)) return;
  AheadWanted = source;
  PrepareWhenFree();
}

// Loading a movie ahead costs the engine a second player: not while the
// movie of the moment is still starting (it would start later for it), and
// not when the page is to be replaced before the next movie anyway.
void TRuffleFlash::PrepareWhenFree() {
  // The movie of the moment is polled from when it is given until it is
  // hidden or has failed; it has started once it is ready.
  const bool starting = PollTimer.isActive() && !Ready;
  if (AheadWanted.isEmpty() || !PageReady || PageFailed || starting ||
      MoviesOnPage >= FlashMoviesPerPage)
    return;
  const QString source = AheadWanted;
  AheadWanted.clear();
  QByteArray bytes;
  if (!ReadMovieFile(source, bytes)) return;
  // Only the movie of the moment stays served beside it.
  if (!AheadSource.isEmpty()) Scheme->Drop(AheadBase, false);
  AheadSource.clear();
  try {
    AheadArguments = Stage(bytes, AheadBase);
  } catch (const ESwfError&) {
    return;  // reported when the show gets to it
  }
  AheadSource = source;
  ++MoviesOnPage;
  Run(QString("saverLoadAhead(%1)").arg(AheadArguments));
}

void TRuffleFlash::Fail(const QString& why) {
  if (Failed) return;
  Failed = true;
  PollTimer.stop();
  qCDebug(FlashLog, "%s", qUtf8Printable(why));
  // Reported from the event loop, like every event of the control.
  if (!View) return;
  const int token = Token;
  QTimer::singleShot(0, View.data(), [this, token] {
    if (token == Token && OnLoadFailed) OnLoadFailed();
  });
}

void TRuffleFlash::Play() { Run("saverPlay()"); }

void TRuffleFlash::Stop() { Run("saverStop()"); }

void TRuffleFlash::GotoFrame(int32_t frame) {
  // The only frame the show asks for is the first.
  if (frame != 0) return;
  Frame = 0;
  Run("saverRewind()");
}

int32_t TRuffleFlash::CurrentFrame() { return Frame; }

void TRuffleFlash::ConsoleMessage(bool error, const QString& message) {
  // The engine's errors say little about whether a movie plays (it also
  // reports each renderer it could not use): a movie fails by its load, and
  // a movie that loads but shows nothing ends by its frame number.
  if (error) qCDebug(FlashLog, "console: %s", qUtf8Printable(message));
}

void TRuffleFlash::Run(const QString& script) {
  if (Page && PageReady) Page->runJavaScript(script);
}

void TRuffleFlash::PageLoaded(bool ok) {
  if (!ok) {
    PageFailed = true;
    if (!PendingScript.isEmpty()) Fail("the engine's page did not load");
    PendingScript.clear();
    return;
  }
  PageReady = true;
  if (FlashLog().isDebugEnabled())
    Page->runJavaScript("saverRenderer()", [](const QVariant& renderer) {
      qCDebug(FlashLog, "movies are drawn by %s", qUtf8Printable(renderer.toString()));
    });
  Run(QString("saverSetBackground(%1)").arg(JsString(Background)));
  Run(QString("saverSetPointer(%1)").arg(Cursor));
  const bool waiting = !PendingScript.isEmpty();
  if (waiting) Run(PendingScript);
  PendingScript.clear();
  PrepareWhenFree();
  // A movie, waiting or loaded ahead, compiles the engine as well as the
  // warm-up would.
  if (!waiting && AheadSource.isEmpty()) Run("saverWarmUp()");
}

void TRuffleFlash::Poll() {
  if (!Page || !PageReady) return;
  Page->runJavaScript("saverStatus()", [this](const QVariant& status) { PollAnswered(status); });
}

void TRuffleFlash::PollAnswered(const QVariant& answer) {
  const QVariantMap status = answer.toMap();
  if (status.value("token").toInt() != Token || Failed) return;
  if (!status.value("failed").toString().isEmpty()) {
    Fail(status.value("failed").toString());
    return;
  }
  Frame = status.value("frame").toInt();
  if (status.value("ready").toBool() && !Ready) {
    Ready = true;
    if (status.value("fromAhead").toBool()) qCDebug(FlashLog, "the movie was loaded ahead");
    if (OnReadyStateChange) OnReadyStateChange(frComplete);
    PrepareWhenFree();
  }
}
