#include "FlashRenderer.h"

#include <QtCore/QList>

#include "DisplayGl.h"

TFlashRenderer ChooseFlashRenderer() {
  const QByteArray forced = qgetenv("SAVER_FLASH_RENDERER");
  if (forced == "hardware") return TFlashRenderer::frHardware;
  if (forced == "software") return TFlashRenderer::frSoftware;
  if (forced == "canvas") return TFlashRenderer::frCanvas;
  const bool card = MayHaveGraphicsCard() && !IsSoftwareGl(DisplayGlRenderer());
  return card ? TFlashRenderer::frHardware : TFlashRenderer::frSoftware;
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
  // megabytes, and the movies played no lighter for it. Each function is
  // compiled when it is first called: a movie calls a small part of the
  // engine, and compiling all of it ahead took 50 MB more of the page's
  // memory for nothing. The web engine cuts its flags at spaces, the script
  // engine its own at any white space: a tab keeps them one argument. The
  // user's own engine flags win.
  if (!flags.contains("--js-flags")) add("--js-flags=--liftoff-only\t--wasm-lazy-compilation");
  return flags;
}

QString PageRenderer(TFlashRenderer renderer) {
  return renderer == TFlashRenderer::frCanvas ? "canvas" : "webgl";
}
