/*
 * Turns the package's header bytes, fonts and colours into their Qt counterparts. Font names pass
 * through the same decoding as other header texts.
 */
#include "QtConvert.h"

#include <QtCore/QStringDecoder>
#include <QtGui/QFontDatabase>

#include "Placement.h"
#include "UnitScreenSaverFile.h"

QString DecodeHeaderText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  // One invalid sequence sends the whole text to Latin-1, which has a character for every byte: a
  // lone E9 becomes é.
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

QFont ToQFont(const TFont& font) {
  QFont result;
  if (font.Name.empty() || font.Name == "MS Sans Serif") {
    result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    result.setStyleHint(QFont::SansSerif);
  } else {
    result.setFamily(DecodeHeaderText(font.Name));
  }
  // Points as the 96-dpi desktop the package was made on turned them into pixels.
  const int32_t pixels = MulDiv(font.Size > 0 ? font.Size : 8, 96, 72);
  // Size 12 gives 12 * 96 / 72 = 16 pixels. Qt accepts only pixel sizes above zero, hence the
  // fallback.
  result.setPixelSize(pixels > 0 ? pixels : 11);
  result.setBold((font.Style & fsBold) != 0);
  result.setItalic((font.Style & fsItalic) != 0);
  result.setUnderline((font.Style & fsUnderline) != 0);
  result.setStrikeOut((font.Style & fsStrikeOut) != 0);
  return result;
}

QColor ToQColor(TColor color, const QPalette& palette) {
  // Tested before the general case, so the desktop colour never ends up as the text colour, which
  // all other system colours share.
  if (color == clBackground) return palette.color(QPalette::Highlight);
  if (IsSystemColor(color)) return palette.color(QPalette::WindowText);
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

TColor ResolveColor(TColor color, const QPalette& palette) {
  const QColor resolved = ToQColor(color, palette);
  return RGB(uint8_t(resolved.red()), uint8_t(resolved.green()), uint8_t(resolved.blue()));
}
