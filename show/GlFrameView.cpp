#include "GlFrameView.h"

#include <algorithm>

#include "Bitmap32.h"
#include "DisplayGl.h"
#include "PicShow.h"

TFramePresenter FramePresenterFor(const QByteArray& forced, bool hosted,
                                  const QString& glRenderer) {
  // Another program's window cannot take a window of ours made anew for GL.
  if (hosted || forced == "plain" || glRenderer.isEmpty()) return TFramePresenter::fpPlain;
  if (forced == "gl") return TFramePresenter::fpGl;
  // Software GL would draw each frame again on the processor, after the
  // engine has drawn it there: the plain path costs less.
  return IsSoftwareGl(glRenderer) ? TFramePresenter::fpPlain : TFramePresenter::fpGl;
}

TFramePresenter ChooseFramePresenter(bool hosted) {
  const QByteArray forced = qgetenv("SAVER_PRESENTER");
  // Making a GL context takes a moment of the start, a large one with
  // software GL: only when the answer depends on it.
  if (hosted || forced == "plain") return TFramePresenter::fpPlain;
  if (forced != "gl" && !MayHaveGraphicsCard()) return TFramePresenter::fpPlain;
  return FramePresenterFor(forced, hosted, DisplayGlRenderer());
}

namespace {

// The frame's quad, from its corners (0..1) and its share of the widget.
const char* const VertexShader = R"(
attribute highp vec2 Corner;
uniform highp vec2 Extent;
varying highp vec2 TexCoord;
void main() {
  TexCoord = Corner;
  gl_Position = vec4(-1.0 + 2.0 * Corner.x * Extent.x, 1.0 - 2.0 * Corner.y * Extent.y, 0.0, 1.0);
}
)";

// The engine's words are 0xFFRRGGBB, in memory B, G, R, A: sent as they
// are and put in order here, where it costs nothing.
const char* const FragmentShader = R"(
uniform sampler2D Frame;
varying highp vec2 TexCoord;
void main() {
  gl_FragColor = vec4(texture2D(Frame, TexCoord).bgr, 1.0);
}
)";

}  // namespace

TGlFrameView::TGlFrameView(TPicShow& engine, QWidget* parent)
    : QOpenGLWidget(parent), Engine(engine) {}

TGlFrameView::~TGlFrameView() {
  // The base class drops the context after this: its farewell must not
  // reach what is already gone.
  if (QOpenGLContext* own = context()) disconnect(own, nullptr, this, nullptr);
  makeCurrent();
  ReleaseGl();
  doneCurrent();
}

void TGlFrameView::ReleaseGl() {
  if (Texture) glDeleteTextures(1, &Texture);
  Texture = 0;
  TextureWidth = TextureHeight = 0;
  Corners.destroy();
  Program.reset();
}

void TGlFrameView::initializeGL() {
  initializeOpenGLFunctions();
  // A context made anew (the widget moved to another window) starts empty.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    ReleaseGl();
    doneCurrent();
  });
  WholeFrame = true;
  Program = std::make_unique<QOpenGLShaderProgram>();
  Program->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader);
  Program->addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader);
  Program->bindAttributeLocation("Corner", 0);
  Program->link();
  static const GLfloat corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
  Corners.create();
  Corners.bind();
  Corners.allocate(corners, sizeof corners);
  Corners.release();
  glGenTextures(1, &Texture);
  glBindTexture(GL_TEXTURE_2D, Texture);
  // Pixel for pixel: the frame is never scaled at a device ratio of 1.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void TGlFrameView::AddChangedRows(int32_t top, int32_t bottom) {
  if (top >= bottom) return;
  if (PendingTop >= PendingBottom) {
    PendingTop = top;
    PendingBottom = bottom;
  } else {
    PendingTop = std::min(PendingTop, top);
    PendingBottom = std::max(PendingBottom, bottom);
  }
}

void TGlFrameView::UploadRows(const uint32_t* pixels, int32_t top, int32_t bottom) {
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, TextureWidth, bottom - top, GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels + size_t(top) * size_t(TextureWidth));
}

void TGlFrameView::paintGL() {
  ++PresentCount;
  // Beside a frame smaller than the view (a resize during a transition),
  // the view shows its colour, as the plain path does.
  glClearColor(GetRValue(Engine.Color) / 255.0f, GetGValue(Engine.Color) / 255.0f,
               GetBValue(Engine.Color) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const int32_t w = Engine.Width(), h = Engine.Height();
  if (w <= 0 || h <= 0 || !Texture || !Program) return;
  glBindTexture(GL_TEXTURE_2D, Texture);
  if (w != TextureWidth || h != TextureHeight) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    TextureWidth = w;
    TextureHeight = h;
    WholeFrame = true;
  }
  // Rows of full width, one after another: no row length to tell GL.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const int32_t top = std::max(0, PendingTop), bottom = std::min(h, PendingBottom);
  if (WholeFrame) {
    Engine.CatchUpFrame();
    UploadRows(Engine.Frame().Bits(), 0, h);
  } else if (top < bottom) {
    // A transition in flight draws just the changed rows; an ended or
    // stopped one holds its last frame already.
    if (Engine.Animating()) {
      Scratch.resize(size_t(w) * size_t(h));
      Engine.RenderFrameInto(TFrameBand(Scratch.data(), w, h).Rows(top, bottom));
      UploadRows(Scratch.data(), top, bottom);
    } else {
      UploadRows(Engine.Frame().Bits(), top, bottom);
    }
  }
  WholeFrame = false;
  PendingTop = PendingBottom = 0;

  Program->bind();
  Program->setUniformValue("Frame", 0);
  Program->setUniformValue("Extent", float(w) / float(std::max(1, width())),
                           float(h) / float(std::max(1, height())));
  Corners.bind();
  Program->enableAttributeArray(0);
  Program->setAttributeBuffer(0, GL_FLOAT, 0, 2);
  glDisable(GL_BLEND);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  Program->disableAttributeArray(0);
  Corners.release();
  Program->release();
}
