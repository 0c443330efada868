#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "CommandLine.h"
#include "SaverApp.h"
#include "UnitScreenSaverFile.h"

TEST(CommandLine, ConfigureRequestsOpenTheDialogEverythingElseRunsTheShow) {
  struct TCase {
    std::vector<std::string> Args;
    TCommandLine Expected;
  };
  const TCase cases[] = {
      {{}, {0, ""}},
      {{"-c"}, {1, ""}},
      {{"/c"}, {1, ""}},
      {{"/C"}, {1, ""}},
      {{"/c:1234"}, {1, ""}},
      {{"--configure"}, {1, ""}},
      {{"--configure", "my.pkg"}, {1, "my.pkg"}},
      {{"--configure", ""}, {1, ""}},
      {{"/c:"}, {0, ""}},  // no handle after the colon
      {{"/c:12x"}, {0, ""}},
      {{"-c:12"}, {0, ""}},  // the handle form is the slash form only
      {{"-config"}, {0, ""}},
      {{"/s"}, {0, ""}},  // run the show
      {{"/p", "1234"}, {0, ""}},
      {{"show.pkg", "-c"}, {0, ""}},  // only the first argument is a request
      {{"-c", "my.pkg"}, {1, ""}},    // a file comes with --configure only
  };
  for (const TCase& c : cases) {
    const TCommandLine got = ParseCommandLine(c.Args);
    EXPECT_EQ(got.RunMode, c.Expected.RunMode) << testing::PrintToString(c.Args);
    EXPECT_EQ(got.PackageFile, c.Expected.PackageFile) << testing::PrintToString(c.Args);
  }
}

TEST(CommandLine, ConfigureOpensOnlyPackageFilesAndLeavesOtherFilesAlone) {
  const std::string folder = testing::TempDir();
  const auto write = [&](const std::string& name, const std::string& bytes) {
    const std::string path = folder + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  };
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string message;

  // A file that is not a package: refused, and never truncated by OK.
  const std::string photo = write("configure-photo.jpg", "\xFF\xD8\xFF\xE0 not a header");
  TSingleFile package;
  EXPECT_FALSE(OpenPackageForConfigure(package, photo, message));
  EXPECT_NE(message.find(photo), std::string::npos);
  EXPECT_EQ(read(photo), "\xFF\xD8\xFF\xE0 not a header");
  EXPECT_FALSE(package.Save());

  EXPECT_FALSE(OpenPackageForConfigure(package, folder + "configure-missing.pkg", message));
  EXPECT_NE(message.find("for writing"), std::string::npos) << message;

  // A package whose header ends early is refused for what it is, untouched.
  const std::string whole = write("configure-whole.pkg", "");
  {
    TSingleFile written;
    written.Title = "Cut short";
    written.AttachStream(std::make_unique<TFileStream>(whole, TFileStream::fmCreate));
    written.WriteHeader();
  }
  const std::string cut = read(whole).substr(0, 40);
  const std::string damaged = write("configure-damaged.pkg", cut);
  EXPECT_FALSE(OpenPackageForConfigure(package, damaged, message));
  EXPECT_NE(message.find("damaged"), std::string::npos) << message;
  EXPECT_NE(message.find(damaged), std::string::npos) << message;
  EXPECT_EQ(message.find("for writing"), std::string::npos) << message;
  EXPECT_EQ(read(damaged), cut);
  EXPECT_FALSE(package.Save());

  // An empty file takes a header; a package file opens for writing.
  const std::string empty = write("configure-empty.pkg", "");
  ASSERT_TRUE(OpenPackageForConfigure(package, empty, message));
  package.Title = "Written";
  EXPECT_TRUE(package.Save());
  package.Close();
  ASSERT_TRUE(OpenPackageForConfigure(package, empty, message));
  EXPECT_EQ(package.Title, "Written");
}
