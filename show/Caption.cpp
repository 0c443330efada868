/*
 * Computes caption placement arithmetically from one location number.
 */
#include "Caption.h"

std::optional<TCaptionPlace> CaptionPlace(uint8_t location) {
  static constexpr Qt::Alignment Across[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  if (location == 0) return TCaptionPlace{false};
  if (location > 6) return std::nullopt;
  // Location 5: above 3, so bottom; (5 - 1) % 3 = 1, centred.
  return TCaptionPlace{true, location <= 3, Across[(location - 1) % 3]};
}
