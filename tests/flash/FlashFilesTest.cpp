// Where the player looks for the Flash engine, and the install from a
// "flash" folder beside the executable, on folders made by the test.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdlib>

#include "FlashEngine.h"

namespace {

void Touch(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The module and the emulator's files in one folder, or split like an install.
void Engine(const QString& moduleFolder, const QString& filesFolder) {
  Touch(moduleFolder + "/libsaverflash.so", "module");
  Touch(filesFolder + "/ruffle.js", "engine");
  Touch(filesFolder + "/0123.wasm", "wasm");
}

struct TUserFolder {
  QTemporaryDir Root;
  TUserFolder() { setenv("XDG_DATA_HOME", qPrintable(Root.path() + "/data"), 1); }
  ~TUserFolder() { unsetenv("XDG_DATA_HOME"); }
  QString User() const { return Root.path() + "/data/saver/flash"; }
};

}  // namespace

TEST(FlashFiles, FoundBesideThePlayerThenInTheUsersFolder) {
  TUserFolder home;
  const QString root = home.Root.path();
  EXPECT_FALSE(FindFlashEngine((root + "/build/bin").toStdString()));

  // Only part of an engine is no engine.
  Touch(root + "/build/lib/saver/libsaverflash.so");
  Touch(root + "/build/share/saver/flash/ruffle.js");
  EXPECT_FALSE(FindFlashEngine((root + "/build/bin").toStdString()));

  Engine(home.User(), home.User());
  auto found = FindFlashEngine((root + "/build/bin").toStdString());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Module, (home.User() + "/libsaverflash.so").toStdString());
  EXPECT_EQ(found->FilesDir, home.User().toStdString());

  // Beside the player (build tree, installed layout) comes first.
  Touch(root + "/build/share/saver/flash/0123.wasm");
  found = FindFlashEngine((root + "/build/bin").toStdString());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Module, (root + "/build/lib/saver/libsaverflash.so").toStdString());
  EXPECT_EQ(found->FilesDir, (root + "/build/share/saver/flash").toStdString());
}

TEST(FlashFiles, AFlashFolderBesideTheSaverIsCopiedForLaterRuns) {
  TUserFolder home;
  const QString saverFolder = home.Root.path() + "/desktop";
  QDir().mkpath(saverFolder);
  EXPECT_FALSE(InstallFlashEngine(saverFolder.toStdString()));  // nothing to install

  Engine(saverFolder + "/flash", saverFolder + "/flash");
  Touch(saverFolder + "/flash/LICENSE_MIT", "licence");
  EXPECT_FALSE(FindFlashEngine(saverFolder.toStdString()));  // not used where it is
  EXPECT_TRUE(InstallFlashEngine(saverFolder.toStdString()));
  const auto found = FindFlashEngine(saverFolder.toStdString());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->FilesDir, home.User().toStdString());
  for (const char* name : {"libsaverflash.so", "ruffle.js", "0123.wasm", "LICENSE_MIT"}) {
    QFile copy(home.User() + "/" + name);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name;
    QFile original(saverFolder + "/flash/" + name);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll()) << name;
  }
  EXPECT_TRUE(QDir(home.User()).entryList({"*.part"}).isEmpty());
}
