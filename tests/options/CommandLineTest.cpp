#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "CommandLine.h"
#include "SaverApp.h"
#include "TestFiles.h"
#include "UnitScreenSaverFile.h"

TEST(CommandLine, EveryRowOfTheArgumentTable) {
  // What each start asks for: the run mode, the package file, the host's
  // window (-1: none, 0: the root window), whether it is refused, and how
  // many arguments were passed over with a warning.
  struct TCase {
    std::vector<std::string> Args;
    const char* Environment;
    uint8_t RunMode;
    std::string PackageFile;
    int64_t Host;
    bool Refused;
    size_t Warnings;
  };
  const char* const none = nullptr;
  const TCase cases[] = {
      {{}, none, 0, "", -1, false, 0},
      {{"/s"}, none, 0, "", -1, false, 0},
      {{"-S"}, none, 0, "", -1, false, 0},
      {{"--show"}, none, 0, "", -1, false, 0},
      {{"-c"}, none, 1, "", -1, false, 0},
      {{"/c"}, none, 1, "", -1, false, 0},
      {{"/C"}, none, 1, "", -1, false, 0},
      {{"/c:1234"}, none, 1, "", -1, false, 0},
      {{"--configure"}, none, 1, "", -1, false, 0},
      {{"--configure", "my.pkg"}, none, 1, "my.pkg", -1, false, 0},
      {{"--configure", ""}, none, 1, "", -1, false, 1},
      {{"--configure", "--root"}, none, 1, "", -1, false, 1},
      {{"/c:"}, none, 0, "", -1, false, 1},  // no handle after the colon
      {{"/c:12x"}, none, 0, "", -1, false, 1},
      {{"-c:12"}, none, 0, "", -1, false, 1},  // the handle form is the slash form only
      {{"-config"}, none, 0, "", -1, false, 1},
      {{"-c", "my.pkg"}, none, 1, "", -1, false, 1},  // a file comes with --configure only
      {{"show.pkg", "-c"}, none, 1, "", -1, false, 1},
      {{"/p", "1234"}, none, 0, "", 1234, false, 0},
      {{"/P", "0x4A0000b"}, none, 0, "", 0x4A0000B, false, 0},
      {{"--window-id", "0x1e00007"}, none, 0, "", 0x1E00007, false, 0},
      {{"-window-id", "31457287"}, none, 0, "", 31457287, false, 0},
      {{"--root"}, none, 0, "", 0, false, 0},
      {{"-root"}, none, 0, "", 0, false, 0},
      // The host's environment: for every show request, below a named window.
      {{}, "0x600001", 0, "", 0x600001, false, 0},
      {{"--root"}, "0x600001", 0, "", 0x600001, false, 0},
      {{"/s"}, "6291457", 0, "", 6291457, false, 0},
      {{"--window-id", "77"}, "0x600001", 0, "", 77, false, 0},
      {{"-c"}, "0x600001", 1, "", -1, false, 0},
      {{}, "", 0, "", -1, false, 0},
      {{}, "window", 0, "", -1, true, 0},
      // Malformed window ids are refused rather than shown full screen.
      {{"/p"}, none, 0, "", -1, true, 0},
      {{"--window-id", "0"}, none, 0, "", -1, true, 0},
      {{"--window-id", "-5"}, none, 0, "", -1, true, 0},
      {{"--window-id", "0x"}, none, 0, "", -1, true, 0},
      {{"--window-id", "0x100000000"}, none, 0, "", -1, true, 0},
      {{"--window-id", "12abc"}, none, 0, "", -1, true, 0},
      {{"--window-id", "4294967296"}, none, 0, "", -1, true, 0},
      // The first request decides; others and unknown arguments are passed over.
      {{"--root", "-c"}, none, 0, "", 0, false, 1},
      {{"-c", "--root"}, none, 1, "", -1, false, 1},
      {{"--root", "--window-id", "9"}, none, 0, "", 9, false, 0},
      {{"--window-id", "9", "--window-id", "10"}, none, 0, "", 9, false, 1},
      {{"--anything", "-x", "/q"}, none, 0, "", -1, false, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args) + " with " +
                 (c.Environment ? c.Environment : "(not set)"));
    const TCommandLine got = ParseCommandLine(c.Args, c.Environment);
    EXPECT_EQ(got.RunMode, c.RunMode);
    EXPECT_EQ(got.PackageFile, c.PackageFile);
    EXPECT_EQ(got.Hosted, c.Host >= 0);
    if (c.Host >= 0) {
      EXPECT_EQ(int64_t(got.HostWindow), c.Host);
    }
    EXPECT_EQ(!got.Error.empty(), c.Refused) << got.Error;
    EXPECT_EQ(got.Warnings.size(), c.Warnings) << testing::PrintToString(got.Warnings);
    EXPECT_FALSE(got.Help || got.Version);
  }
  // The warning names the argument it passed over.
  EXPECT_EQ(ParseCommandLine({"--frobnicate"}).Warnings,
            std::vector<std::string>{"ignoring the unknown argument \"--frobnicate\""});
  for (const char* arg : {"--help", "-h"}) EXPECT_TRUE(ParseCommandLine({"-c", arg}).Help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).Version);
  // An idle daemon's start is a show like any other, only marked.
  const TCommandLine idle = ParseCommandLine({"--idle", "/s"});
  EXPECT_TRUE(idle.Idle);
  EXPECT_EQ(idle.RunMode, 0);
  EXPECT_TRUE(idle.Warnings.empty());
  EXPECT_FALSE(ParseCommandLine({"/s"}).Idle);
}

TEST(CommandLine, ConfigureOpensOnlyPackageFilesAndLeavesOtherFilesAlone) {
  const TTempFolder temp("commandline");
  const std::string folder = temp.Path + "/";
  const auto write = [&](const std::string& name, const std::string& bytes) {
    WriteAll(folder + name, bytes);
    return folder + name;
  };
  const auto read = ReadAll;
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
