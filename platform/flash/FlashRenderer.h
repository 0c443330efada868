#pragma once
// Which renderer draws the movies. The emulator's canvas renderer draws
// gradients, filters and blend modes wrongly, so movies are drawn by WebGL:
// the graphics card's where it serves, else the web engine's own software
// WebGL; the canvas only where the page gets no WebGL at all (the emulator
// falls back to it by itself). Chosen once, before the web engine starts:
// its flags cannot change afterwards.

#include <QtCore/QByteArray>
#include <QtCore/QString>

enum class TFlashRenderer { frHardware, frSoftware, frCanvas };

// From SAVER_FLASH_RENDERER ("hardware", "software", "canvas": for
// measuring each), else from the display's own GL renderer.
TFlashRenderer ChooseFlashRenderer();

// The web engine's flags for the renderer and the emulator, added to those
// the user gave.
QByteArray ChromiumFlags(TFlashRenderer renderer, const QByteArray& userFlags);

// The name the page takes ("webgl" or "canvas").
QString PageRenderer(TFlashRenderer renderer);
