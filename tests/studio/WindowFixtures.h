#pragma once
// Small media folders for the project and window tests, made on the spot.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <ostream>
#include <string>
#include <vector>

// Test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

inline void WritePicture(const QString& path, QColor color, QSize size = {64, 48}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  image.save(path);
}

// pictures/ (two JPEGs, a PNG, a subfolder), a film and a piece of music:
// the player takes films and music as they are, so any bytes do.
inline QString MakeMediaFolder(const QTemporaryDir& dir) {
  const QString root = dir.filePath("media");
  WritePicture(root + "/pictures/a_summit.jpg", Qt::red);
  WritePicture(root + "/pictures/b_valley.png", Qt::green);
  WritePicture(root + "/pictures/c/lake.jpg", Qt::blue);
  // A camera's name: no caption.
  QFile::copy(root + "/pictures/a_summit.jpg", root + "/pictures/img_0001.jpg");
  WriteBytes(root + "/flight.mp4", QByteArray("a film", 6));
  WriteBytes(root + "/theme.mp3", QByteArray("a tune", 6));
  return root;
}

// Any file will do as the player: a saver is its bytes with the package behind.
inline QString MakePlayer(const QTemporaryDir& dir) {
  const QString path = dir.filePath("player");
  WriteBytes(path, QByteArray("#!/bin/sh\nexit 0\n"));
  return path;
}

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}
