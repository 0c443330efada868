#include "FlashRenderer.h"

#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

namespace {

// The display's GL renderer, or an empty text when it has no GL at all.
QString DisplayGl() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
  const auto* name = context.functions()->glGetString(GL_RENDERER);
  const QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : "";
  context.doneCurrent();
  return renderer;
}

}  // namespace

bool IsSoftwareGl(const QString& glRenderer) {
  if (glRenderer.isEmpty()) return true;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "SwiftShader",
                               "Software Rasterizer", "Microsoft Basic Render"})
    if (glRenderer.contains(QLatin1String(software), Qt::CaseInsensitive)) return true;
  return false;
}

TFlashRenderer ChooseFlashRenderer() {
  const QByteArray forced = qgetenv("SAVER_FLASH_RENDERER");
  if (forced == "hardware") return TFlashRenderer::frHardware;
  if (forced == "software") return TFlashRenderer::frSoftware;
  if (forced == "canvas") return TFlashRenderer::frCanvas;
  return IsSoftwareGl(DisplayGl()) ? TFlashRenderer::frSoftware : TFlashRenderer::frHardware;
}

QByteArray ChromiumFlags(TFlashRenderer renderer, const QByteArray& userFlags) {
  QByteArray flags = userFlags;
  const auto add = [&flags](const QByteArray& flag) {
    if (!flags.split(' ').contains(flag)) flags += (flags.isEmpty() ? "" : " ") + flag;
  };
  // Without a graphics card the web engine refuses WebGL: its own software
  // GL is allowed here instead.
  if (renderer == TFlashRenderer::frSoftware)
    for (const QByteArray flag : {"--ignore-gpu-blocklist", "--enable-unsafe-swiftshader"})
      add(flag);
  // The engine's WebAssembly compiled by the baseline compiler alone: the
  // optimising one, run in the background on everything, held the first
  // movie back by seconds on a small machine and its code took tens of
  // megabytes, and the movies played no lighter for it. The user's own
  // engine flags win.
  if (!flags.contains("--js-flags")) add("--js-flags=--liftoff-only");
  return flags;
}

QString PageRenderer(TFlashRenderer renderer) {
  return renderer == TFlashRenderer::frCanvas ? "canvas" : "webgl";
}
