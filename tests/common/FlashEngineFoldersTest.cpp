// Where a player looks for the Flash engine, and the copy saverpack and the
// player make of it, on folders made by the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FlashEngineFolders.h"

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path, const std::string& bytes = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An engine: the module and the emulator's files side by side.
void Engine(const fs::path& folder) {
  Touch(folder / "libsaverflash.so", "module of " + folder.string());
  Touch(folder / "ruffle.js", "engine");
  Touch(folder / "0123.wasm", "wasm");
}

class FlashEngineSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "flash-folders-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
      if (const char* value = std::getenv(name)) Saved.emplace_back(name, value);
    setenv("HOME", (Root / "home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
  }
  void TearDown() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) unsetenv(name);
    for (const auto& [name, value] : Saved) setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(Root);
  }

  std::string Found(const fs::path& exeFolder) const {
    const auto engine = FindFlashEngine(exeFolder.string());
    if (!engine) return "none";
    EXPECT_EQ(engine->Module, engine->FilesDir + "/libsaverflash.so");
    return fs::relative(engine->FilesDir, Root).string();
  }

  fs::path Root;
  std::vector<std::pair<std::string, std::string>> Saved;
};

TEST_F(FlashEngineSearch, EachPlaceIsSearchedInItsTurn) {
  const fs::path bin = Root / "any/bin";
  // Without the variables: the base-directory defaults, then the prefix
  // the player was built for (once, if it is one of them).
  std::vector<std::string> expected = {(bin / "flash").string(),
                                       (Root / "any/share/saver/flash").string(),
                                       (Root / "home/.local/share/saver/flash").string(),
                                       "/usr/local/share/saver/flash", "/usr/share/saver/flash"};
  const std::string builtFor = SAVER_TEST_INSTALL_DATADIR "/saver/flash";
  if (std::find(expected.begin(), expected.end(), builtFor) == expected.end())
    expected.push_back(builtFor);
  EXPECT_EQ(FlashEngineFolders(bin.string()), expected);

  // From the last place to the first, each engine that appears wins over
  // those found before. A relative folder in the variables counts for nothing.
  const std::string dirs = (Root / "dirs1").string() + ":relative:" + (Root / "dirs2").string();
  setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
  expected = {expected[0],
              expected[1],
              expected[2],
              (Root / "dirs1/saver/flash").string(),
              (Root / "dirs2/saver/flash").string(),
              builtFor};
  EXPECT_EQ(FlashEngineFolders(bin.string()), expected);
  EXPECT_EQ(Found(bin), "none");
  // Only part of an engine is no engine.
  Touch(Root / "dirs2/saver/flash/libsaverflash.so");
  Touch(Root / "dirs2/saver/flash/ruffle.js");
  EXPECT_EQ(Found(bin), "none");
  Touch(Root / "dirs2/saver/flash/0123.wasm");
  EXPECT_EQ(Found(bin), "dirs2/saver/flash");
  Engine(Root / "dirs1/saver/flash");
  EXPECT_EQ(Found(bin), "dirs1/saver/flash");
  Engine(Root / "home/.local/share/saver/flash");
  EXPECT_EQ(Found(bin), "home/.local/share/saver/flash");
  setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
  EXPECT_EQ(Found(bin), "dirs1/saver/flash");
  Engine(Root / "data/saver/flash");
  EXPECT_EQ(Found(bin), "data/saver/flash");
  EXPECT_EQ(FlashUserFolder(), (Root / "data/saver/flash").string());
  Engine(Root / "any/share/saver/flash");
  EXPECT_EQ(Found(bin), "any/share/saver/flash");
  Engine(bin / "flash");
  EXPECT_EQ(Found(bin), "any/bin/flash");
  // A saver in some other folder finds the installed ones.
  EXPECT_EQ(Found(Root / "desktop"), "data/saver/flash");
}

TEST_F(FlashEngineSearch, TheCopyHoldsEveryFileOfTheEngine) {
  const fs::path from = Root / "prefix/share/saver/flash";
  Engine(from);
  Touch(from / "LICENSE_MIT", "licence");
  Touch(from / "core.ruffle.0123.js", "chunk");
  const auto engine = FindFlashEngine((Root / "prefix/bin").string());
  ASSERT_TRUE(engine);
  const fs::path to = Root / "home/.local/share/saver/flash";
  Touch(to / "ruffle.js", "an older engine");
  EXPECT_EQ(CopyFlashEngine(*engine, to.string()), "");
  for (const char* name :
       {"libsaverflash.so", "ruffle.js", "0123.wasm", "LICENSE_MIT", "core.ruffle.0123.js"})
    EXPECT_EQ(ReadAll(to / name), ReadAll(from / name)) << name;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(to)) files += entry.is_regular_file();
  EXPECT_EQ(files, 5u);  // and no partial copy
  EXPECT_EQ(Found(Root / "elsewhere"), "home/.local/share/saver/flash");

  // A target that cannot be made is said, not passed over.
  Touch(Root / "file");
  EXPECT_NE(CopyFlashEngine(*engine, (Root / "file/flash").string()), "");
}

}  // namespace
