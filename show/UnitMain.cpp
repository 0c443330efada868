#include "UnitMain.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <chrono>
#include <cstdlib>

#include "Caption.h"
#include "PicturePrep.h"
#include "Placement.h"
#include "Random.h"
#include "UnitBackground.h"
#include "UnitGlobe.h"
#include "UnitScreenSaverFile.h"

namespace {
uint32_t MonotonicTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

constexpr int PlayStatePlaying = 2;
constexpr int PlayStateStopped = 0;
constexpr int RealStatePlaying = 3;
constexpr int OpenStateOpen = 6;
constexpr int FlashReadyComplete = 4;

// For the clean-up steps after a failure, which must not fail in turn.
template <typename TStep>
void Quietly(TStep step) {
  try {
    step();
  } catch (...) {
  }
}
}  // namespace

TFormMain::TFormMain(TScreenSaverFile& package, const TStartupState& startup,
                     TShowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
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
}

void TFormMain::FormCreate() {
  Services.ScreenSaver->SetActive(false);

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
  if (Package.MediaItems.HasFlash())
    FlashPlayer = create([&] { return controls.CreateFlash(this); });
  if (Package.MediaItems.HasRealMedia() && Startup.RealPlayerAvailable)
    RealPlayer = create([&] { return controls.CreateRealAudio(this); });
  if (Package.MediaItems.HasVideo() && Startup.MediaPlayerAvailable)
    VideoPlayer = create([&] { return controls.CreateMediaPlayer(PanelBack); });
  if (FlashPlayer) {
    FlashPlayer->SetVisible(false);
    FlashPlayer->SetMenu(false);
    FlashPlayer->SetBackgroundColor(0);
  }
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
  }

  // The pointer goes to the bottom-right corner, out of the pictures' way.
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
  SavedCursorPos = Services.Pointer->Pos();
  Services.Pointer->SetPos({area.right(), area.bottom()});

  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  PanelBack->setPalette(black);
  PanelBack->setAutoFillBackground(true);
  LabelCaption->clear();
  TimerPlayer.SetEnabled(false);

  Randomize();

  setCursor(Qt::BlankCursor);
  PanelBack->setCursor(Qt::BlankCursor);
  PicShow->setCursor(Qt::BlankCursor);

  setGeometry(area);
  PicShow->setGeometry(0, 0, area.width(), area.height());

  qApp->installEventFilter(this);
  HookInstalled = true;
}

void TFormMain::ShowOnScreen() {
  // Without a window manager a full-screen request alone keeps the default
  // size: the geometry must be the screen's first.
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) setGeometry(screen->geometry());
  showFullScreen();
  raise();
  activateWindow();
}

void TFormMain::showEvent(QShowEvent*) {
  if (Shown) return;
  Shown = true;
  FormShow();
}

void TFormMain::FormShow() {
  if (FlashPlayer) FlashPlayer->SetCursor(Package.FlashAllowMouse ? 0 : -1);
  PlaceCaption();
  PaintBackground();
  CurrentIndex = -1;
  if (Package.MediaItems.Count() > 0) {
    TimerPlayer.SetInterval(1);
    TimerPlayer.SetEnabled(true);
  }
  if (Package.MusicItems.Count() > 0 && Startup.MediaPlayerAvailable && !Package.MusicMute) {
    try {
      MusicPlayer = Services.Controls->CreateMediaPlayer(this);
    } catch (...) {
      MusicPlayer = nullptr;
    }
    if (MusicPlayer) {
      MusicPlayer->SetVisible(false);
      MusicPlayer->OnPlayStateChange = [this](int32_t, int32_t newState) {
        if (newState != PlayStateStopped) return;
        TimerMusic.SetInterval(std::max(1, Package.MusicInterval * 1000));
        TimerMusic.SetEnabled(true);
      };
      TimerMusic.SetInterval(1);
      TimerMusic.SetEnabled(true);
    }
  }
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
}

void TFormMain::PaintBackground() {
  const int32_t w = width(), h = height();
  try {
    BackgroundBitmap = std::make_unique<TBitmap32>(
        ::PaintBackground(Package, Startup.PackagePath, Startup.TempDir, w, h));
  } catch (...) {
    // A background picture that cannot be read leaves the plain black ground.
    BackgroundBitmap = std::make_unique<TBitmap32>(w, h, clBlack);
  }
  update();
}

void TFormMain::paintEvent(QPaintEvent* event) {
  if (!BackgroundBitmap || BackgroundBitmap->Empty()) return;
  const TBitmap32& bitmap = *BackgroundBitmap;
  const QImage image(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                     qsizetype(bitmap.Width()) * 4, QImage::Format_RGB32);
  QPainter painter(this);
  painter.drawImage(event->rect(), image, event->rect());
}

void TFormMain::TimerPlayerTimer() {
  TimerPlayer.SetEnabled(false);
  const int32_t n = Package.MediaItems.Count();
  if (n <= 0) return;
  try {
    if (Package.MediaPlayOrder == 1) {
      CurrentIndex = Random(n);
    } else {
      // Repeat, also for order values the show does not know: keeping the
      // index there would leave it outside the list for good.
      CurrentIndex = CurrentIndex + 1 >= n ? 0 : CurrentIndex + 1;
    }
    TItemRecord item;
    Package.MediaItems.GetItem(CurrentIndex, item);
    LabelCaption->setText(DecodeHeaderText(item.Caption));
    if (item.Kind != CurrentKind) {
      HideViewer(CurrentKind);
      CurrentKind = item.Kind;
      ShowViewer(CurrentKind);
    }
    HandOver(item);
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
      PicShow->Engine.Style = ChooseTransition(Package, TransitionCounter);
      if (item.Location == locUrl) {
        if (Downloader)
          Downloader(item);
        else
          MoveOnAfter(SkipPauseMs);
      } else {
        ShowPictureItem(item);
      }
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
      if (RealPlayer)
        PlayRealMedia(item);
      else
        MoveOnAfter(SkipPauseMs);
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

void TFormMain::ShowPictureItem(const TItemRecord& item) {
  TPictureContext context;
  context.Package = &Package;
  context.PackagePath = Startup.PackagePath;
  context.ExeFolder = Startup.ExeFolder;
  context.BackgroundBitmap = BackgroundBitmap.get();
  context.TickCount = Services.TickCount;
  const int32_t interval = ::ShowPicture(item, context, PicShow->Engine);
  TimerPlayer.SetInterval(interval);
  // A view that has never held a picture starts no transition when the
  // first picture fails, so no completion would ever come.
  if (!PicShow->Engine.Animating() && !TimerPlayer.Enabled()) TimerPlayer.SetEnabled(true);
  PicShow->update();
}

void TFormMain::PicShowComplete() { TimerPlayer.SetEnabled(true); }

std::string TFormMain::PlayablePath(const TItemRecord& item) const {
  switch (item.Location) {
    case locPath:
    case locUrl:
      return item.MediaFile;
    case locExeFolder:
      return JoinPath(Startup.ExeFolder, item.MediaFile);
    default: {
      std::string result;
      TScreenSaverFile::ExtractToFile(Startup.PackagePath,
                                      TempFilePath(Startup.TempDir, item.MediaFile), item.Location,
                                      item.Size, result);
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

void TFormMain::PlayFlash(const TItemRecord& item) {
  TimerPlayer.SetInterval(10);
  try {
    FlashPlayer->SetBounds(MediaBounds(item.Width, item.Height, Package.FlashDisplaySize,
                                       Package.FlashRandomPosition != 0));
    FlashPlayer->OnReadyStateChange = [this](int32_t state) {
      if (state == FlashReadyComplete && Package.FlashAutoFlip && CurrentKind == ikFlash)
        TimerPlayer.SetEnabled(true);
    };
    FlashPlayer->SetMovie(PlayablePath(item));
    FlashPlayer->Play();
  } catch (...) {
    Quietly([&] { FlashPlayer->Stop(); });
    MoveOnAfter(SkipPauseMs);
  }
}

void TFormMain::PlayWindowsMedia(const TItemRecord& item) {
  TimerPlayer.SetInterval(10);
  try {
    VideoPlayer->SetMute(Package.MovieMute != 0);
    VideoPlayer->OnOpenStateChange = [this](int32_t, int32_t newState) {
      if (newState != OpenStateOpen || !VideoPlayer) return;
      const QRect bounds =
          MediaBounds(VideoPlayer->ImageSourceWidth(), VideoPlayer->ImageSourceHeight(),
                      Package.MovieDisplaySize, Package.MovieRandomPosition != 0);
      PanelBack->setGeometry(bounds);
      VideoPlayer->SetBounds(QRect(QPoint(0, 0), bounds.size()));
      PanelBack->show();
      LabelCaption->raise();
      VideoPlayer->Play();
    };
    VideoPlayer->OnPlayStateChange = [this](int32_t, int32_t newState) {
      if (newState == PlayStateStopped && CurrentKind == ikWindowsMedia)
        TimerPlayer.SetEnabled(true);
    };
    VideoPlayer->Open(PlayablePath(item));
  } catch (...) {
    Quietly([&] { VideoPlayer->Stop(); });
    MoveOnAfter(SkipPauseMs);
  }
}

void TFormMain::PlayRealMedia(const TItemRecord& item) {
  TimerPlayer.SetInterval(10);
  try {
    RealPlayer->SetMute(Package.MovieMute != 0);
    RealPlayer->OnPlayStateChange = [this](int32_t newState) {
      if (!RealPlayer || CurrentKind != ikRealMedia) return;
      if (newState == RealStatePlaying && !RealPlayer->Visible()) {
        RealPlayer->SetBounds(MediaBounds(RealPlayer->GetClipWidth(), RealPlayer->GetClipHeight(),
                                          Package.MovieDisplaySize,
                                          Package.MovieRandomPosition != 0));
        RealPlayer->SetVisible(true);
        LabelCaption->raise();
      } else if (newState == PlayStateStopped) {
        TimerPlayer.SetEnabled(true);
      }
    };
    RealPlayer->SetSource(PlayablePath(item));
    RealPlayer->DoPlay();
  } catch (...) {
    Quietly([&] { RealPlayer->DoStop(); });
    MoveOnAfter(SkipPauseMs);
  }
}

void TFormMain::TimerMusicTimer() {
  TimerMusic.SetEnabled(false);
  const int32_t n = Package.MusicItems.Count();
  if (!MusicPlayer || n <= 0) return;
  MusicIndex = Package.MusicPlayOrder == 1 ? Random(n) : (MusicIndex + 1 >= n ? 0 : MusicIndex + 1);
  TItemRecord piece;
  Package.MusicItems.GetItem(MusicIndex, piece);
  try {
    MusicPlayer->SetFileName(PlayablePath(piece));
  } catch (...) {
    // A piece that cannot be had is passed over after the usual pause.
    TimerMusic.SetInterval(std::max(1, Package.MusicInterval * 1000));
    TimerMusic.SetEnabled(true);
  }
}

bool TFormMain::IsFlashMouseAllowed() const {
  TItemRecord item;
  Package.MediaItems.GetItem(CurrentIndex, item);
  return item.Kind == ikFlash && Package.FlashAllowMouse != 0;
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (HookInstalled) AppMessage(watched, event);
  return false;  // every event goes on to its receiver as usual
}

void TFormMain::AppMessage(QObject* receiver, QEvent* event) {
  // Qt hands each input event first to the native window, then to the widget:
  // counting only the widget's copy sees every event once.
  if (!receiver->isWidgetType()) return;
  bool ends = false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<const QKeyEvent*>(event);
      // Keys with Alt and F10 are the system's keys: they never end the show.
      const bool systemKey = (key->modifiers() & Qt::AltModifier) || key->key() == Qt::Key_Alt ||
                             key->key() == Qt::Key_F10;
      if (systemKey) break;
      ends = !Package.DisableKeyPress || key->key() == Qt::Key_Escape;
      break;
    }
    case QEvent::MouseMove: {
      if (Package.DisableMouse || IsFlashMouseAllowed()) break;
      // The pointer's position now, not the event's: the show's own push to
      // the corner then only takes the start position.
      const TPoint now = Services.Pointer->Pos();
      bool moved = false;
      if (MouseStartX == 0)
        MouseStartX = now.X;
      else
        moved = std::abs(MouseStartX - now.X) > 5;
      if (MouseStartY == 0)
        MouseStartY = now.Y;
      else
        moved = moved || std::abs(MouseStartY - now.Y) > 5;
      ends = moved;
      break;
    }
    case QEvent::MouseButtonPress: {
      const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
      const bool counted =
          button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
      ends = counted && !Package.DisableMouse && !IsFlashMouseAllowed();
      break;
    }
    default:
      break;
  }
  if (ends) close();
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (!IsClosed) FormClose();
  event->accept();
}

void TFormMain::FormClose() {
  IsClosed = true;
  qApp->removeEventFilter(this);
  HookInstalled = false;
  try {
    TimerPlayer.SetEnabled(false);
    TimerCheck.SetEnabled(false);
    TimerMusic.SetEnabled(false);
    if (FlashPlayer) {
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
  RestoreDesktop();
}

void TFormMain::RestoreDesktop() {
  if (Restored) return;
  Restored = true;
  unsetCursor();
  Quietly([&] { Services.ScreenSaver->SetActive(true); });
  Quietly([&] { Services.Pointer->SetPos(SavedCursorPos); });
}
