#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest/QTest>
#include <memory>

#include "LumButtons.h"
#include "UnitOxButton.h"

namespace {

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos = {3, 3}) {
  QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
  QCoreApplication::sendEvent(w, &event);
}
void Press(QWidget* w, QPoint pos = {3, 3}) { SendMouse(w, QEvent::MouseButtonPress, pos); }
void Release(QWidget* w, QPoint pos = {3, 3}) { SendMouse(w, QEvent::MouseButtonRelease, pos); }
void Enter(QWidget* w) {
  QEnterEvent event(QPointF(3, 3), QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)));
  QCoreApplication::sendEvent(w, &event);
}
void Leave(QWidget* w) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(w, &event);
}

QRgb Rgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
QRgb Pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y) | 0xFF000000u; }

// Counts the paint events a step causes once pending ones are done.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* w) { w->installEventFilter(this); }
  int After(const std::function<void()>& step) {
    QCoreApplication::processEvents();
    Count = 0;
    step();
    QCoreApplication::processEvents();
    return Count;
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Count;
    return false;
  }
  int Count = 0;
};

struct TShown {
  TShown() {
    // Away from the pointer, which offscreen rests at the screen's corner.
    Parent.setGeometry(200, 200, 300, 200);
    Parent.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Parent));
  }
  QWidget Parent;
};

}  // namespace

TEST(LumButton, ShadesWithSinglePrecisionFactors) {
  struct TCase {
    TColor In;
    float Factor;
    TColor Out;
  };
  const TCase cases[] = {
      {RGB(201, 211, 235), LighterFactor, RGB(231, 242, 255)},
      {RGB(201, 211, 235), DarkerFactor, RGB(170, 179, 199)},
      {RGB(100, 20, 235), LighterFactor, RGB(114, 22, 255)},  // 235 is capped
      {RGB(200, 0, 0), DarkerFactor, RGB(170, 0, 0)},
      {RGB(0, 0, 0), LighterFactor, RGB(0, 0, 0)},
      {RGB(255, 255, 255), DarkerFactor, RGB(216, 216, 216)},
  };
  for (const TCase& c : cases) EXPECT_EQ(ShadeColor(c.In, c.Factor), c.Out) << std::hex << c.In;
}

TEST(LumButton, StateTableByStyleAndEvent) {
  // enter, leave, down, up as (fill, frame) per style.
  const uint8_t expected[3][4][2] = {
      {{fsLighter, frRaised}, {fsPlain, frRaised}, {fsDarker, frSunken}, {fsLighter, frRaised}},
      {{fsLighter, frBox}, {fsPlain, frBox}, {fsDarker, frBox}, {fsLighter, frBox}},
      {{fsLighter, frRaised}, {fsPlain, frBox}, {fsDarker, frSunken}, {fsLighter, frRaised}},
  };
  for (uint8_t style = 0; style < 3; ++style)
    for (uint8_t event = 0; event < 4; ++event) {
      uint8_t fill = 9, frame = 9;
      UpdateStateFor(style, event, fill, frame);
      EXPECT_EQ(fill, expected[style][event][0]) << int(style) << "/" << int(event);
      EXPECT_EQ(frame, expected[style][event][1]) << int(style) << "/" << int(event);
    }
  uint8_t fill = 9, frame = 9;
  UpdateStateFor(3, meEnter, fill, frame);
  UpdateStateFor(bsNormal, 4, fill, frame);
  EXPECT_EQ(fill, 9);
  EXPECT_EQ(frame, 9);
}

TEST(LumButton, LayoutCentresContentAndShiftsItWhenRaised) {
  QRect graphic(5, 5, 1, 1), caption(6, 6, 1, 1), inner;
  // Caption only, pressed: one pixel lower and further right than raised.
  CalcLayoutFor(81, 25, QSize(), 13, true, frSunken, graphic, caption, inner);
  EXPECT_EQ(inner, QRect(1, 1, 79, 23));
  EXPECT_EQ(caption, QRect(1, 6, 79, 13));
  EXPECT_EQ(graphic, QRect(5, 5, 1, 1));  // untouched
  CalcLayoutFor(81, 25, QSize(), 13, true, frRaised, graphic, caption, inner);
  EXPECT_EQ(caption, QRect(0, 5, 79, 13));
  // Picture and caption stacked in the middle.
  CalcLayoutFor(42, 42, QSize(16, 10), 12, true, frBox, graphic, caption, inner);
  EXPECT_EQ(graphic, QRect(13, 10, 16, 10));
  EXPECT_EQ(caption, QRect(0, 20, 40, 12));
  // A picture larger than the button starts at the inner edge.
  CalcLayoutFor(20, 20, QSize(30, 30), 0, false, frBox, graphic, caption, inner);
  EXPECT_EQ(graphic.topLeft(), QPoint(1, 1));
}

TEST(LumButton, MouseLooksAndClickBeforeTheLookChanges) {
  TShown shown;
  auto* button = new TLumButton(&shown.Parent);
  button->setGeometry(10, 10, 81, 25);
  button->show();
  uint8_t fillAtClick = 99;
  int clicks = 0;
  QObject::connect(button, &TLumButton::Click, [&] {
    fillAtClick = button->FillState;
    ++clicks;
  });
  const QPoint inside(2, 22);  // clear of the caption

  Enter(button);
  EXPECT_EQ(Pixel(button, inside.x(), inside.y()), qRgb(231, 242, 255));
  EXPECT_EQ(Pixel(button, 0, 0), qRgb(255, 255, 255));  // raised: light top-left
  EXPECT_EQ(Pixel(button, 80, 24), qRgb(0, 0, 0));

  Press(button);
  EXPECT_EQ(Pixel(button, inside.x(), inside.y()), qRgb(170, 179, 199));
  EXPECT_EQ(Pixel(button, 0, 0), qRgb(0, 0, 0));  // sunken
  EXPECT_EQ(Pixel(button, 80, 24), qRgb(255, 255, 255));

  Release(button);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(fillAtClick, fsDarker);  // the handler saw the pressed look
  EXPECT_EQ(button->FillState, fsLighter);

  Leave(button);
  EXPECT_EQ(Pixel(button, inside.x(), inside.y()), qRgb(201, 211, 235));

  // Released outside: no click.
  Press(button);
  Release(button, {200, 3});
  EXPECT_EQ(clicks, 1);
}

TEST(LumButton, DoubleClickIsNoClickAndShowsNoPressedLook) {
  TShown shown;
  auto* button = new TLumButton(&shown.Parent);
  int clicks = 0, doubles = 0;
  QObject::connect(button, &TLumButton::Click, [&] { ++clicks; });
  QObject::connect(button, &TLumButton::DblClick, [&] { ++doubles; });
  Press(button);
  Release(button);
  SendMouse(button, QEvent::MouseButtonDblClick);
  EXPECT_EQ(button->FillState, fsLighter);
  Release(button);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(doubles, 1);
}

TEST(LumButton, DisabledShowsPlainColourAndGreyCaption) {
  TShown shown;
  auto* button = new TLumButton(&shown.Parent);
  button->setGeometry(0, 0, 81, 25);
  button->SetCaption("Cancel");
  button->show();
  const auto darkest = [button] {
    const QImage image = button->grab().toImage();
    int least = 255;
    for (int y = 2; y < 23; ++y)
      for (int x = 2; x < 79; ++x) least = std::min(least, qGray(image.pixel(x, y)));
    return least;
  };
  EXPECT_LT(darkest(), 60);  // black caption
  button->setEnabled(false);
  button->FillState = fsLighter;  // as if the pointer had been over it
  EXPECT_EQ(Pixel(button, 2, 22), qRgb(201, 211, 235));
  const int least = darkest();
  EXPECT_GE(least, 110);  // grey text, nothing darker
  EXPECT_LE(least, 140);
  Enter(button);  // a disabled button takes no notice of the pointer
  EXPECT_EQ(button->FillState, fsLighter);
  EXPECT_EQ(Pixel(button, 2, 22), qRgb(201, 211, 235));
}

TEST(LumButton, GroupChecksOneButtonPerParent) {
  TShown shown;
  QWidget other(&shown.Parent);
  TLumButton* group[3];
  for (auto& b : group) {
    b = new TLumButton(&shown.Parent);
    b->Group = 1;
  }
  auto* flat = group[2];
  flat->SetButtonStyle(bsFlat);
  auto* ungrouped = new TLumButton(&shown.Parent);
  auto* elsewhere = new TLumButton(&other);
  elsewhere->Group = 1;
  elsewhere->SetChecked(true);

  Press(group[0]);
  Release(group[0]);
  EXPECT_TRUE(group[0]->Checked());
  Press(group[0]);  // pressing the checked button leaves it checked
  Release(group[0]);
  EXPECT_TRUE(group[0]->Checked());

  Press(flat);
  Release(flat);
  EXPECT_TRUE(flat->Checked());
  EXPECT_FALSE(group[0]->Checked());
  // Unchecked: plain fill, raised frame for bsNormal.
  EXPECT_EQ(group[0]->FillState, fsPlain);
  EXPECT_EQ(group[0]->FrameState, frRaised);
  EXPECT_TRUE(elsewhere->Checked());  // another parent is another group

  Press(group[1]);
  EXPECT_EQ(flat->FillState, fsPlain);
  EXPECT_EQ(flat->FrameState, frBox);  // bsFlat keeps its box
  Press(ungrouped);
  Release(ungrouped);
  EXPECT_FALSE(ungrouped->Checked());  // no group: a press checks nothing
  EXPECT_TRUE(group[1]->Checked());

  // A checked button's look is fixed whatever the mouse does.
  Leave(group[1]);
  QImage image = group[1]->grab().toImage();
  EXPECT_EQ(image.pixel(2, 22) | 0xFF000000u, Rgb(ShadeColor(LumButtonColor, LighterFactor)));
  EXPECT_EQ(image.pixel(0, 0) | 0xFF000000u, qRgb(0, 0, 0));  // sunken
}

TEST(LumButton, RepaintsOnlyOnRealChanges) {
  TShown shown;
  auto* button = new TLumButton(&shown.Parent);
  button->show();
  TPaintCounter paints(button);
  EXPECT_GT(paints.After([&] { button->SetCaption("OK"); }), 0);
  EXPECT_EQ(paints.After([&] { button->SetCaption("OK"); }), 0);
  EXPECT_GT(paints.After([&] { button->SetButtonStyle(bsFlat3D); }), 0);
  EXPECT_EQ(paints.After([&] { button->SetButtonStyle(bsFlat3D); }), 0);
  EXPECT_GT(paints.After([&] { button->SetTransparent(true); }), 0);
  EXPECT_EQ(paints.After([&] { button->SetTransparent(true); }), 0);
  const QImage picture(4, 4, QImage::Format_RGB32);
  EXPECT_GT(paints.After([&] { button->SetGraphic(picture); }), 0);
  EXPECT_GT(paints.After([&] { button->SetGraphic(picture); }), 0);
}

TEST(LumButton, TransparentPictureKeyIsTheBottomLeftPixel) {
  TShown shown;
  auto* button = new TLumButton(&shown.Parent);
  button->setGeometry(0, 0, 12, 12);
  button->show();
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(qRgb(0, 255, 0));
  picture.setPixel(0, 3, qRgb(255, 0, 255));  // bottom-left: the key
  picture.setPixel(1, 0, qRgb(255, 0, 255));
  button->SetGraphic(picture);
  button->SetTransparent(true);
  // 12x12 leaves 10x10 inside: the picture sits at (4,4) raised, (3,3) plain.
  const QImage image = button->grab().toImage();
  const QPoint origin = button->GraphicRect.topLeft();
  EXPECT_EQ(image.pixel(origin + QPoint(1, 0)) | 0xFF000000u, qRgb(201, 211, 235));
  EXPECT_EQ(image.pixel(origin + QPoint(2, 2)) | 0xFF000000u, qRgb(0, 255, 0));
}

TEST(OxRadioButton, PressSelectsWithinItsGroupAndParentOnly) {
  TShown shown;
  QWidget other(&shown.Parent);
  TOxRadioButton* group[3];
  for (auto& b : group) {
    b = new TOxRadioButton(&shown.Parent);
    b->GroupIndex = 1;
    b->resize(120, 33);
  }
  auto* zero = new TOxRadioButton(&shown.Parent);  // GroupIndex 0: a group too
  auto* zero2 = new TOxRadioButton(&shown.Parent);
  auto* elsewhere = new TOxRadioButton(&other);
  elsewhere->GroupIndex = 1;
  elsewhere->SetFocuse(true);
  group[0]->SetFocuse(true);
  zero->SetFocuse(true);
  int clicks = 0;
  for (auto* b : group) QObject::connect(b, &TOxButton::Click, [&] { ++clicks; });

  // Pressing the selected one changes nothing but still clicks.
  Press(group[0]);
  Release(group[0]);
  EXPECT_TRUE(group[0]->Focuse());
  EXPECT_EQ(clicks, 1);

  // Pressed and released outside: selected at the press, no click.
  Press(group[1]);
  EXPECT_FALSE(group[0]->Focuse());
  Release(group[1], {500, 500});
  EXPECT_TRUE(group[1]->Focuse());
  EXPECT_EQ(clicks, 1);

  EXPECT_TRUE(zero->Focuse());       // other group untouched
  EXPECT_TRUE(elsewhere->Focuse());  // other parent untouched
  Press(zero2);
  EXPECT_FALSE(zero->Focuse());
  EXPECT_TRUE(zero2->Focuse());

  // A double click's second press selects nothing and raises no click.
  SendMouse(group[2], QEvent::MouseButtonDblClick);
  Release(group[2]);
  EXPECT_FALSE(group[2]->Focuse());
  EXPECT_EQ(clicks, 1);

  group[1]->SetFocuse(false);  // leaves the group with none
  for (auto* b : group) EXPECT_FALSE(b->Focuse());
}

TEST(OxRadioButton, CaptionTurnsActiveColourUnderThePointerUnlessSelected) {
  TShown shown;
  auto* button = new TOxRadioButton(&shown.Parent);
  button->setGeometry(0, 0, 120, 33);
  button->SetCaption("Image");
  button->SetFont(QFont("Sans Serif", 12, QFont::Bold), clWindowText);
  button->show();
  // Reddish pixels in the caption's area, clear of the frame and the LED.
  const auto redPixels = [button] {
    const QImage image = button->grab().toImage();
    int count = 0;
    for (int y = 2; y < 31; ++y)
      for (int x = 2; x < 120 - 11 - 10; ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++count;
      }
    return count;
  };
  EXPECT_EQ(redPixels(), 0);
  Enter(button);
  EXPECT_TRUE(button->MouseInside);
  EXPECT_GT(redPixels(), 10);
  Press(button);  // now selected: the font's colour again
  EXPECT_EQ(redPixels(), 0);
  EXPECT_EQ(Pixel(button, 0, 0), qRgb(255, 0, 0));  // selection frame
  // The lit LED: its centre is ActiveColor.
  EXPECT_EQ(Pixel(button, 120 - 11 + 5, (33 - 11) / 2 + 5), qRgb(255, 0, 0));
  Leave(button);
  EXPECT_FALSE(button->MouseInside);
}
