#include "Caption.h"

#include <QtCore/QStringDecoder>
#include <QtGui/QFontDatabase>

#include "Placement.h"

QString DecodeHeaderText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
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
  result.setPixelSize(pixels > 0 ? pixels : 11);
  result.setBold((font.Style & fsBold) != 0);
  result.setItalic((font.Style & fsItalic) != 0);
  result.setUnderline((font.Style & fsUnderline) != 0);
  result.setStrikeOut((font.Style & fsStrikeOut) != 0);
  return result;
}

QColor ToQColor(TColor color, const QPalette& palette) {
  if (color == clWindowText) return palette.color(QPalette::WindowText);
  if (color == clBackground) return palette.color(QPalette::Window);
  if (IsSystemColor(color)) return palette.color(QPalette::WindowText);
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

std::optional<TCaptionPlace> CaptionPlace(uint8_t location) {
  static constexpr Qt::Alignment Across[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  if (location == 0) return TCaptionPlace{false};
  if (location > 6) return std::nullopt;
  return TCaptionPlace{true, location <= 3, Across[(location - 1) % 3]};
}
