#pragma once
// Where the caption line goes for each caption location (its font, colour
// and text come through QtConvert.h).

#include <QtCore/Qt>
#include <cstdint>
#include <optional>

#include "QtConvert.h"

struct TCaptionPlace {
  bool Visible = true;
  bool Top = true;
  Qt::Alignment Alignment = Qt::AlignLeft;
};
// 0 hides the caption; 1..6 top or bottom, left, middle or right. Other
// values are no place at all (nullopt): the caller keeps what it had.
std::optional<TCaptionPlace> CaptionPlace(uint8_t location);
