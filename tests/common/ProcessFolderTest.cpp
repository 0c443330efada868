// The folders of processes that run side by side, and the lock that lets one
// of them play the music.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "ProcessFolder.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

class ProcessFolder : public ::testing::Test {
 protected:
  TTempFolder Temp{"processfolder"};
  const std::string Dir = Temp.Path;
  size_t Entries() const {
    return size_t(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()));
  }
};

TEST_F(ProcessFolder, EachIsPrivateSeparateAndGoesWithAllItHolds) {
  auto first = std::make_unique<TProcessFolder>(Dir);
  const TProcessFolder second(Dir);
  ASSERT_NE(first->Path(), second.Path());
  for (const std::string& path : {first->Path(), second.Path()}) {
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(Dir));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  const std::string gone = first->Path();
  fs::create_directory(gone + "/sub");
  std::ofstream(gone + "/clip.mp4") << "x";
  std::ofstream(gone + "/sub/a.jpg") << "x";
  first.reset();
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(gone + ".lock"));
  EXPECT_TRUE(fs::exists(second.Path()));
  EXPECT_EQ(Entries(), 2u);  // the second's folder and its lock file
}

TEST_F(ProcessFolder, OnlyFoldersOfEndedProcessesAreCleared) {
  // Left by a process that was killed: its lock file is held by no one.
  fs::create_directory(Dir + "/run-dead01");
  std::ofstream(Dir + "/run-dead01/clip.mp4") << "x";
  std::ofstream(Dir + "/run-dead01.lock");
  // Killed after its folder's lock went and before the folder did.
  fs::create_directory(Dir + "/run-dead02");
  // Not ours to judge.
  std::ofstream(Dir + "/music.lock");
  fs::create_directory(Dir + "/configure-abc");
  const TProcessFolder running(Dir);  // a live process's lock is held
  std::ofstream(running.Path() + "/clip.mp4") << "x";

  const TProcessFolder next(Dir);
  EXPECT_FALSE(fs::exists(Dir + "/run-dead01"));
  EXPECT_FALSE(fs::exists(Dir + "/run-dead01.lock"));
  EXPECT_FALSE(fs::exists(Dir + "/run-dead02"));
  EXPECT_TRUE(fs::exists(running.Path() + "/clip.mp4"));
  EXPECT_TRUE(fs::exists(Dir + "/music.lock"));
  EXPECT_TRUE(fs::exists(Dir + "/configure-abc"));
  EXPECT_EQ(Entries(), 6u);
}

TEST_F(ProcessFolder, AFolderThatCannotBeMadeIsAnError) {
  EXPECT_ANY_THROW(TProcessFolder(Dir + "/missing"));
}

TEST_F(ProcessFolder, TheLockHasOneHolderAtATime) {
  const std::string path = Dir + "/music.lock";
  auto first = TFileLock::TryTake(path);
  ASSERT_TRUE(first);
  EXPECT_FALSE(TFileLock::TryTake(path));
  // Moved, it is still held; let go, the next to ask takes it.
  auto moved = std::make_unique<TFileLock>(std::move(*first));
  first.reset();
  EXPECT_FALSE(TFileLock::TryTake(path));
  moved.reset();
  EXPECT_TRUE(TFileLock::TryTake(path));
  EXPECT_FALSE(TFileLock::TryTake(Dir + "/missing/music.lock"));
}

}  // namespace
