#pragma once
// How the caption line looks: the header's font and text turned into Qt's,
// and where the caption goes for each caption location.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <optional>
#include <string>

#include "UnitScreenSaverFile.h"

// Header strings are 8-bit: UTF-8 when the bytes are valid UTF-8 (what the
// authoring tool writes), else Latin-1 (older packages).
QString DecodeHeaderText(const std::string& bytes);

// The stored font at the same pixel height it had on its 96-dpi desktop;
// "MS Sans Serif", which no Linux desktop has, becomes the desktop's own
// sans-serif face.
QFont ToQFont(const TFont& font);

// A colour value, a system colour resolved through the palette.
QColor ToQColor(TColor color, const QPalette& palette);

struct TCaptionPlace {
  bool Visible = true;
  bool Top = true;
  Qt::Alignment Alignment = Qt::AlignLeft;
};
// 0 hides the caption; 1..6 top or bottom, left, middle or right. Other
// values are no place at all (nullopt): the caller keeps what it had.
std::optional<TCaptionPlace> CaptionPlace(uint8_t location);
