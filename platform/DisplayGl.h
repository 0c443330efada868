#pragma once
// What draws GL on this display: the show's frame presenter and the Flash
// engine both choose by it, since software GL costs the processor more than
// the plain path it would replace.

#include <QtCore/QString>

// False where the display surely has no graphics card for GL: an X server
// without any direct-rendering extension (Xvfb, a remote display) gives
// only software GL; windows drawn in memory have none either. Asks the
// server, without loading GL, which would cost a software renderer a large
// part of the start; true on other displays.
bool MayHaveGraphicsCard();

// The display's GL renderer, or an empty text when it has no GL at all.
// Needs the application object; makes and drops a context of its own.
QString DisplayGlRenderer();

// True for the GL renderers that draw on the processor (and for none).
bool IsSoftwareGl(const QString& glRenderer);
