#include <QtCore/QCoreApplication>

#include "SaverApp.h"

int main(int argc, char** argv) {
  // The Flash module's web engine, loaded after the application object
  // exists, needs this set before it is made; it costs nothing otherwise.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return RunSaver(argc, argv);
}
