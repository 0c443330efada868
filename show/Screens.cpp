// Where the show window stands: full screen on the primary screen with every
// other screen covered black (screens that come and go are followed), or,
// in a hosted run, inside the window another program gives it.

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include "UnitMain.h"
#include "X11HostWindow.h"

namespace {

// Without a window manager a full-screen request alone keeps the default
// size: the geometry must be the screen's first.
void ShowFullScreenOn(QWidget* window, QScreen* screen) {
  window->winId();  // the native window, so that it can be given its screen
  if (window->windowHandle()->screen() != screen) window->windowHandle()->setScreen(screen);
  window->setGeometry(screen->geometry());
  window->setWindowState(window->windowState() | Qt::WindowFullScreen);
  window->show();
}

}  // namespace

void TFormMain::ShowOnScreen() {
  if (IsClosed) return;
  // Screens change in steps (one removed, the primary moved): lay out once
  // the list has settled.
  const auto later = [this] {
    QTimer::singleShot(0, this, [this] {
      if (!IsClosed) LayoutScreens();
    });
  };
  const auto follow = [this, later](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, later);
  };
  for (QScreen* screen : QGuiApplication::screens()) follow(screen);
  connect(qApp, &QGuiApplication::screenAdded, this, [follow, later](QScreen* screen) {
    follow(screen);
    later();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, later);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, later);
  LayoutScreens();
}

void TFormMain::LayoutScreens() {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return;
  ShowFullScreenOn(this, primary);
  RemoveCovers();
  for (QScreen* screen : QGuiApplication::screens()) {
    // A screen that mirrors the primary one shows the show already.
    if (screen == primary || primary->geometry().contains(screen->geometry())) continue;
    // A window of its own owned by the show: the input watch sees its input
    // like the show's, and it goes with the show.
    auto* cover =
        new QWidget(this, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover->setWindowTitle("FormMain cover");
    QPalette black = cover->palette();
    black.setColor(QPalette::Window, Qt::black);
    cover->setPalette(black);
    cover->setAutoFillBackground(true);
    cover->setCursor(Qt::BlankCursor);
    // The keyboard stays with the show.
    cover->setAttribute(Qt::WA_ShowWithoutActivating);
    ShowFullScreenOn(cover, screen);
    Covers.push_back(cover);
  }
  raise();
  activateWindow();
}

void TFormMain::RemoveCovers() {
  for (QWidget* cover : Covers) {
    cover->hide();
    cover->deleteLater();
  }
  Covers.clear();
}

void TFormMain::ShowInHost(TX11HostWindow& host) {
  if (IsClosed) return;
  winId();
  HostParent = QWindow::fromWinId(WId(host.Id()));
  windowHandle()->setParent(HostParent);
  setGeometry(0, 0, host.Width(), host.Height());
  auto* watch = new QSocketNotifier(host.Fd(), QSocketNotifier::Read, this);
  connect(watch, &QSocketNotifier::activated, this, [this, &host, watch] {
    if (host.ReadEvents()) {
      if (size() != QSize(host.Width(), host.Height())) resize(host.Width(), host.Height());
      return;
    }
    // The host's window went, and ours with it: the show is over. A window
    // inside another is no last window whose close ends the program.
    watch->setEnabled(false);
    close();
    QCoreApplication::quit();
  });
  show();
}
