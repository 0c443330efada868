/*
 * Tells displays that may draw GL on a graphics card from those that would draw it on the
 * processor. One test only asks the X server for extensions and creates no GL context; another
 * makes a short-lived context to read the renderer's name, which the last matches against known
 * software renderers.
 */
#include "DisplayGl.h"

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <cstdlib>
#include <cstring>
#include <vector>

bool MayHaveGraphicsCard() {
  // Windows drawn in memory have no display to swap with.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  // Without an X11 connection, as on Wayland, there is no server to ask, so the answer stays true.
  if (!connection) return true;
  // Mesa's drivers reach the card through DRI3 or DRI2, NVIDIA's through
  // its own extension; all asked at once, one round trip.
  std::vector<xcb_query_extension_cookie_t> cookies;
  for (const char* name : {"DRI3", "DRI2", "NV-GLX"})
    cookies.push_back(xcb_query_extension(connection, uint16_t(strlen(name)), name));
  bool present = false;
  // Each reply is collected even after a hit, since an unread one would stay queued in the
  // connection. A null reply counts as absent.
  for (const xcb_query_extension_cookie_t cookie : cookies)
    if (xcb_query_extension_reply_t* reply =
            xcb_query_extension_reply(connection, cookie, nullptr)) {
      present = present || reply->present;
      free(reply);
    }
  return present;
}

QString DisplayGlRenderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
  const auto* name = context.functions()->glGetString(GL_RENDERER);
  // Copied while the context is still current, because the string belongs to GL.
  const QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : "";
  context.doneCurrent();
  return renderer;
}

bool IsSoftwareGl(const QString& glRenderer) {
  // DisplayGlRenderer gives an empty name when no context could be made.
  if (glRenderer.isEmpty()) return true;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "SwiftShader",
                               "Software Rasterizer", "Microsoft Basic Render"})
    if (glRenderer.contains(QLatin1String(software), Qt::CaseInsensitive)) return true;
  return false;
}
