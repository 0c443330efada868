// The install from a "flash" folder beside the executable, for later runs of
// a player whose engine would not start, on folders made by the test.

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

void Engine(const QString& folder) {
  Touch(folder + "/libsaverflash.so", "module");
  Touch(folder + "/ruffle.js", "engine");
  Touch(folder + "/0123.wasm", "wasm");
}

struct TUserFolder {
  QTemporaryDir Root;
  TUserFolder() { setenv("XDG_DATA_HOME", qPrintable(Root.path() + "/data"), 1); }
  ~TUserFolder() { unsetenv("XDG_DATA_HOME"); }
  QString User() const { return Root.path() + "/data/saver/flash"; }
};

}  // namespace

TEST(FlashFiles, AFlashFolderBesideTheSaverIsCopiedForLaterRuns) {
  TUserFolder home;
  const QString saverFolder = home.Root.path() + "/desktop";
  QDir().mkpath(saverFolder);
  EXPECT_FALSE(InstallFlashEngine(saverFolder.toStdString()));  // nothing to install

  Engine(saverFolder + "/flash");
  Touch(saverFolder + "/flash/LICENSE_MIT", "licence");
  EXPECT_TRUE(InstallFlashEngine(saverFolder.toStdString()));
  // Found from anywhere now, not only beside the saver.
  const auto found = FindFlashEngine((home.Root.path() + "/elsewhere").toStdString());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->FilesDir, home.User().toStdString());
  QFile copy(home.User() + "/LICENSE_MIT");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), "licence");
}
