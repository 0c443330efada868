#include "DisplayGl.h"

#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

QString DisplayGlRenderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
  const auto* name = context.functions()->glGetString(GL_RENDERER);
  const QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : "";
  context.doneCurrent();
  return renderer;
}

bool IsSoftwareGl(const QString& glRenderer) {
  if (glRenderer.isEmpty()) return true;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "SwiftShader",
                               "Software Rasterizer", "Microsoft Basic Render"})
    if (glRenderer.contains(QLatin1String(software), Qt::CaseInsensitive)) return true;
  return false;
}
