// gallery -o FILE.png [startPicture targetPicture]
// A contact sheet of every transition effect at 25, 50 and 75 percent, each
// cell labelled with the effect's number and name.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Effects.h"
#include "Pictures.h"

namespace {

// Both pictures are cut to the same cell size, then one pass over the effect table renders the
// stages of each transition and paints them into a single sheet, which is reduced to a palette and
// saved. The pictures load before the sheet is created, so an unreadable one ends the run with
// status 1 and writes nothing. Bad arguments end it earlier with status 2.
constexpr int32_t CellW = 120, CellH = 75;
constexpr int32_t Gap = 4, LabelH = 15, PerRow = 4;
constexpr int32_t Stages[] = {25, 50, 75};

// The picture scaled to cover a cell and cut to it around its middle.
TBitmap32 CellPicture(const std::string& path) {
  const TBitmap32 source = LoadPictureFile(path);
  // The larger ratio makes both sides reach the cell: a 400x200 source gives 0.3 and 0.375, so it
  // becomes 150x75 and loses 15 columns at each side.
  const double scale = std::max(double(CellW) / source.Width(), double(CellH) / source.Height());
  const int32_t w = std::max(CellW, int32_t(source.Width() * scale + 0.5));
  const int32_t h = std::max(CellH, int32_t(source.Height() * scale + 0.5));
  const TBitmap32 scaled = ScalePicture(source, w, h);
  TBitmap32 cell(CellW, CellH);
  cell.Draw(-(w - CellW) / 2, -(h - CellH) / 2, scaled);
  return cell;
}

QImage ToImage(const TBitmap32& b) {
  // The bitmap's layout is QImage's RGB32: one copy makes it independent.
  return QImage(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
                QImage::Format_RGB32)
      .copy();
}

int Usage() {
  std::fprintf(stderr, "usage: gallery -o FILE.png [startPicture targetPicture]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, start = GALLERY_DEFAULT_START, target = GALLERY_DEFAULT_TARGET;
  int32_t positional = 0;
  for (int32_t i = 1; i < argc; ++i) {
    // A trailing -o without a file name fails this test and falls through to the usage message, as
    // does a third picture.
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
      output = argv[++i];
    else if (positional == 0 && argv[i][0] != '-')
      start = argv[i], ++positional;
    else if (positional == 1 && argv[i][0] != '-')
      target = argv[i], ++positional;
    else
      return Usage();
  }
  // Pictures come as a pair or not at all; with none, both defaults stay in place.
  if (output.empty() || positional == 1) return Usage();
  // This has to precede the QGuiApplication constructor, which picks the platform plugin. A value
  // already set by the user wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  TBitmap32 first, second;
  try {
    first = CellPicture(start);
    second = CellPicture(target);
  } catch (const EPictureError& e) {
    std::fprintf(stderr, "gallery: %s\n", e.what());
    return 1;
  }

  const int32_t blockW = 3 * CellW + 2 * Gap, blockH = LabelH + CellH;
  // Rounds up so that a partly filled last row still gets its space: 9 effects need 3 rows.
  const int32_t rows = (EffectCount + PerRow - 1) / PerRow;
  QImage sheet(PerRow * blockW + (PerRow + 1) * 3 * Gap, rows * (blockH + 2 * Gap) + 2 * Gap,
               QImage::Format_RGB32);
  sheet.fill(QColor(32, 32, 36));
  QPainter painter(&sheet);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(QColor(230, 230, 230));

  TBitmap32 frame;
  for (int32_t i = 0; i < EffectCount; ++i) {
    const TEffect& effect = EffectTable()[i];
    // Index 5 lands in column 1, row 1, at x = 12 + 380 = 392 and y = 8 + 98 = 106.
    const int32_t x = 3 * Gap + (i % PerRow) * (blockW + 3 * Gap);
    const int32_t y = 2 * Gap + (i / PerRow) * (blockH + 2 * Gap);
    painter.drawText(QRect(x, y, blockW, LabelH), Qt::AlignLeft | Qt::AlignVCenter,
                     QString("%1  %2").arg(effect.Number).arg(effect.Name));
    for (int32_t k = 0; k < 3; ++k) {
      RenderTransition(first, second, uint8_t(effect.Number), Stages[k] / 100.0, frame);
      painter.drawImage(x + k * (CellW + Gap), y + LabelH, ToImage(frame));
    }
  }
  painter.end();
  // A palette keeps the sheet small enough to keep in the repository.
  const QImage small = sheet.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
  // The format is named, so the file is PNG whatever its extension; a low quality value means
  // stronger compression here, not lost detail.
  if (!small.save(QString::fromStdString(output), "PNG", 9)) {
    std::fprintf(stderr, "gallery: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
