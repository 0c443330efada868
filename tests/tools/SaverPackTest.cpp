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

#include "Pictures.h"
#include "SaverPack.h"
#include "SwfWriter.h"
#include "UnitScreenSaverFile.h"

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
      if (!Home.empty()) setenv("HOME", Home.c_str(), 1);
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
  std::string Home;  // HOME of the tool when set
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

  // A number beyond a double is the parser's other error, and as much the
  // manifest's fault.
  WriteAll(In("m/huge.json"), "{\"settings\": {\"ImageInterval\": 4e999}}");
  TCreateOptions options;
  options.ManifestPath = In("m/huge.json");
  options.PlayerPath = Player;
  options.OutPath = In("out.scr");
  EXPECT_THROW(CreatePackage(options), ESaverPackError);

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
  // A file without any package says so instead of listing defaults.
  for (const std::string& bytes : {std::string("just some bytes"), std::string()}) {
    WriteAll(In("plain"), bytes);
    const TRun run = Run({"list", In("plain")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("\"" + In("plain") + "\" holds no package"), std::string::npos)
        << run.Err;
  }

  // A stand-alone package file, header at offset 0.
  {
    TSingleFile file;
    file.Title = "Stand-alone";
    file.AttachStream(std::make_unique<TFileStream>(In("alone.pkg"), TFileStream::fmCreate));
    file.WriteHeader();
  }
  EXPECT_EQ(List(In("alone.pkg"))["form"], "package file");
  EXPECT_EQ(List(In("alone.pkg"))["settings"]["Title"], "Stand-alone");

  // A trailer in front of a damaged header: the open fails, the listing still comes.
  WriteAll(In("broken"),
           std::string("\x11\x00\x11\x00", 4) + "xx" + std::string("\0\0\0\0\xEE\xFF\xEE\xFF", 8));
  json listed = List(In("broken"));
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

// A 24-bit BMP of one colour: a picture the player cannot show embedded.
std::string Bmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  const int stride = (width * 3 + 3) / 4 * 4;
  const uint32_t size = 54 + uint32_t(stride * height);
  std::string bytes(size, '\0');
  const auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + size_t(i)] = char(v >> (8 * i));
  };
  bytes[0] = 'B', bytes[1] = 'M';
  put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4), put(26, 1, 2), put(28, 24, 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = 54 + size_t(y * stride + x * 3);
      bytes[at] = char(b), bytes[at + 1] = char(g), bytes[at + 2] = char(r);
    }
  return bytes;
}

std::string Jpeg(const std::string& name) { return "\xFF\xD8\xFF\xE0 jpeg " + name; }

TEST_F(SaverPack, CreateFromFilesAndFoldersRoundTripsThroughList) {
  WriteAll(In("pics/b.jpg"), Jpeg("b"));
  WriteAll(In("pics/a_summit_at_dawn.bmp"), Bmp(6, 4, 32, 192, 64));
  WriteAll(In("pics/c/inner.JPG"), Jpeg("inner"));
  WriteAll(In("pics/d-theme.mp3"), "ID3 music");
  WriteAll(In("pics/e-clip.mp4"), "video");
  WriteAll(In("pics/f-intro.swf"), "FWS flash");
  WriteAll(In("pics/notes.txt"), "not media");
  WriteAll(In("pics/.hidden.jpg"), Jpeg("hidden"));
  WriteAll(In("extra.jpg"), Jpeg("extra"));

  const TRun run =
      Run({"create", "-o", In("out.scr"), "--player", Player, "--set", "ImageInterval=7", "--set",
           "Title=2024", "--set", "CaptionFont={\"Size\": 14}", "--set", "BackgroundColor=#102030",
           In("pics"), In("extra.jpg")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("notes.txt"), std::string::npos) << run.Err;  // skipped, and said so

  const json listed = List(In("out.scr"));
  EXPECT_EQ(listed["settings"]["ImageInterval"], 7);
  EXPECT_EQ(listed["settings"]["Title"], "2024");
  EXPECT_EQ(listed["settings"]["CaptionFont"]["Size"], 14);
  EXPECT_EQ(listed["settings"]["BackgroundColor"], 0x302010);
  // Everything else keeps its default.
  EXPECT_EQ(listed["settings"]["CaptionLocation"], 0);
  EXPECT_EQ(listed["settings"]["ImageEnlargeFit"], 0);

  struct TWant {
    std::string Caption, MediaFile;
    int Kind;
  };
  const std::vector<TWant> media = {{"a summit at dawn", "a_summit_at_dawn.bmp", 1},
                                    {"b", "b.jpg", 1},
                                    {"inner", "inner.JPG", 1},
                                    {"e-clip", "e-clip.mp4", 3},
                                    {"f-intro", "f-intro.swf", 2},
                                    {"extra", "extra.jpg", 1}};
  const std::string bytes = ReadAll(In("out.scr"));
  const auto stored = [&](const json& item) {
    return bytes.substr(item["Location"].get<size_t>(), item["Size"].get<size_t>());
  };
  ASSERT_EQ(listed["MediaItems"].size(), media.size()) << listed["MediaItems"].dump(1);
  for (size_t i = 0; i < media.size(); ++i) {
    const json& item = listed["MediaItems"][i];
    EXPECT_EQ(item["Caption"], media[i].Caption) << i;
    EXPECT_EQ(item["MediaFile"], media[i].MediaFile) << i;
    EXPECT_EQ(item["Kind"], media[i].Kind) << i;
  }
  EXPECT_EQ(stored(listed["MediaItems"][1]), Jpeg("b"));
  EXPECT_EQ(stored(listed["MediaItems"][3]), "video");
  // The player shows embedded pictures as JPEG only: the BMP went in as one.
  const std::string converted = stored(listed["MediaItems"][0]);
  EXPECT_EQ(converted.substr(0, 3), "\xFF\xD8\xFF");
  WriteAll(In("converted.jpg"), converted);
  const TBitmap32 decoded = LoadPictureFile(In("converted.jpg"));
  ASSERT_EQ(decoded.Width(), 6);
  ASSERT_EQ(decoded.Height(), 4);
  const TColor middle = decoded.ColorAt(3, 2);
  EXPECT_NEAR(GetRValue(middle), 32, 8);
  EXPECT_NEAR(GetGValue(middle), 192, 8);
  EXPECT_NEAR(GetBValue(middle), 64, 8);

  ASSERT_EQ(listed["MusicItems"].size(), 1u);
  EXPECT_EQ(listed["MusicItems"][0]["MediaFile"], "d-theme.mp3");
  EXPECT_EQ(stored(listed["MusicItems"][0]), "ID3 music");

  // Without captions, and one file alone.
  ASSERT_EQ(
      Run({"create", "-o", In("out.scr"), "--player", Player, "--no-captions", In("pics")}).Status,
      0);
  for (const json& item : List(In("out.scr"))["MediaItems"]) EXPECT_EQ(item["Caption"], "");
}

TEST_F(SaverPack, CreateFromFilesRefusesWhatItCannotUse) {
  WriteAll(In("pics/a.jpg"), Jpeg("a"));
  WriteAll(In("notes.txt"), "text");
  fs::create_directories(In("empty"));
  struct TCase {
    std::vector<std::string> Args;
    std::string Named;
  };
  const TCase cases[] = {
      {{In("notes.txt")}, "notes.txt"},
      {{In("nowhere")}, "nowhere"},
      {{In("empty")}, "hold no picture"},
      {{"--set", "Titel=x", In("pics")}, "Titel"},
      {{"--set", "ImageInterval=soon", In("pics")}, "settings.ImageInterval"},
      {{"--set", "ImageInterval", In("pics")}, "ImageInterval"},
      {{In("pics"), In("m.json")}, "m.json"},
  };
  WriteAll(In("out.scr"), "previous saver");
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"create", "-o", In("out.scr"), "--player", Player};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const TRun run = Run(args);
    EXPECT_NE(run.Status, 0);
    EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
    EXPECT_EQ(ReadAll(In("out.scr")), "previous saver");
  }
}

// The player sizes a movie by its item's Width and Height: a movie stored
// without them plays as one pixel in the corner.
TEST_F(SaverPack, MoviesKeepTheirStageSizeUnlessTheManifestGivesOne) {
  const auto movie = [](int width, int height, char form) {
    TSwfDesign design;
    design.Width = width;
    design.Height = height;
    design.Compressed = form == 'C';
    const std::string bytes = WriteSwf(design);
    return form == 'Z' ? LzmaSwf(bytes) : bytes;
  };
  WriteAll(In("show/a.jpg"), Jpeg("a"));
  WriteAll(In("show/b-plain.swf"), movie(320, 240, 'F'));
  WriteAll(In("show/c-zlib.swf"), movie(640, 360, 'C'));
  WriteAll(In("show/d-lzma.swf"), movie(550, 400, 'Z'));
  WriteAll(In("show/e-broken.swf"), "FWS flash");
  TRun run = Run({"create", "-o", In("out.scr"), "--player", Player, In("show")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Stored all the same, but the author hears why it will not show.
  EXPECT_NE(run.Err.find("e-broken.swf"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("c-zlib.swf"), std::string::npos) << run.Err;
  const std::vector<std::pair<int, int>> sizes = {
      {0, 0}, {320, 240}, {640, 360}, {550, 400}, {0, 0}};
  json items = List(In("out.scr"))["MediaItems"];
  ASSERT_EQ(items.size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(items[i]["Width"], sizes[i].first) << i;
    EXPECT_EQ(items[i]["Height"], sizes[i].second) << i;
  }

  // What a manifest states wins, each side for itself; a movie given by its
  // path on disk is read there.
  run = Create(
      {{"MediaItems",
        {{{"File", In("show/c-zlib.swf")}, {"embed", true}, {"Width", 100}},
         {{"MediaFile", In("show/d-lzma.swf")}, {"Location", -1}},
         {{"File", In("show/b-plain.swf")}, {"embed", true}, {"Width", 30}, {"Height", 20}}}}});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err.find("one pixel"), std::string::npos) << run.Err;
  items = List(In("out.scr"))["MediaItems"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["Width"], 100);
  EXPECT_EQ(items[0]["Height"], 360);
  EXPECT_EQ(items[1]["Width"], 550);
  EXPECT_EQ(items[1]["Height"], 400);
  EXPECT_EQ(items[2]["Width"], 30);
  EXPECT_EQ(items[2]["Height"], 20);
}

TEST_F(SaverPack, SetRewritesTheSettingsAndKeepsEveryMediaByte) {
  WriteAll(In("pics/a.jpg"), Jpeg("a"));
  WriteAll(In("pics/b.mp3"), "music");
  WriteAll(In("ground.png"), "GROUND");
  ASSERT_EQ(Run({"create", "-o", In("out.scr"), "--player", Player, In("pics")}).Status, 0);
  ASSERT_EQ(chmod(In("out.scr").c_str(), 0750), 0);
  const std::string before = ReadAll(In("out.scr"));
  const json listedBefore = List(In("out.scr"));
  const int64_t headerOffset = SaverHeaderOffset(In("out.scr"));
  ASSERT_GT(headerOffset, 0);

  TRun run =
      Run({"set", In("out.scr"), "ImageInterval=30", "Title=Holiday =) 2024", "CaptionLocation=5",
           "BackgroundPicture={\"File\": \"" + In("ground.png") + "\", \"embed\": true}"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::string after = ReadAll(In("out.scr"));
  const json listed = List(In("out.scr"));
  EXPECT_EQ(listed["settings"]["ImageInterval"], 30);
  EXPECT_EQ(listed["settings"]["Title"], "Holiday =) 2024");
  EXPECT_EQ(listed["settings"]["CaptionLocation"], 5);
  EXPECT_EQ(listed["MediaItems"], listedBefore["MediaItems"]);
  EXPECT_EQ(listed["MusicItems"], listedBefore["MusicItems"]);
  // The program image and the media stay byte for byte; the new file lands behind them.
  EXPECT_EQ(after.substr(0, size_t(headerOffset)), before.substr(0, size_t(headerOffset)));
  EXPECT_EQ(after.substr(listed["settings"]["BackgroundPictureOffset"].get<size_t>(), 6), "GROUND");
  EXPECT_GE(listed["settings"]["BackgroundPictureOffset"].get<int64_t>(), headerOffset);
  struct stat st {};
  ASSERT_EQ(stat(In("out.scr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  // A second set keeps what the first one embedded.
  ASSERT_EQ(Run({"set", In("out.scr"), "ImageInterval=31"}).Status, 0);
  EXPECT_EQ(List(In("out.scr"))["settings"]["BackgroundPictureOffset"],
            listed["settings"]["BackgroundPictureOffset"]);

  // Errors leave the saver as it was, and no temporary file behind.
  const std::string kept = ReadAll(In("out.scr"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", In("out.scr"), "Bogus=1"},
        std::vector<std::string>{"set", In("out.scr"), "DisableMouse=300"},
        std::vector<std::string>{"set", In("out.scr"), "no equals sign"},
        std::vector<std::string>{"set", In("ground.png"), "Title=x"}}) {
    run = Run(args);
    EXPECT_NE(run.Status, 0) << testing::PrintToString(args);
    EXPECT_FALSE(run.Err.empty());
  }
  EXPECT_EQ(ReadAll(In("out.scr")), kept);
  EXPECT_EQ(ReadAll(In("ground.png")), "GROUND");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"ground.png", "out.scr", "pics", "player"}));
}

// --- the xscreensaver program list ---------------------------------------------

const char* const Defaults =
    "! system defaults\n"
    "*mode: random\n"
    "*programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\n"
    "*pointerHysteresis: 10\n";

TEST(ProgramList, AddingAndTakingOutChangesOnlyTheList) {
  struct TCase {
    std::string Name, Before, Added;
    int Number;
    std::string Restored = {};  // when taken out again; empty: Before itself
  };
  const std::string ours = "\t\t\t\t\"Holiday\"  /home/u/.local/bin/holiday --root\t\t\t    \\n";
  const TCase cases[] = {
      {"the list xscreensaver writes",
       "# XScreenSaver Preferences File\nmode:\t\trandom\nprograms:\t\t\\\n"
       "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
       "- \t\t\t\tqix --root\t\t\t\t    \\n\n\npointerHysteresis: 10\n",
       "# XScreenSaver Preferences File\nmode:\t\trandom\nprograms:\t\t\\\n"
       "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
       "- \t\t\t\tqix --root\t\t\t\t    \\n\\\n" +
           ours + "\n\npointerHysteresis: 10\n",
       3},
      {"a last entry without its \\n, the file without a final newline",
       "programs: \\\n  maze --root \\n\\\n  qix --root",
       "programs: \\\n  maze --root \\n\\\n  qix --root \\n\\\n" + ours, 3,
       "programs: \\\n  maze --root \\n\\\n  qix --root \\n"},
      {"an empty list", "timeout: 0:10:00\nprograms:\n",
       "timeout: 0:10:00\nprograms: \\\n" + ours + "\n", 1},
      {"no list: the system's joins it", "mode: one\nselected: 1\n",
       "mode: one\nselected: 1\nprograms:\t\t\t\t\t\t\t\t      \\\n"
       "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
       "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n" +
           ours + "\n",
       3},
      {"no file", "",
       "programs:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
       "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n" +
           ours + "\n",
       3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int number = 0;
    const std::string added =
        AddProgram(c.Before, Defaults, "Holiday", "/home/u/.local/bin/holiday", number);
    EXPECT_EQ(added, c.Added);
    EXPECT_EQ(number, c.Number);
    // Twice is once; taking it out gives back the file as it was.
    EXPECT_EQ(AddProgram(added, Defaults, "Holiday", "/home/u/.local/bin/holiday", number), added);
    EXPECT_EQ(number, c.Number);
    bool removed = false;
    const std::string taken = RemoveProgram(added, "/home/u/.local/bin/holiday", removed);
    EXPECT_TRUE(removed);
    // A list ours joined keeps the others.
    if (c.Before.find("programs:") != std::string::npos) {
      EXPECT_EQ(taken, c.Restored.empty() ? c.Before : c.Restored);
    }
    EXPECT_EQ(taken.find("holiday"), std::string::npos);
    EXPECT_EQ(RemoveProgram(taken, "/home/u/.local/bin/holiday", removed), taken);
    EXPECT_FALSE(removed);
  }
}

TEST(ProgramList, EntriesAreFoundByTheProgramTheyRun) {
  // Disabled, with a visual, a name, quotes: still our program; a program of
  // which ours is only a prefix is not.
  const std::string list =
      "programs: \\\n"
      "-\tGL: \"Holiday\" '/home/u/my savers/holiday' --root \\n\\\n"
      "  /home/u/my savers/holiday2 --root \\n\\\n"
      "  maze --root \\n\n";
  bool removed = false;
  EXPECT_EQ(RemoveProgram(list, "/home/u/my savers/holiday", removed),
            "programs: \\\n  /home/u/my savers/holiday2 --root \\n\\\n  maze --root \\n\n");
  EXPECT_TRUE(removed);
  int number = 0;
  // A path with a space goes to the shell quoted.
  const std::string added = AddProgram("programs:\n", "", "A \"b\"", "/x/it's here", number);
  EXPECT_EQ(added, "programs: \\\n\t\t\t\t\"A b\"  '/x/it'\\''s here' --root\t\t\t    \\n\n");
  EXPECT_EQ(RemoveProgram(added, "/x/it's here", removed), "programs:\n");
}

TEST_F(SaverPack, InstallAndUninstallForTheUsersXScreenSaver) {
  Home = In("home");
  fs::create_directories(Home);
  WriteAll(In("pics/a.jpg"), Jpeg("a"));
  ASSERT_EQ(Run({"create", "-o", In("Holiday Pictures"), "--player", Player, "--set",
                 "Title=Holiday", In("pics")})
                .Status,
            0);
  const std::string prefs = Home + "/.xscreensaver";
  const std::string original =
      "# XScreenSaver Preferences File\nmode:\t\tone\nselected:\t1\nprograms:\t\t\\\n"
      "\t\t\t\tmaze --root\t\t\t\t    \\n\n";
  WriteAll(prefs, original);

  TRun run = Run({"install", In("Holiday Pictures")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::string installed = Home + "/.local/bin/Holiday Pictures";
  EXPECT_EQ(ReadAll(installed), ReadAll(In("Holiday Pictures")));
  EXPECT_EQ(access(installed.c_str(), X_OK), 0);
  EXPECT_EQ(ReadAll(prefs + ".bak"), original);
  const std::string listed = ReadAll(prefs);
  EXPECT_NE(listed.find("\"Holiday\"  '" + installed + "' --root"), std::string::npos) << listed;
  EXPECT_NE(run.Out.find("-select 2"), std::string::npos) << run.Out;
  ASSERT_EQ(Run({"install", In("Holiday Pictures")}).Status, 0);
  EXPECT_EQ(ReadAll(prefs), listed);

  // Into a folder of one's own; a file that is no saver is not installed.
  ASSERT_EQ(Run({"install", In("Holiday Pictures"), "--dir", In("bin")}).Status, 0);
  EXPECT_TRUE(fs::exists(In("bin/Holiday Pictures")));
  run = Run({"install", Player});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("holds no package"), std::string::npos) << run.Err;

  // Out again: both entries, both files; the list is as it was.
  ASSERT_EQ(Run({"uninstall", "Holiday Pictures", "--dir", In("bin")}).Status, 0);
  ASSERT_EQ(Run({"uninstall", "Holiday Pictures"}).Status, 0);
  EXPECT_EQ(ReadAll(prefs), original);
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_FALSE(fs::exists(In("bin/Holiday Pictures")));
  run = Run({"uninstall", "Holiday Pictures"});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("not installed"), std::string::npos) << run.Err;
  // Never some other program that happens to carry the name.
  WriteAll(Home + "/.local/bin/tool", "#!/bin/sh\n");
  EXPECT_NE(Run({"uninstall", "tool"}).Status, 0);
  fs::copy_file(In("Holiday Pictures"), In("tool"));
  EXPECT_NE(Run({"install", In("tool")}).Status, 0);
  EXPECT_EQ(ReadAll(Home + "/.local/bin/tool"), "#!/bin/sh\n");
  EXPECT_EQ(ReadAll(prefs), original);
  EXPECT_NE(Run({"uninstall", "../bin/tool"}).Status, 0);
}

}  // namespace
