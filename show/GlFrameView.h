#pragma once
// The transition view's GL presenter: where the display has a graphics
// card, frames reach the screen through the window's GL swap, synchronised
// with the display, so that no frame ever tears. The frame lives in a
// texture that takes only the rows each frame changed; the engine draws
// those rows, as the plain path does, and nothing else is sent.
//
// The widget draws into a texture of its own; the window composes it with
// the widgets over it and swaps at the default format's interval of one
// refresh (the player never changes it): a frame never tears.
//
// Adding a GL widget to a window already shown makes Qt recreate its native
// window: the presenter is chosen once, before the show window is shown.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QOpenGLFunctions>
#include <QtOpenGL/QOpenGLBuffer>
#include <QtOpenGL/QOpenGLShaderProgram>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <cstdint>
#include <memory>
#include <vector>

class TPicShow;

enum class TFramePresenter { fpPlain, fpGl };

// From SAVER_PRESENTER as given ("gl", "plain", or empty for the automatic
// choice), whether the show lies in another program's window, and the
// display's GL renderer (empty: no GL). A hosted show and a display without
// GL always keep the plain path; automatically, GL only on a graphics card.
TFramePresenter FramePresenterFor(const QByteArray& forced, bool hosted, const QString& glRenderer);
// The same from the environment and the display itself; asks the display
// only when the answer depends on it.
TFramePresenter ChooseFramePresenter(bool hosted);

class TGlFrameView final : public QOpenGLWidget, private QOpenGLFunctions {
 public:
  TGlFrameView(TPicShow& engine, QWidget* parent);
  ~TGlFrameView() override;

  // The rows [top, bottom) of the engine's current frame differ from the
  // texture's; they are drawn and sent at the next paint.
  void AddChangedRows(int32_t top, int32_t bottom);
  // The whole frame is sent at the next paint (it changed outside a
  // transition, or the texture is gone).
  void InvalidateFrame() { WholeFrame = true; }
  // Frames presented so far.
  int64_t Presents() const { return PresentCount; }

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  void UploadRows(const uint32_t* pixels, int32_t top, int32_t bottom);
  void ReleaseGl();

  TPicShow& Engine;
  std::unique_ptr<QOpenGLShaderProgram> Program;
  QOpenGLBuffer Corners{QOpenGLBuffer::VertexBuffer};
  GLuint Texture = 0;
  int32_t TextureWidth = 0;
  int32_t TextureHeight = 0;
  bool WholeFrame = true;
  int32_t PendingTop = 0;
  int32_t PendingBottom = 0;
  // The changed rows of a frame in flight are drawn here and sent from here:
  // the engine's own frame keeps an older moment until it catches up.
  std::vector<uint32_t> Scratch;
  int64_t PresentCount = 0;
};
