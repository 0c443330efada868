// Shows the options dialog of a sample package on one page and saves a
// picture of it: options_screenshot PAGE [OUT.png], PAGE one of general,
// image, video, flash, music, about, font (the caption font dialog). Without
// OUT it stays open for a look.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "UnitOption.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s general|image|video|flash|music|about [out.png]\n", argv[0]);
    return 2;
  }
  const QString page = QString::fromLatin1(argv[1]).toLower();

  TSingleFile package;
  package.Title = "Deep Ocean";
  package.AuthorName = "Sea && Sky Studio";
  package.CopyrightNotice = "Copyright (C) 2026 Sea && Sky Studio";
  package.WebSite = "www.example.com";
  package.EMail = "saver@example.com";
  package.NoteText =
      "Pictures of the deep sea, with music.\r\nPress any key or move the mouse to end the "
      "show.\r\nThis screen saver is free to share.";
  package.ShowOptionPage = 1;
  package.ShowBanner = 1;
  package.CaptionLocation = 5;
  package.ImageEnlargeFit = 1;
  package.MovieDisplaySize = 6;
  package.FlashDisplaySize = 4;
  package.FlashAutoFlip = 1;
  package.MusicInterval = 5;
  // A banner of our own, loaded from disk as an author's banner would be.
  const QString banner = QDir::temp().filePath(QStringLiteral("options-screenshot-banner.png"));
  QImage picture(440, 64, QImage::Format_RGB32);
  {
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 440, 0);
    gradient.setColorAt(0, QColor(10, 40, 90));
    gradient.setColorAt(1, QColor(40, 150, 190));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans Serif"), 22, QFont::Bold));
    painter.drawText(picture.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter, package.Title.c_str());
  }
  picture.save(banner);
  package.BannerImage = banner.toStdString();
  for (uint8_t kind : {ikImage, ikWindowsMedia, ikFlash}) package.MediaItems.Add().Kind = kind;
  package.MusicItems.Add().Kind = ikWindowsMedia;

  TStartupState startup;
  startup.TempDir = QDir::tempPath().toStdString();
  TFormOption form(package, startup);
  QFile::remove(banner);
  const char* const names[] = {"general", "image", "video", "flash", "music"};
  TOxRadioButton* buttons[] = {form.Pages->OxRadioButton1, form.Pages->OxRadioButton2,
                               form.Pages->OxRadioButton3, form.Pages->OxRadioButton4,
                               form.Pages->OxRadioButton5};
  for (int i = 0; i < 5; ++i)
    if (page == QLatin1String(names[i])) {
      buttons[i]->SetFocuse(true);
      form.Pages->OxRadioButton1Click(buttons[i]);
    }
  if (page == "about") form.PageControl1->setCurrentWidget(form.TabSheet4);
  form.show();
  if (argc < 3) return app.exec();
  const QString out = QString::fromLocal8Bit(argv[2]);
  int result = 1;
  QTimer::singleShot(700, [&] {
    // The whole window, frame and title included, as the desktop shows it.
    QWidget* window = page == "font" ? QApplication::activeModalWidget() : &form;
    if (window) {
      const QRect frame = window->frameGeometry();
      const QPixmap shot =
          window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
      result = shot.save(out) ? 0 : 1;
    }
    if (page == "font" && window) window->close();
    app.exit(result);
  });
  // "font": the caption font dialog over the General page.
  if (page == "font") {
    form.Pages->sbtnCaptionFontClick();
    return result;
  }
  return app.exec();
}
