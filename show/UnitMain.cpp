#include "UnitMain.h"

#include <sys/stat.h>

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <chrono>
#include <cstdlib>

#include "Caption.h"
#include "PicturePrep.h"
#include "Placement.h"
#include "Random.h"
#include "ShowInternals.h"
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

using namespace show;

TFormMain::TFormMain(TScreenSaverFile& package, const TStartupState& startup,
                     TShowServices services, QWidget* parent)
    // A hosted show lies inside its host's window, which decides the stacking.
    : QWidget(parent, services.Hosted
                          ? Qt::Window | Qt::FramelessWindowHint
                          : Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Package(package),
      Startup(startup),
      Services(std::move(services)) {
  setWindowTitle("FormMain");
  if (!Services.TickCount) Services.TickCount = MonotonicTicks;

  PanelBack = new QWidget(this);
  PanelBack->setVisible(false);
  PicShow = new TPicShowView(this);
  PicShow->setVisible(false);
  PicShow->Engine.OnComplete = [this] { PicShowComplete(); };
  // Created last, so it stands in front of every viewer.
  LabelCaption = new QLabel(this);
  LabelCaption->setAttribute(Qt::WA_TranslucentBackground);
  LabelCaption->setAutoFillBackground(false);
  LabelCaption->setTextFormat(Qt::PlainText);

  TimerPlayer.OnTimer = [this] { TimerPlayerTimer(); };
  TimerCheck.SetInterval(500);
  TimerMusic.OnTimer = [this] { TimerMusicTimer(); };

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
  TMediaControlFactory& controls = *Services.Controls;
  // A control that cannot be made leaves its field empty; the sequencer then
  // passes over that kind's items.
  auto create = [](auto make) -> decltype(make()) {
    try {
      return make();
    } catch (...) {
      return nullptr;
    }
  };
  CreateFlashPlayer();
  if (Package.MediaItems.HasRealMedia() && Startup.RealPlayerAvailable)
    RealPlayer = create([&] { return controls.CreateRealAudio(this); });
  if (Package.MediaItems.HasVideo() && Startup.MediaPlayerAvailable)
    VideoPlayer = create([&] { return controls.CreateMediaPlayer(PanelBack); });
  if (RealPlayer) {
    RealPlayer->SetVisible(false);
    RealPlayer->SetControls("ImageWindow");
    RealPlayer->SetAutoStart(false);
    RealPlayer->SetCursor(-1);
  }
  if (VideoPlayer) {
    VideoPlayer->SetShowControls(false);
    VideoPlayer->SetClickToPlay(false);
    VideoPlayer->SetAutoStart(false);
    VideoPlayer->SetEnableContextMenu(false);
    VideoPlayer->SetCursor(-1);
    VideoPlayer->OnPlayStateChange = [this](int32_t oldState, int32_t newState) {
      VideoPlayStateChange(oldState, newState);
    };
  }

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
  TimerPlayer.SetEnabled(false);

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
  if (FlashPlayer) FlashPlayer->SetCursor(Package.FlashAllowMouse ? 0 : -1);
  PaintBackground();
  CurrentIndex = -1;
  // The first picture is read while the window maps.
  ReadNextPictureAhead();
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
  if (Package.MediaItems.Count() > 0) {
    TimerPlayer.SetInterval(1);
    TimerPlayer.SetEnabled(true);
  }
  CreateMusicPlayer();
  CreateDownloader();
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

// Random order draws the next item once, maybe ahead of its tick to read its
// picture early; any other order value repeats the list, since keeping the
// index there would leave it outside the list for good.
int32_t TFormMain::NextIndex() {
  const int32_t n = Package.MediaItems.Count();
  if (n <= 0) return -1;
  if (Package.MediaPlayOrder != 1) return CurrentIndex + 1 >= n ? 0 : CurrentIndex + 1;
  if (DrawnNext < 0 || DrawnNext >= n) DrawnNext = Random(n);
  return DrawnNext;
}

void TFormMain::TimerPlayerTimer() {
  TimerPlayer.SetEnabled(false);
  const int32_t n = Package.MediaItems.Count();
  if (n <= 0) return;
  try {
    CurrentIndex = NextIndex();
    DrawnNext = -1;
    TItemRecord item;
    Package.MediaItems.GetItem(CurrentIndex, item);
    LabelCaption->setText(DecodeHeaderText(item.Caption));
    if (item.Kind != CurrentKind) {
      HideViewer(CurrentKind);
      CurrentKind = item.Kind;
      ShowViewer(CurrentKind);
    }
    HandOver(item);
    // A picture has the next one read once its transition has ended; behind
    // a movie, a video or anything else the view is idle from the start.
    if (item.Kind != ikImage) ReadNextPictureAhead();
  } catch (...) {
    // The item cannot be played: the show goes on with the next one.
    MoveOnAfter(SkipPauseMs);
  }
}

void TFormMain::HideViewer(uint8_t kind) {
  switch (kind) {
    case ikImage:
      if (PicShow->Engine.Animating()) PicShow->Engine.StopTransition();
      PicShow->hide();
      break;
    case ikFlash:
      if (FlashPlayer) {
        FlashPlayer->Stop();
        FlashPlayer->GotoFrame(0);
        FlashPlayer->SetVisible(false);
      }
      break;
    case ikWindowsMedia:
      if (VideoPlayer) {
        if (VideoPlayer->PlayState() == PlayStatePlaying) VideoPlayer->Stop();
        PanelBack->hide();
      }
      break;
    case ikRealMedia:
      if (RealPlayer) {
        RealPlayer->DoStop();
        RealPlayer->SetVisible(false);
      }
      break;
    default:
      break;
  }
}

void TFormMain::ShowViewer(uint8_t kind) {
  if (kind == ikImage && PicShow->isHidden()) PicShow->show();
  if (kind == ikFlash && FlashPlayer && !FlashPlayer->Visible()) FlashPlayer->SetVisible(true);
  LabelCaption->raise();
}

void TFormMain::HandOver(const TItemRecord& item) {
  switch (item.Kind) {
    case ikImage:
      PicShow->Engine.Style = NextTransition();
      if (item.Location == locUrl)
        FetchRemotePicture(item);
      else
        ShowPictureItem(item);
      break;
    case ikFlash:
      if (FlashPlayer)
        PlayFlash(item);
      else
        MoveOnAfter(SkipPauseMs);
      break;
    case ikWindowsMedia:
      if (VideoPlayer)
        PlayWindowsMedia(item);
      else
        MoveOnAfter(SkipPauseMs);
      break;
    case ikRealMedia:
      if (RealPlayer) {
        PlayRealMedia(item);
        RealPlayer->OnPlayStateChange = [this](int32_t newState) { RealPlayStateChange(newState); };
      } else {
        MoveOnAfter(SkipPauseMs);
      }
      break;
    default:
      MoveOnAfter(1);
      break;
  }
}

void TFormMain::MoveOnAfter(int ms) {
  TimerPlayer.SetInterval(ms);
  TimerPlayer.SetEnabled(true);
}

std::string TFormMain::PlayablePath(const TItemRecord& item) const {
  switch (item.Location) {
    case locUrl:
      return item.MediaFile;
    case locPath:
    case locExeFolder: {
      std::string path =
          item.Location == locPath ? item.MediaFile : JoinPath(Startup.ExeFolder, item.MediaFile);
      // A folder, a device or a pipe would block the engines or play as
      // something else (a folder as a playlist): they are passed over here.
      // A file that is not there the engines report as failed at once. The
      // name goes on in a form no engine takes for an address of its own.
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EFOpenError("Cannot play \"" + path + "\": not a file", path);
      return path.empty() || path.front() == '/' ? path : "./" + path;
    }
    default: {
      // An embedded file needs a copy in the private temporary folder; with
      // none, or a copy cut short, the player passes the item over.
      std::string result;
      TScreenSaverFile::ExtractToFile(Startup.PackagePath,
                                      TempFilePath(Startup.TempDir, item.MediaFile), item.Location,
                                      item.Size, result);
      if (result.empty())
        throw EFOpenError("Cannot copy out \"" + item.MediaFile + "\"", item.MediaFile);
      return result;
    }
  }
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

void TFormMain::FormClose() {
  IsClosed = true;
  qApp->removeEventFilter(this);
  HookInstalled = false;
  Quietly([&] { StopDownload(); });
  try {
    TimerPlayer.SetEnabled(false);
    TimerCheck.SetEnabled(false);
    TimerMusic.SetEnabled(false);
    if (FlashPlayer) {
      FlashPlayer->OnReadyStateChange = nullptr;
      FlashPlayer->OnLoadFailed = nullptr;
      FlashPlayer->Stop();
      FlashPlayer.reset();
    }
    if (VideoPlayer) {
      VideoPlayer->OnPlayStateChange = nullptr;
      VideoPlayer->OnOpenStateChange = nullptr;
      if (VideoPlayer->PlayState() == PlayStatePlaying) VideoPlayer->Stop();
      VideoPlayer.reset();
    }
    if (MusicPlayer) {
      MusicPlayer->OnPlayStateChange = nullptr;
      if (MusicPlayer->PlayState() == PlayStatePlaying) MusicPlayer->Stop();
    }
    if (RealPlayer) {
      RealPlayer->OnPlayStateChange = nullptr;
      RealPlayer->DoStop();
      RealPlayer.reset();
    }
    PicShow->Engine.OnComplete = nullptr;
    if (PicShow->Engine.Animating()) PicShow->Engine.StopTransition();
    BackgroundBitmap.reset();
  } catch (...) {
    // Nothing may keep the desktop from being given back.
  }
  RemoveCovers();
  RestoreDesktop();
}

void TFormMain::RestoreDesktop() {
  if (Restored) return;
  Restored = true;
  unsetCursor();
  if (Services.Hosted) return;
  if (ScreenSaverOff) Quietly([&] { Services.ScreenSaver->SetActive(true); });
  Quietly([&] { Services.Pointer->SetPos(SavedCursorPos); });
}
