#include "UnitMain.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <chrono>

#include "Caption.h"
#include "Placement.h"
#include "Random.h"
#include "ResumeState.h"
#include "UnitBackground.h"
#include "UnitGlobe.h"
#include "UnitScreenSaverFile.h"

namespace {
uint32_t MonotonicTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

TFormMain::TFormMain(TScreenSaverFile& package, const TStartupState& startup,
                     TShowServices services, QWidget* parent)
    // A hosted show lies inside its host's window, which decides the stacking.
    : QWidget(parent, services.Hosted
                          ? Qt::Window | Qt::FramelessWindowHint
                          : Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      PanelBack(new QWidget(this)),
      PicShow(new TPicShowView(this, ChooseFramePresenter(services.Hosted))),
      LabelCaption(new QLabel(this)),
      Sequencer(this, package, *this, LabelCaption),
      Music(this, package, startup),
      Package(package),
      Startup(startup),
      Services(std::move(services)) {
  setWindowTitle("FormMain");
  if (!Services.TickCount) Services.TickCount = MonotonicTicks;

  PanelBack->setVisible(false);
  PicShow->setVisible(false);
  LabelCaption->setAttribute(Qt::WA_TranslucentBackground);
  LabelCaption->setAutoFillBackground(false);
  LabelCaption->setTextFormat(Qt::PlainText);
  TimerCheck.SetInterval(500);

  FormCreate();
}

TFormMain::~TFormMain() {
  if (!IsClosed) FormClose();
  if (HostParent) {
    // Our native window is a child of the host's: it must go before the
    // host's stand-in, which would otherwise take it along.
    destroy();
    delete HostParent;
  }
}

void TFormMain::FormCreate() {
  // A kind whose control cannot be made has no player; the sequencer then
  // passes over its items.
  Sequencer.CreatePlayers(
      {*this, Package, Startup, Services, this, PicShow, PanelBack, TimerCheck});

  // The pointer goes to the bottom-right corner, out of the pictures' way.
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
  // A hosted show leaves the pointer to its host and takes the size of the
  // host's window when it is shown.
  if (!Services.Hosted) {
    SavedCursorPos = Services.Pointer->Pos();
    Services.Pointer->SetPos({area.right(), area.bottom()});
  }

  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  PanelBack->setPalette(black);
  PanelBack->setAutoFillBackground(true);
  LabelCaption->clear();
  Sequencer.TimerPlayer.SetEnabled(false);

  Randomize();

  // The host's pointer shows over its window, and input is the host's.
  if (!Services.Hosted) {
    setCursor(Qt::BlankCursor);
    PanelBack->setCursor(Qt::BlankCursor);
    PicShow->setCursor(Qt::BlankCursor);

    setGeometry(area);
    PicShow->setGeometry(0, 0, area.width(), area.height());

    qApp->installEventFilter(this);
    HookInstalled = true;
  }
  if (Halted) FormClose();
}

void TFormMain::showEvent(QShowEvent*) {
  if (Shown) return;
  Shown = true;
  FormShow();
}

void TFormMain::FormShow() {
  // The push to the corner comes back as a move on some desktops only: the
  // start is taken where it put the pointer, so the user's first move counts.
  if (!Services.Hosted) {
    const TPoint start = Services.Pointer->Pos();
    MouseStartX = start.X;
    MouseStartY = start.Y;
  }
  PaintBackground();
  Sequencer.Prepare();
  // Only the ground is on the way to the first frame; a window the server
  // never exposes starts the show all the same.
  QTimer::singleShot(FirstFrameWaitMs, this, [this] { StartShow(); });
}

void TFormMain::StartShow() {
  if (Started || IsClosed) return;
  Started = true;
  // The desktop's switches (a D-Bus call, an X connection of their own) and
  // the caption's fonts come after the first frame: none of them shows in it.
  HoldScreenSaver();
  PlaceCaption();
  Sequencer.Start();
  Music.CreateMusicPlayer(Services, this);
  if (Services.Resume) ResumeShow();
}

// The point lives in the sequencer and the music; the window only carries it
// between them and the saved state.
void TFormMain::ResumeShow() {
  if (const std::optional<TResumePoint> point = Services.Resume->Load()) {
    Sequencer.ResumeFrom(point->Item, point->TransitionCounter);
    Music.ResumeAt({point->MusicPiece, point->MusicPosition});
  }
  Sequencer.OnHandedOver = [this] { SaveResumePoint(); };
}

void TFormMain::SaveResumePoint() {
  // Before the first item, and without a point to go on from, there is
  // nothing to keep: a point saved earlier stays.
  if (!Services.Resume || !Started || Sequencer.CurrentIndex < 0) return;
  const TMusicPoint music = Music.ResumePoint();
  Services.Resume->Save(
      {Sequencer.CurrentIndex, Sequencer.TransitionCounter(), music.Piece, music.Position});
}

void TFormMain::PlaceCaption() {
  LabelCaption->setFont(ToQFont(Package.CaptionFont));
  QPalette palette = LabelCaption->palette();
  palette.setColor(QPalette::WindowText, ToQColor(Package.CaptionFont.Color, palette));
  LabelCaption->setPalette(palette);
  LabelCaption->setCursor(Qt::BlankCursor);
  const std::optional<TCaptionPlace> place = CaptionPlace(Package.CaptionLocation);
  if (!place) return;
  LabelCaption->setVisible(place->Visible);
  if (!place->Visible) return;
  CaptionTop = place->Top;
  CaptionPlaced = true;
  LabelCaption->setAlignment(place->Alignment | Qt::AlignVCenter);
  LayoutCaption();
}

void TFormMain::LayoutCaption() {
  if (!CaptionPlaced) return;
  // One line across the whole width, at the top or the bottom edge.
  const int lineHeight = LabelCaption->fontMetrics().height();
  LabelCaption->setGeometry(0, CaptionTop ? 0 : height() - lineHeight, width(), lineHeight);
  LabelCaption->raise();
}

void TFormMain::resizeEvent(QResizeEvent*) {
  PicShow->setGeometry(0, 0, width(), height());
  LayoutCaption();
  // A host's window or a screen that changes size: the background and the
  // next pictures take the new size.
  if (Shown && !IsClosed && BackgroundBitmap &&
      (BackgroundBitmap->Width() != width() || BackgroundBitmap->Height() != height()))
    PaintBackground();
}

void TFormMain::PaintBackground() {
  const int32_t w = width(), h = height();
  try {
    // System colours resolve as the caption's do.
    const QPalette desktop = palette();
    BackgroundBitmap = std::make_unique<TBitmap32>(
        ::PaintBackground(Package, Startup.PackagePath, Startup.TempDir, w, h,
                          [&desktop](TColor color) { return ResolveColor(color, desktop); }));
  } catch (...) {
    // A background picture that cannot be read leaves the plain black ground.
    BackgroundBitmap = std::make_unique<TBitmap32>(w, h, clBlack);
  }
  update();
}

void TFormMain::HoldScreenSaver() {
  if (Services.Hosted || !Services.ScreenSaver || ScreenSaverOff) return;
  Services.ScreenSaver->SetActive(false);
  ScreenSaverOff = true;
}

void TFormMain::paintEvent(QPaintEvent* event) {
  if (!BackgroundBitmap || BackgroundBitmap->Empty()) return;
  const TBitmap32& bitmap = *BackgroundBitmap;
  const QImage image(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                     qsizetype(bitmap.Width()) * 4, QImage::Format_RGB32);
  QPainter painter(this);
  painter.drawImage(event->rect(), image, event->rect());
  // Queued: the frame reaches the screen when this handler returns.
  if (!Started) QTimer::singleShot(0, this, [this] { StartShow(); });
}

QRect TFormMain::MediaBounds(int32_t width, int32_t height, uint8_t displaySize,
                             bool random) const {
  TRect r = DisplayRect(width, height, displaySize, this->width(), this->height());
  if (random) RandomPlace(r, this->width(), this->height());
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (!IsClosed) FormClose();
  event->accept();
}

void TFormMain::RaiseCaption() { LabelCaption->raise(); }

void TFormMain::KeepInFront() {
  // A hosted show leaves the focus to its host.
  if (!Services.Hosted && !isActiveWindow()) {
    raise();
    activateWindow();
  }
}

void TFormMain::FormClose() {
  IsClosed = true;
  if (Services.OnClose) Services.OnClose();
  // The music has gone on since the last item: a restarted show takes it up
  // where it is now.
  Quietly([&] { SaveResumePoint(); });
  qApp->removeEventFilter(this);
  HookInstalled = false;
  TimerCheck.SetEnabled(false);
  // The desktop comes back before the players are torn down: a media
  // engine's teardown takes its time, and has been seen to never return.
  hide();
  RemoveCovers();
  RestoreDesktop();
  Sequencer.Close();
  Quietly([&] { Music.Close(); });
  BackgroundBitmap.reset();
}

void TFormMain::RestoreDesktop() {
  if (Restored) return;
  Restored = true;
  unsetCursor();
  if (Services.Hosted) return;
  if (ScreenSaverOff) Quietly([&] { Services.ScreenSaver->SetActive(true); });
  Quietly([&] { Services.Pointer->SetPos(SavedCursorPos); });
}
