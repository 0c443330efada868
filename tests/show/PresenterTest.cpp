// The transition view's two presenters on a real X server: the GL swap
// (software GL under Xvfb, forced) must put on screen what the plain path
// puts there, pixel for pixel, with whatever lies over the view.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <chrono>
#include <memory>

#include "DisplayGl.h"
#include "Fakes.h"
#include "GlFrameView.h"
#include "PicShowView.h"
#include "UnitGlobe.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

namespace {

QImage OnScreen(QWidget& window) {
  return window.screen()
      ->grabWindow(window.winId())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

bool HaveGl() { return !DisplayGlRenderer().isEmpty(); }

// A picture whose every pixel differs from its neighbours.
TBitmap32 Pattern(int32_t w, int32_t h, uint32_t seed) {
  TBitmap32 picture(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      picture.Scanline(y)[x] = 0xFF000000u | ((uint32_t(x * 7 + y * 3) * seed) & 0xFFFFFFu);
  return picture;
}

// One window with the view and a caption over it, on a clock the test moves.
struct TViewWindow {
  QWidget Window;
  TPicShowView* View;
  QLabel* Label;
  int32_t Completes = 0;

  TViewWindow(TFramePresenter presenter, int x, TFramePacer::TTime& now) {
    Window.setGeometry(x, 0, 320, 200);
    View = new TPicShowView(&Window, presenter);
    View->setGeometry(0, 0, 320, 200);
    Label = new QLabel("caption", &Window);
    Label->setGeometry(40, 150, 120, 30);
    Label->setStyleSheet("background: yellow; color: black");
    Label->raise();
    View->Engine.Clock = [&now] { return now; };
    View->Engine.Step = 10;  // 400 ms a transition
    View->Engine.OnComplete = [this] { ++Completes; };
    Window.show();
  }
};

}  // namespace

TEST(FramePresenter, GlOnlyOnAGraphicsCardUnlessForcedAndNeverHosted) {
  const QString card = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
  const QString software = "llvmpipe (LLVM 15.0.6, 256 bits)";
  struct TCase {
    const char* Forced;
    bool Hosted;
    QString Renderer;
    TFramePresenter Expected;
  } cases[] = {
      {"", false, card, TFramePresenter::fpGl},
      {"", false, software, TFramePresenter::fpPlain},
      {"", false, "", TFramePresenter::fpPlain},
      {"", true, card, TFramePresenter::fpPlain},
      {"gl", false, software, TFramePresenter::fpGl},
      {"gl", false, "", TFramePresenter::fpPlain},  // no GL at all
      {"gl", true, card, TFramePresenter::fpPlain},
      {"plain", false, card, TFramePresenter::fpPlain},
      {"other", false, software, TFramePresenter::fpPlain},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FramePresenterFor(c.Forced, c.Hosted, c.Renderer), c.Expected)
        << c.Forced << " " << c.Hosted << " " << c.Renderer.toStdString();

  // This display's own GL is Mesa's software renderer, and the X server
  // says so before any GL is loaded: the plain path.
  if (!HaveGl()) GTEST_SKIP() << "no GL on this display";
  EXPECT_TRUE(IsSoftwareGl(DisplayGlRenderer())) << DisplayGlRenderer().toStdString();
  EXPECT_FALSE(MayHaveGraphicsCard());
  unsetenv("SAVER_PRESENTER");
  EXPECT_EQ(ChooseFramePresenter(false), TFramePresenter::fpPlain);
  setenv("SAVER_PRESENTER", "gl", 1);
  EXPECT_EQ(ChooseFramePresenter(false), TFramePresenter::fpGl);
  EXPECT_EQ(ChooseFramePresenter(true), TFramePresenter::fpPlain);
  unsetenv("SAVER_PRESENTER");
}

// The same transitions on the same clock in a plain and a GL window: the
// screens agree in the middle of each, after a stop and at the end, the
// caption drawn over the frames in both; a stop raises no completion and
// every finished transition one.
TEST(FramePresenter, GlShowsWhatThePlainPathShowsWithTheCaptionOverIt) {
  if (!HaveGl()) GTEST_SKIP() << "no GL on this display";
  TFramePacer::TTime now = std::chrono::steady_clock::now();
  TViewWindow plain(TFramePresenter::fpPlain, 0, now);
  TViewWindow gl(TFramePresenter::fpGl, 330, now);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain.Window));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl.Window));
  ASSERT_EQ(gl.View->Presenter(), TFramePresenter::fpGl);
  // The window swaps once a refresh, never in the middle of one.
  EXPECT_EQ(gl.Window.windowHandle()->format().swapInterval(), 1);
  const auto same = [&](const char* when) {
    QTest::qWait(150);  // a few refreshes: the last frame of this moment is on screen
    const QImage a = OnScreen(plain.Window), b = OnScreen(gl.Window);
    EXPECT_TRUE(a == b) << when;
    // The caption is there, not missing from both.
    EXPECT_EQ(b.pixelColor(42, 152), QColor(Qt::yellow)) << when;
  };

  enum TEnd { enRunOut, enStop, enResize };
  const struct {
    uint8_t Style;
    TEnd End;
  } runs[] = {{1, enRunOut},  {4, enRunOut},   {53, enStop},   {80, enRunOut},
              {94, enResize}, {103, enRunOut}, {127, enRunOut}};
  int32_t finished = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE(testing::Message() << "style " << int32_t(run.Style));
    const TBitmap32 picture = Pattern(320, 200, run.Style);
    for (TViewWindow* w : {&plain, &gl}) {
      w->View->Engine.Style = run.Style;
      w->View->Engine.Picture = picture;
      w->View->Engine.StartTransition();
      w->View->update();
    }
    now += std::chrono::milliseconds(150);
    same("mid-way");
    if (run.End == enStop) {
      for (TViewWindow* w : {&plain, &gl}) w->View->Engine.StopTransition();
      now += std::chrono::milliseconds(1000);
      same("stopped");
      EXPECT_EQ(plain.Completes, finished);
      EXPECT_EQ(gl.Completes, finished);
      continue;
    }
    if (run.End == enResize)
      for (TViewWindow* w : {&plain, &gl}) w->View->resize(300, 190);
    now += std::chrono::milliseconds(300);
    ++finished;
    ASSERT_TRUE(QTest::qWaitFor([&] { return gl.Completes == finished; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plain.Completes == finished; }, 3000));
    same("at the end");
    EXPECT_EQ(OnScreen(gl.Window).pixel(10, 10), picture.Scanline(10)[10]);
    if (run.End == enResize) {
      EXPECT_EQ(gl.View->Engine.Width(), 300);
      for (TViewWindow* w : {&plain, &gl}) w->View->resize(320, 200);
      same("grown again");
    }
  }
  EXPECT_EQ(plain.Completes, finished);
  EXPECT_EQ(gl.Completes, finished);
}

// The real show window, once plain and once with SAVER_PRESENTER=gl: after
// the first picture's transition the screens are the same, caption and all.
TEST(FramePresenter, TheShowWindowEndsItsTransitionAlikeOnBothPaths) {
  if (!HaveGl()) GTEST_SKIP() << "no GL on this display";
  QImage picture(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  const std::string path = TempFilePath(GetTempDir(), "presenter-test.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));

  QImage shown[2];
  for (const char* presenter : {"plain", "gl"}) {
    SCOPED_TRACE(presenter);
    setenv("SAVER_PRESENTER", presenter, 1);
    TSingleFile package;
    TItemRecord& item = package.MediaItems.Add();
    item.Kind = ikImage;
    item.Caption = "a caption over the picture";
    item.MediaFile = path;
    item.Location = locPath;
    package.ImageInterval = 30;
    package.CaptionLocation = 5;  // bottom, in the middle
    package.CaptionFont.Color = clWhite;
    package.CaptionFont.Size = 16;
    package.TransitionStyleCount = 1;
    package.TransitionStyles[0] = 40;
    TStartupState startup;
    startup.TempDir = GetTempDir();
    TFakeControls controls;
    TFakeScreenSaverSwitch screenSaver;
    TFakePointer pointer;
    TFormMain form(package, startup, TShowServices{&controls, &screenSaver, &pointer, {}, {}});
    const bool gl = presenter == std::string("gl");
    EXPECT_EQ(form.PicShow->Presenter(), gl ? TFramePresenter::fpGl : TFramePresenter::fpPlain);
    int32_t completes = 0;
    form.ShowOnScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.PicShow->Engine.Animating(); }, 5000));
    const auto complete = form.PicShow->Engine.OnComplete;
    form.PicShow->Engine.OnComplete = [&] {
      ++completes;
      complete();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return completes == 1; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(completes, 1);
    shown[gl] = OnScreen(form);
    form.close();
  }
  unsetenv("SAVER_PRESENTER");
  DeleteFileQuietly(path);
  ASSERT_FALSE(shown[0].isNull());
  EXPECT_TRUE(shown[0] == shown[1]);
  // The picture is in the middle of the screen, the caption's white letters
  // on the black ground below it.
  const QImage& gl = shown[1];
  EXPECT_NE(gl.pixel(gl.width() / 2, gl.height() / 2), qRgb(0, 0, 0));
  int32_t lettering = 0;
  for (int y = gl.height() - 20; y < gl.height(); ++y)
    for (int x = 0; x < gl.width(); ++x) lettering += qGray(gl.pixel(x, y)) > 200;
  EXPECT_GT(lettering, 20);
}

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
