// The floor the show's start-up is measured against: a bare Qt window over
// the whole screen, with the show window's flags, filled with one colour.
//
// usage: bare_window RRGGBB

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QColor colour(QString("#") + (argc > 1 ? argv[1] : "000000"));
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, colour);
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.setGeometry(QGuiApplication::primaryScreen()->geometry());
  window.show();
  return application.exec();
}
