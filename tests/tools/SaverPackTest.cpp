// The authoring tool end to end: the real executable run as a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct TRun {
  int Status = -1;
  std::string Out, Err;
};

class SaverPack : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "saverpack-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    Player = In("player");
    WriteAll(Player, "#!/bin/sh\n# pretend player\nexit 0\n");
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string In(const std::string& name) const { return Dir + "/" + name; }

  // Runs the tool from "/" so that manifest-relative paths are really
  // resolved against the manifest's folder, not the working folder.
  TRun Run(std::vector<std::string> args, const std::string& tool = SAVERPACK_PATH) const {
    const std::string out = In(".stdout"), err = In(".stderr");
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      if (chdir("/") != 0) _exit(127);
      std::vector<char*> argv{const_cast<char*>(tool.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    TRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  TRun Create(const json& manifest, const std::string& out = "out.scr") const {
    WriteAll(In("m/manifest.json"), manifest.dump());
    return Run({"create", "-o", In(out), "--player", Player, In("m/manifest.json")});
  }

  json List(const std::string& path) const {
    const TRun run = Run({"list", path});
    EXPECT_EQ(run.Status, 0) << run.Err;
    return json::parse(run.Out);
  }

  // Only OUT itself may appear: no temporary file is left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Dir, Player;
};

const char* const DeclarationOrder[] = {"HeaderMagic",
                                        "FormatVersion",
                                        "Title",
                                        "AuthorName",
                                        "CopyrightNotice",
                                        "WebSite",
                                        "EMail",
                                        "DisableMouse",
                                        "DisableKeyPress",
                                        "CaptionLocation",
                                        "CaptionFont",
                                        "MediaPlayOrder",
                                        "ImageInterval",
                                        "ImageEnlargeFit",
                                        "ImageTile",
                                        "ImageRandomPosition",
                                        "MovieDisplaySize",
                                        "MovieRandomPosition",
                                        "MovieMute",
                                        "FlashDisplaySize",
                                        "FlashRandomPosition",
                                        "FlashAutoFlip",
                                        "FlashAllowMouse",
                                        "MusicPlayOrder",
                                        "MusicInterval",
                                        "MusicRandomOne",
                                        "MusicMute",
                                        "BackgroundStyle",
                                        "BackgroundColor",
                                        "BackgroundExtra",
                                        "GradientStartColor",
                                        "GradientEndColor",
                                        "GradientDirection",
                                        "BackgroundPicture",
                                        "BackgroundPictureOffset",
                                        "BackgroundPictureSize",
                                        "BackgroundPictureMode",
                                        "TransitionExtra",
                                        "TransitionOrder",
                                        "TransitionStyleCount",
                                        "TransitionStyles",
                                        "NoteText",
                                        "BannerImage",
                                        "ReservedString1",
                                        "ReservedString2",
                                        "ReservedString3",
                                        "ReservedString4",
                                        "ReservedByte1",
                                        "ShowOptionPage",
                                        "ShowBanner",
                                        "ReservedByte2",
                                        "ReservedByte3",
                                        "ReservedByte4",
                                        "ReservedByte5",
                                        "ReservedByte6",
                                        "ReservedInt",
                                        "BannerImageSize",
                                        "BannerImageOffset",
                                        "ExtraFile",
                                        "ExtraFileFlag",
                                        "ExtraFileSize",
                                        "ExtraFileOffset",
                                        "ReservedByte7",
                                        "ExtraText"};

TEST_F(SaverPack, CreateThenListRoundTripsEverySettingAndItem) {
  // Start from the defaults as listed, and give every setting another value.
  ASSERT_EQ(Create(json::object()).Status, 0);
  const json defaults = List(In("out.scr"))["settings"];
  std::vector<std::string> order;
  for (const auto& [key, value] : defaults.items()) order.push_back(key);
  EXPECT_EQ(order,
            std::vector<std::string>(std::begin(DeclarationOrder), std::end(DeclarationOrder)));

  const std::set<std::string> computed = {"HeaderMagic",           "FormatVersion",
                                          "TransitionStyleCount",  "BackgroundPictureOffset",
                                          "BackgroundPictureSize", "BannerImageOffset",
                                          "BannerImageSize",       "ExtraFileOffset",
                                          "ExtraFileSize"};
  json settings = json::object();
  int n = 0;
  for (const auto& [key, value] : defaults.items()) {
    if (computed.count(key)) continue;
    ++n;
    if (value.is_string()) settings[key] = key + " value";
    if (value.is_number()) settings[key] = (value.get<int64_t>() + 1 + n) & 0xFF;
  }
  settings["Title"] = "Ünïcode title";
  settings["MusicInterval"] = -100000;
  settings["GradientStartColor"] = 0x80000005u;
  settings["CaptionFont"] = {
      {"Name", "DejaVu Sans"}, {"Color", "#102030"}, {"Charset", 0}, {"Size", 13}, {"Style", 15}};
  settings["TransitionStyles"] = {5, 0, 126, -2};
  WriteAll(In("m/pics/bg.jpg"), "BACKGROUND");
  WriteAll(In("m/pics/banner.png"), "BANNER");
  WriteAll(In("m/pics/a.jpg"), std::string(5000, 'a'));
  WriteAll(In("m/extra.bin"), "EXTRA");
  settings["BackgroundPicture"] = {{"File", "pics/bg.jpg"}, {"embed", true}};
  settings["BannerImage"] = {{"File", "pics/banner.png"}, {"embed", true}, {"Name", "top.png"}};
  settings["ExtraFile"] = {{"File", In("m/extra.bin")}, {"embed", true}};

  const json manifest = {
      {"settings", settings},
      {"MediaItems",
       {{{"Caption", "embedded"},
         {"File", "pics/a.jpg"},
         {"embed", true},
         {"Width", 640},
         {"Height", 480},
         {"Extra", -9}},
        {{"Caption", "on disk"}, {"MediaFile", In("m/pics/a.jpg")}, {"Location", -1}, {"Kind", 1}},
        {{"MediaFile", "http://example.org/m.swf"}, {"Location", -5}},
        {{"MediaFile", "media\\clip.RM"}, {"Location", -2}, {"MediaExt", ".rm"}, {"Kind", 4}}}},
      {"MusicItems", {{{"File", "pics/a.jpg"}, {"embed", true}, {"MediaFile", "song.mp3"}}}}};
  const TRun run = Create(manifest);
  ASSERT_EQ(run.Status, 0) << run.Err;

  struct stat st {};
  ASSERT_EQ(stat(In("out.scr").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  const std::string bytes = ReadAll(In("out.scr"));
  EXPECT_EQ(bytes.substr(0, ReadAll(Player).size()), ReadAll(Player));

  const json listed = List(In("out.scr"));
  EXPECT_EQ(listed["open"], true);
  const json& got = listed["settings"];
  for (const auto& [key, value] : settings.items()) {
    if (value.is_object() && key != "CaptionFont") continue;
    if (key == "CaptionFont") {
      EXPECT_EQ(got[key], (json{{"Name", "DejaVu Sans"},
                                {"Color", 0x302010},
                                {"Charset", 0},
                                {"Size", 13},
                                {"Style", 15}}));
      continue;
    }
    EXPECT_EQ(got[key], value) << key;
  }
  EXPECT_EQ(got["TransitionStyleCount"], 4);
  const auto embedded = [&](const char* name, const char* offset, const char* size) {
    return bytes.substr(got[offset].get<size_t>(), got[size].get<size_t>()) + "@" +
           got[name].get<std::string>();
  };
  EXPECT_EQ(embedded("BackgroundPicture", "BackgroundPictureOffset", "BackgroundPictureSize"),
            "BACKGROUND@bg.jpg");
  EXPECT_EQ(embedded("BannerImage", "BannerImageOffset", "BannerImageSize"), "BANNER@top.png");
  EXPECT_EQ(embedded("ExtraFile", "ExtraFileOffset", "ExtraFileSize"), "EXTRA@extra.bin");

  const json& media = listed["MediaItems"];
  ASSERT_EQ(media.size(), 4u);
  const int64_t at = media[0]["Location"];
  EXPECT_EQ(bytes.substr(size_t(at), 5000), std::string(5000, 'a'));
  EXPECT_EQ(media[0], (json{{"Caption", "embedded"},
                            {"MediaFile", "a.jpg"},
                            {"MediaExt", ".jpg"},
                            {"Kind", 1},
                            {"Location", at},
                            {"Size", 5000},
                            {"Width", 640},
                            {"Height", 480},
                            {"Extra", -9}}));
  EXPECT_EQ(media[1]["MediaFile"], In("m/pics/a.jpg"));
  EXPECT_EQ(media[2]["Kind"], 2);  // guessed from .swf
  EXPECT_EQ(media[3]["MediaExt"], ".rm");
  EXPECT_EQ(media[3]["MediaFile"], "media\\clip.RM");
  // The same file named twice is embedded once.
  EXPECT_EQ(listed["MusicItems"][0]["Location"], at);
  EXPECT_EQ(listed["MusicItems"][0]["MediaFile"], "song.mp3");
  EXPECT_EQ(listed["MusicItems"][0]["Kind"], 3);
}

TEST_F(SaverPack, ManifestErrorsNameTheKeyAndLeaveNoOutput) {
  WriteAll(In("m/a.jpg"), "x");
  struct TCase {
    json Manifest;
    std::string Named;
  };
  const TCase cases[] = {
      {{{"settings", {{"Titel", "x"}}}}, "settings.Titel"},
      {{{"Settings", json::object()}}, "Settings"},
      {{{"settings", {{"ImageInterval", "15"}}}}, "settings.ImageInterval"},
      {{{"settings", {{"ImageInterval", 2.5}}}}, "settings.ImageInterval"},
      {{{"settings", {{"DisableMouse", 256}}}}, "settings.DisableMouse"},
      {{{"settings", {{"CaptionFont", {{"Bold", true}}}}}}, "settings.CaptionFont.Bold"},
      {{{"settings", {{"TransitionStyles", std::vector<int>(257, 1)}}}},
       "settings.TransitionStyles"},
      {{{"settings", {{"TransitionStyleCount", 2}}}}, "settings.TransitionStyleCount"},
      {{{"settings", {{"TransitionStyleCount", 2}, {"TransitionStyles", {7}}}}},
       "settings.TransitionStyleCount"},
      {{{"settings", {{"FormatVersion", 65536}}}}, "settings.FormatVersion"},
      {{{"settings", {{"BackgroundPicture", {{"File", "missing.jpg"}, {"embed", true}}}}}},
       "missing.jpg"},
      {{{"settings", {{"BannerImage", "b.png"}, {"BannerImageOffset", 10}}}},
       "settings.BannerImageOffset"},
      {{{"MediaItems", {{{"File", "nope.jpg"}, {"embed", true}}}}}, "MediaItems[0].File"},
      {{{"MediaItems", {{{"File", "a.jpg"}, {"embed", true}, {"Location", 3}}}}},
       "MediaItems[0].Location"},
      {{{"MediaItems", {{{"MediaFile", "a.jpg"}, {"Location", 0}}}}}, "MediaItems[0].Location"},
      {{{"MusicItems", {{{"MediaFile", "x.unknown"}, {"Location", -1}}}}}, "MusicItems[0].Kind"},
      {{{"MusicItems", {{{"MediaFile", "a.mp3"}, {"Location", -1}, {"Colour", 1}}}}},
       "MusicItems[0].Colour"},
      {{{"MediaItems", {{{"File", "a.jpg"}, {"embed", "yes"}}}}}, "MediaItems[0].embed"},
  };
  WriteAll(In("out.scr"), "previous saver");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Manifest.dump());
    const TRun run = Create(c.Manifest);
    EXPECT_NE(run.Status, 0);
    EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
    EXPECT_EQ(ReadAll(In("out.scr")), "previous saver");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"m", "out.scr", "player"}));
  }
}

TEST_F(SaverPack, FailureWhileWritingRemovesTheTemporaryFile) {
  // A regular file that cannot be read fails only once copying has begun.
  const TRun run =
      Create({{"MediaItems", {{{"File", "/proc/self/mem"}, {"embed", true}, {"Kind", 1}}}}});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("MediaItems[0]"), std::string::npos) << run.Err;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"m", "player"}));
}

TEST_F(SaverPack, InvalidJsonAndMissingPlayerAreReported) {
  WriteAll(In("m/bad.json"), "{\"settings\": ");
  TRun run = Run({"create", "-o", In("out.scr"), "--player", Player, In("m/bad.json")});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("bad.json"), std::string::npos) << run.Err;

  WriteAll(In("m/ok.json"), "{}");
  run = Run({"create", "-o", In("out.scr"), "--player", In("nope"), In("m/ok.json")});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find(In("nope")), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(In("out.scr")));
}

TEST_F(SaverPack, DefaultPlayerIsTheSaverBesideTheTool) {
  fs::create_directories(In("bin"));
  fs::copy_file(SAVERPACK_PATH, In("bin/saverpack"));
  WriteAll(In("m/ok.json"), "{}");
  TRun run = Run({"create", "-o", In("out.scr"), In("m/ok.json")}, In("bin/saverpack"));
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find(In("bin/saver")), std::string::npos) << run.Err;

  WriteAll(In("bin/saver"), "PLAYER IMAGE");
  run = Run({"create", "-o", In("out.scr"), In("m/ok.json")}, In("bin/saverpack"));
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadAll(In("out.scr")).substr(0, 12), "PLAYER IMAGE");
}

TEST_F(SaverPack, ListReportsWhatTheReaderFound) {
  // A file without any package is read as a package file with a foreign magic.
  WriteAll(In("plain"), "just some bytes");
  json listed = List(In("plain"));
  EXPECT_EQ(listed["form"], "package file");
  EXPECT_EQ(listed["settings"]["ImageInterval"], 15);
  EXPECT_NE(listed["settings"]["HeaderMagic"], int32_t(0xFFEEFFEE));

  // A trailer in front of a damaged header: the open fails, the listing still comes.
  WriteAll(In("broken"),
           std::string("\x11\x00\x11\x00", 4) + "xx" + std::string("\0\0\0\0\xEE\xFF\xEE\xFF", 8));
  listed = List(In("broken"));
  EXPECT_EQ(listed["form"], "executable");
  EXPECT_EQ(listed["open"], false);
  EXPECT_EQ(listed["MediaItems"], json::array());

  for (const std::string& unreadable : {In("missing"), Dir}) {
    const TRun run = Run({"list", unreadable});
    EXPECT_NE(run.Status, 0);
    EXPECT_NE(run.Err.find(unreadable), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
}

}  // namespace
