#include <gtest/gtest.h>

#include "CommandLine.h"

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
