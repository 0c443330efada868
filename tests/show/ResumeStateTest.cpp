// Where a hosted show goes on after its host restarted it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "ItemList.h"
#include "ResumeState.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

class ResumeState : public ::testing::Test {
 protected:
  void SetUp() override { Fill(-1); }
  // The lists of a small saver; change names one thing to differ in.
  void Fill(int change) {
    Media.Clear();
    Music.Clear();
    for (const char* name : {"a.jpg", "b.jpg", "c.mp4"}) {
      TItemRecord& item = Media.Add();
      item.MediaFile = name;
      item.Kind = 1;
      item.Location = 100;
    }
    Music.Add().MediaFile = change == 3 ? "other.ogg" : "theme.ogg";
    if (change == 0) Media.Add().MediaFile = "d.jpg";
    if (change == 1) Media.Add().Location = 200;
    if (change == 2) Music.Add();
  }
  std::string Key() const { return ItemListsKey(Media, Music); }
  TTempFolder Temp{"resumestate"};
  const std::string Dir = Temp.Path;
  TItemList Media, Music;
};

TEST_F(ResumeState, APointSavedIsTheOneLoadedForTheSameSaverAndItems) {
  const TResumeState state(Dir + "/state/saver", Dir + "/show", Key());
  EXPECT_FALSE(state.Load());  // nothing saved yet
  state.Save({2, 7, 0, 3.5});
  state.Save({0, 8, 1, 61.25});  // each item replaces the last
  EXPECT_EQ(TResumeState(Dir + "/state/saver", Dir + "/./show", Key()).Load(),
            (TResumePoint{0, 8, 1, 61.25}));
  // Small, and no temporary file left beside it.
  EXPECT_LT(fs::file_size(state.Path()), 100u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir + "/state/saver"), fs::directory_iterator()),
            1);
  // Another saver keeps its own, and so does the same saver on another monitor.
  EXPECT_FALSE(TResumeState(Dir + "/state/saver", Dir + "/other", Key()).Load());
  EXPECT_FALSE(TResumeState(Dir + "/state/saver", Dir + "/show", Key(), "800,0").Load());
}

TEST_F(ResumeState, ChangedItemsStartAgain) {
  const std::string before = Key();
  TResumeState(Dir, Dir + "/show", before).Save({1, 3, 0});
  for (int change = 0; change < 4; ++change) {
    Fill(change);
    EXPECT_NE(Key(), before) << "change " << change;
    EXPECT_FALSE(TResumeState(Dir, Dir + "/show", Key()).Load()) << "change " << change;
  }
  Fill(-1);
  EXPECT_TRUE(TResumeState(Dir, Dir + "/show", Key()).Load());
}

// The music's place came later: a file without it goes on at the start of
// the piece, and a reader that knows nothing of it finds the rest as before.
TEST_F(ResumeState, FilesWithAndWithoutTheMusicPlaceReadEitherWay) {
  const TResumeState state(Dir, Dir + "/show", Key());
  const std::string older = "saver resume 1\nitems " + Key() + "\nitem 1\ntransition 3\nmusic 2\n";
  std::ofstream(state.Path(), std::ios::trunc) << older;
  EXPECT_EQ(state.Load(), (TResumePoint{1, 3, 2, 0}));

  state.Save({1, 3, 2, 12.5});
  std::ifstream in(state.Path());
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text, older + "position 12.500\n");
}

TEST_F(ResumeState, ADamagedFileIsNoPoint) {
  const TResumeState state(Dir, Dir + "/show", Key());
  state.Save({1, 3, 0});
  const std::string good = [&] {
    std::ifstream in(state.Path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  for (const std::string& text :
       {std::string(), good.substr(0, good.size() / 2),
        std::string("saver resume 2\n") + good.substr(good.find('\n') + 1),
        good.substr(0, good.find("item ")) + "item -4\n",
        good.substr(0, good.find("position ")) + "position -1\n",
        good.substr(0, good.find("position ")) + "position x\n",
        good.substr(0, good.find("position ")) + "place 4\n"}) {
    std::ofstream(state.Path(), std::ios::trunc) << text;
    EXPECT_FALSE(state.Load()) << text;
  }
}

TEST_F(ResumeState, TheFolderFollowsTheBaseDirectoryRules) {
  const char* oldState = getenv("XDG_STATE_HOME");
  const std::string saved = oldState ? oldState : "", home = getenv("HOME") ? getenv("HOME") : "";
  setenv("XDG_STATE_HOME", "/var/x", 1);
  EXPECT_EQ(ResumeStateFolder(), "/var/x/saver");
  setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored
  setenv("HOME", Dir.c_str(), 1);
  EXPECT_EQ(ResumeStateFolder(), Dir + "/.local/state/saver");
  setenv("HOME", home.c_str(), 1);
  if (oldState)
    setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

}  // namespace
