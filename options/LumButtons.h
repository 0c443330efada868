#pragma once
// The push button of the options dialog: a shaded fill, a one-pixel frame, an
// optional picture and caption, and an optional radio-group behaviour. It
// never takes the keyboard focus: it works with the mouse only.

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "Types.h"

enum TButtonStyle : uint8_t { bsNormal = 0, bsFlat = 1, bsFlat3D = 2 };
enum TFillState : uint8_t { fsLighter = 0, fsPlain = 1, fsDarker = 2 };
enum TFrameState : uint8_t { frRaised = 0, frBox = 1, frSunken = 2 };
enum TMouseEventKind : uint8_t { meEnter = 0, meLeave = 1, meDown = 2, meUp = 3 };

constexpr float LighterFactor = 1.15f;
constexpr float DarkerFactor = 0.85f;
constexpr TColor LumButtonColor = 15455177;  // RGB 201, 211, 235

// Each of red, green and blue scaled by the single-precision factor, cut to a
// whole number and capped at 255. The product is taken at full precision, so
// the factors' own rounding shows (100 * 1.15f gives 114).
TColor ShadeColor(TColor color, float factor);

// (FillState, FrameState) after a mouse event in a style; an unknown style or
// event leaves both unchanged.
void UpdateStateFor(uint8_t style, uint8_t event, uint8_t& fillState, uint8_t& frameState);

// Where picture and caption go inside a w x h button; rectangles not touched
// by a case keep what they held.
void CalcLayoutFor(int w, int h, QSize picture, int captionHeight, bool hasCaption,
                   uint8_t frameState, QRect& graphicRect, QRect& captionRect, QRect& innerRect);

class TLumButton : public QWidget {
  Q_OBJECT
 public:
  explicit TLumButton(QWidget* parent = nullptr);

  uint8_t FillState = fsPlain;
  uint8_t FrameState = frRaised;
  QRect GraphicRect;
  QRect CaptionRect;
  QRect InnerRect;
  int Group = 0;
  TColor Color = LumButtonColor;
  // Text colour of the font (a Qt font carries no colour of its own).
  TColor FontColor = clWindowText;

  uint8_t ButtonStyle() const { return FButtonStyle; }
  const QImage& Graphic() const { return FGraphic; }
  const QString& Caption() const { return FCaption; }
  bool Checked() const { return FChecked; }
  bool Transparent() const { return FTransparent; }

  void SetButtonStyle(uint8_t value);
  void SetGraphic(const QImage& value);  // a null image empties it
  void SetCaption(const QString& value);
  void SetChecked(bool value);
  void SetTransparent(bool value);

  void UpdateState(uint8_t event);
  void ResetState();

  virtual void PaintBackground(QPainter& painter);
  virtual void PaintFrame(QPainter& painter);
  virtual void PaintGraphic(QPainter& painter);
  virtual void PaintCaption(QPainter& painter);
  virtual void CalcLayout();
  virtual void UncheckGroup();

 signals:
  void Click();
  void DblClick();
  void MouseDown(QMouseEvent* event);
  void MouseUp(QMouseEvent* event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  uint8_t FButtonStyle = bsNormal;
  QImage FGraphic;
  QString FCaption;
  bool FChecked = false;
  bool FTransparent = false;
  bool Pressed = false;  // a press began on us: its release may be a click
};
