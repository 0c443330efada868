#pragma once
// The Flash control of this platform: a Flash emulator compiled to
// WebAssembly, running in a web view that is a child of the show window.
// The view sees nothing but the module's own scheme: the host page, the
// engine's files and the movie of the moment.

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <string>

#include "MediaControls.h"

class QWebEngineView;
class QWebEngineProfile;
class QNetworkAccessManager;
class TFlashPage;
class TFlashScheme;
class TFlashRequestGuard;
class TChildWatch;

// The engine keeps some memory of every movie it has played until its page's
// process ends: after this many movies a new page takes over (once hidden, or
// else before the next movie), so a show that runs for days does not grow.
// Not after each one: a fresh page compiles the engine again, and a movie
// that follows another at once waits for that.
constexpr int FlashMoviesPerPage = 8;

class TRuffleFlash final : public TShockwaveFlash {
 public:
  // filesDir: the engine's files (ruffle.js and what it loads); renderer:
  // what the page draws with, "webgl" or "canvas".
  TRuffleFlash(QWidget* parent, const QString& filesDir, const QString& renderer = "webgl");
  ~TRuffleFlash() override;

  void SetBounds(const QRect& bounds) override;
  void SetVisible(bool visible) override;
  bool Visible() const override;
  void SetCursor(int cursor) override;
  void SetFocus() override;
  void SetMenu(bool menu) override;
  void SetBackgroundColor(int32_t color) override;
  void SetMovie(const std::string& pathOrUrl) override;
  void LoadMovieAhead(const std::string& pathOrUrl) override;
  void Play() override;
  void Stop() override;
  void GotoFrame(int32_t frame) override;
  int32_t CurrentFrame() override;

  // For the page: a console line; errors of the engine end a loading movie.
  void ConsoleMessage(bool error, const QString& message);

 private:
  void Run(const QString& script);
  void ApplyMouse();
  void NewPage();
  void LoadPage();
  void PageLoaded(bool ok);
  void StartMovie(const QByteArray& bytes);
  QString Stage(const QByteArray& bytes, QString& base);
  void PrepareWhenFree();
  void Fail(const QString& why);
  void Poll();
  void PollAnswered(const QVariant& status);

  QPointer<QWebEngineView> View;
  QWebEngineProfile* Profile = nullptr;      // owned by View
  TFlashPage* Page = nullptr;                // owned by View
  TFlashScheme* Scheme = nullptr;            // owned by Profile
  TFlashRequestGuard* Guard = nullptr;       // owned by Profile
  QNetworkAccessManager* Network = nullptr;  // owned by View; for movies named by URL
  std::unique_ptr<TChildWatch> ChildWatch;
  QTimer PollTimer;
  bool PageReady = false;
  bool PageFailed = false;
  QString PendingScript;  // the latest load, waiting for the page
  // The movie the show will probably ask for next, loaded ahead by the page
  // once the movie of the moment runs: its file, and once it is on the page,
  // where it is served and how saverLoad names it.
  QString AheadWanted;
  QString AheadSource;
  QString AheadBase;
  QString AheadArguments;
  int MoviesOnPage = 0;   // given to the page since it was loaded, ahead or not
  int Token = 0;          // counts movies, so a late answer about an earlier one is dropped
  int Staged = 0;         // counts movies put on the page, naming their addresses
  int32_t Frame = 0;
  bool Ready = false;
  bool Failed = false;
  int Cursor = 0;
  QString Background = "#000000";
  QString Renderer;
};
