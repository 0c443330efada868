// File-system questions, the private temporary folder and names taken from
// a package.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FileErrors.h"
#include "UnitGlobe.h"

namespace {

// Each test runs with TMPDIR pointing at a new folder of its own, so that GetTempDir works in
// there. The environment belongs to the whole process, so TearDown must put the earlier value back
// for the tests that follow.
class Globe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "globetest-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    if (const char* old = std::getenv("TMPDIR")) OldTmp = old;
    // OldTmp is empty both for an unset TMPDIR and for one set to nothing; this flag tells
    // TearDown which of the two to restore.
    HadTmp = std::getenv("TMPDIR") != nullptr;
    setenv("TMPDIR", (Dir + "/").c_str(), 1);  // a trailing separator is dropped
    Private = Dir + "/saver-" + std::to_string(getuid());
  }
  void TearDown() override {
    if (HadTmp)
      setenv("TMPDIR", OldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(Dir);
  }
  std::string Dir, Private, OldTmp;
  bool HadTmp = false;
};

TEST_F(Globe, PathExistsForFilesFoldersAndPatterns) {
  std::ofstream(Dir + "/a.jpg") << "x";
  EXPECT_TRUE(PathExists(Dir + "/a.jpg"));
  EXPECT_TRUE(PathExists(Dir));
  EXPECT_TRUE(PathExists(Dir + "/*.jpg"));
  EXPECT_TRUE(PathExists(Dir + "/?.jpg"));
  EXPECT_FALSE(PathExists(Dir + "/*.png"));
  EXPECT_FALSE(PathExists(Dir + "/b.jpg"));
  EXPECT_FALSE(PathExists(""));
  // Brackets are plain characters, with or without a wildcard beside them.
  std::ofstream(Dir + "/photo[1].jpg") << "x";
  EXPECT_TRUE(PathExists(Dir + "/photo[1].jpg"));
  EXPECT_TRUE(PathExists(Dir + "/photo[1]*"));
  // Read as a set, [ap] would match both a.jpg and photo[1].jpg, which are there by now.
  EXPECT_FALSE(PathExists(Dir + "/[ap]*.jpg"));
  // Wildcards in a folder part match nothing, though a file is there.
  std::filesystem::create_directory(Dir + "/sub");
  std::ofstream(Dir + "/sub/c.jpg") << "x";
  EXPECT_TRUE(PathExists(Dir + "/sub/*.jpg"));
  EXPECT_FALSE(PathExists(Dir + "/*/c.jpg"));
  EXPECT_FALSE(PathExists(Dir + "/s?b/c.jpg"));
}

TEST_F(Globe, TempDirIsAPrivateFolderUnderTmpdir) {
  const std::string dir = GetTempDir();
  EXPECT_EQ(dir, Private);
  struct stat st {};
  // lstat does not follow links, so a link to a folder would fail the next check.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetTempDir(), dir);  // found again, not an error
}

TEST_F(Globe, TempDirTightensAnOpenFolderOfOurs) {
  ASSERT_EQ(mkdir(Private.c_str(), 0777), 0);
  // The umask may take bits away from mkdir's mode; chmod sets all of them.
  ASSERT_EQ(chmod(Private.c_str(), 0777), 0);
  GetTempDir();
  struct stat st {};
  ASSERT_EQ(lstat(Private.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Globe, TempDirRefusesWhatStandsInItsPlace) {
  // A link planted by someone else would redirect every extracted file.
  ASSERT_EQ(mkdir((Dir + "/elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink((Dir + "/elsewhere").c_str(), Private.c_str()), 0);
  EXPECT_THROW(GetTempDir(), EFCreateError);
  // Removes the link alone, which frees the name for a plain file.
  ASSERT_EQ(unlink(Private.c_str()), 0);
  std::ofstream(Private) << "a file";
  EXPECT_THROW(GetTempDir(), EFCreateError);
}

TEST_F(Globe, TempDirFallsBackToTmp) {
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempDir(), "/tmp/saver-" + std::to_string(getuid()));
}

TEST(TempFilePath, KeepsOnlyThePlainLastComponent) {
  struct TCase {
    const char* Name;
    const char* Expected;
  };
  // Both kinds of slash separate components, so "..\\..\\x" leaves "x". A name that merely begins
  // with dots, such as "..hidden", is kept.
  const TCase cases[] = {
      {"clip.avi", "/t/clip.avi"},  {"..\\..\\x", "/t/x"},
      {"a/../../b", "/t/b"},        {"c:\\music\\song.mp3", "/t/song.mp3"},
      {"/etc/passwd", "/t/passwd"}, {"..hidden", "/t/..hidden"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TempFilePath("/t", c.Name), c.Expected) << c.Name;
  // What remains after the last separator is nothing ("dir\\"), "." or "..", none of which can
  // name a file.
  for (const char* bad : {"", ".", "..", "a/..", "dir\\", "x/."})
    EXPECT_THROW(TempFilePath("/t", bad), EFCreateError) << bad;
  // No private folder: no path at all, never one in the root.
  EXPECT_THROW(TempFilePath("", "banner.png"), EFCreateError);
}

TEST(Paths, StoredBackslashNamesBecomeNative) {
  EXPECT_EQ(JoinPath("/opt/saver", "media\\a.jpg"), "/opt/saver/media/a.jpg");
  // The root already ends in a separator, so no second one is added.
  EXPECT_EQ(JoinPath("/", "a.jpg"), "/a.jpg");
  EXPECT_EQ(ExtractFileDir("/opt/saver/bin"), "/opt/saver");
  // The root keeps its slash, while a name without any separator has no folder part.
  EXPECT_EQ(ExtractFileDir("/bin"), "/");
  EXPECT_EQ(ExtractFileDir("bin"), "");
}

}  // namespace
