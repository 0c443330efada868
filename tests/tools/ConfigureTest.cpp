// saverpack configure in-process: the player's options dialog on a saver's
// settings, driven as a user would, and what OK and Cancel leave behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTabWidget>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ConfigureSaver.h"
#include "SaverMaker.h"
#include "TestFiles.h"
#include "UnitGlobe.h"
#include "UnitOption.h"

namespace {

namespace fs = std::filesystem;

// Builds a small saver, works the options dialog on it as a user would, and checks what the saver
// file holds afterwards. The fixture makes a saver with one picture and one piece of music in a
// folder of its own; each test then hands ConfigureSaver a callback that presses the controls of
// the dialog it is given. OK must rewrite the settings behind untouched program and media bytes,
// while Cancel and Escape must leave the file as it was. The main function creates the
// QApplication before the tests run, because the dialogs need one.
class Configure : public ::testing::Test {
 protected:
  void SetUp() override {
    // A temporary folder of this test's own, to see what is left in it.
    if (const char* previous = getenv("TMPDIR")) PreviousTmp = previous;
    setenv("TMPDIR", Dir.c_str(), 1);
    std::ofstream(Dir + "/player", std::ios::binary) << "PLAYER IMAGE";
    std::ofstream(Dir + "/a.jpg", std::ios::binary) << "\xFF\xD8\xFF picture";
    std::ofstream(Dir + "/b.mp3", std::ios::binary) << "music";
    TCreateOptions options;
    options.OutPath = Saver = Dir + "/saver";
    options.PlayerPath = Dir + "/player";
    options.Inputs = {Dir + "/a.jpg", Dir + "/b.mp3"};
    options.Sets = {"Title=Configured", "ImageInterval=12"};
    CreatePackage(options);
  }
  void TearDown() override {
    // An empty PreviousTmp means TMPDIR was unset or empty before the test, and in both cases it
    // ends up unset.
    if (PreviousTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", PreviousTmp.c_str(), 1);
  }

  TTempFolder Temp{"configure"};
  // Members are initialised in the order they are declared, so Dir has to stay below Temp, whose
  // Path it copies.
  const std::string Dir = Temp.Path;
  std::string Saver, PreviousTmp;
};

// Tells a file replaced by an equal copy from one left alone: a rename over the saver gives it
// another inode even when the bytes agree.
ino_t Inode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

TEST_F(Configure, OkWritesTheDialogsSettingsIntoTheSaver) {
  const std::string before = ReadAll(Saver);
  // Taken before the dialog changes the file. The bytes in front of this offset are the part that
  // saving must not alter.
  const int64_t headerOffset = SaverHeaderOffset(Saver);
  std::string shownTitle;
  const bool saved = ConfigureSaver(Saver, [&](TFormOption& dialog) {
    shownTitle = dialog.windowTitle().toStdString();
    // The saver hides its settings from its users, not from its author.
    EXPECT_EQ(dialog.PageControl1->count(), 2);
    EXPECT_EQ(dialog.Pages->spinImageInterval->value(), 12);
    dialog.Pages->chDisableMouse->setChecked(true);
    dialog.Pages->spinImageInterval->setValue(42);
    dialog.Button1Click();  // OK
  });
  EXPECT_TRUE(saved);
  EXPECT_EQ(shownTitle, "Configured Properties");

  TSingleFile result;
  OpenSaver(result, Saver);
  EXPECT_EQ(result.DisableMouse, 1);
  EXPECT_EQ(result.ImageInterval, 42);
  EXPECT_EQ(result.Title, "Configured");
  EXPECT_EQ(result.ShowOptionPage, 0);
  ASSERT_EQ(result.MediaItems.Count(), 1);
  ASSERT_EQ(result.MusicItems.Count(), 1);
  const std::string after = ReadAll(Saver);
  EXPECT_EQ(after.substr(0, size_t(headerOffset)), before.substr(0, size_t(headerOffset)));
  TItemRecord picture;
  result.MediaItems.GetItem(0, picture);
  // The offset comes from the rewritten header but still has to find the picture's bytes.
  EXPECT_EQ(after.substr(size_t(picture.Location), size_t(picture.Size)), "\xFF\xD8\xFF picture");
  // The copy the dialog saved into is gone.
  EXPECT_TRUE(fs::is_empty(GetTempDir()));
}

TEST_F(Configure, CancelLeavesTheSaverUntouched) {
  const std::string before = ReadAll(Saver);
  const ino_t inode = Inode(Saver);
  EXPECT_FALSE(ConfigureSaver(Saver, [](TFormOption& dialog) {
    dialog.Pages->chDisableMouse->setChecked(true);
    dialog.Button2Click();  // Cancel
  }));
  EXPECT_EQ(ReadAll(Saver), before);
  EXPECT_EQ(Inode(Saver), inode);  // not even replaced by an equal copy

  EXPECT_THROW(ConfigureSaver(Dir + "/player"), ESaverPackError);
  EXPECT_EQ(ReadAll(Dir + "/player"), "PLAYER IMAGE");
}

TEST_F(Configure, OkReachesTheInstalledCopyAndEscapeLeavesBothAlone) {
  const char* previous = getenv("HOME");
  // The value is copied because setenv may invalidate the pointer getenv returned; later the
  // pointer serves just to tell whether HOME was set.
  const std::string previousHome = previous ? previous : "";
  setenv("HOME", (Dir + "/home").c_str(), 1);
  InstallSaver(Saver, "");
  const std::string copy = Dir + "/home/.local/bin/saver";
  // Returns ChangeSaver's report: empty after Escape, and one line naming the installed copy after
  // OK.
  const auto configure = [&](bool ok) {
    return ChangeSaver(Saver, [&] {
      return ConfigureSaver(Saver, [&](TFormOption& dialog) {
        dialog.Pages->spinImageInterval->setValue(42);
        if (ok) {
          dialog.Button1Click();
        } else {
          QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(&dialog, &escape);
        }
      });
    });
  };
  const std::string before = ReadAll(Saver);
  EXPECT_EQ(configure(false), "");
  EXPECT_EQ(ReadAll(Saver), before);
  EXPECT_EQ(ReadAll(copy), before);
  EXPECT_EQ(configure(true), "updated the installed copy " + copy + "\n");
  TSingleFile installed;
  OpenSaver(installed, copy);
  EXPECT_EQ(installed.ImageInterval, 42);
  EXPECT_EQ(ReadAll(copy), ReadAll(Saver));
  if (previous)
    setenv("HOME", previousHome.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a platform the caller has already chosen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
