#pragma once
// How the package's texts, fonts and colours look on this desktop. The show
// window and the options dialog both go through here, so a caption looks the
// same in both.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <string>

#include "Types.h"

struct TFont;

// Header strings are 8-bit: UTF-8 when the bytes are valid UTF-8 (what the
// authoring tool writes), else Latin-1 (older packages).
QString DecodeHeaderText(const std::string& bytes);

// The stored font at the same pixel height it had on its 96-dpi desktop;
// "MS Sans Serif", which no Linux desktop has, becomes the desktop's own
// sans-serif face.
QFont ToQFont(const TFont& font);

// A colour value; a system colour is resolved through the palette (the
// desktop colour, which Qt does not know, becomes the palette's highlight).
QColor ToQColor(TColor color, const QPalette& palette);

// The same as a plain colour value, for painters that know no palette.
TColor ResolveColor(TColor color, const QPalette& palette);
