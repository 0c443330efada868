// The authoring tool end to end: the real executable run as a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "PhotoFacts.h"
#include "Pictures.h"
#include "SaverMaker.h"
#include "SwfWriter.h"
#include "TestFiles.h"
#include "UnitScreenSaverFile.h"

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Makes savers in a temporary folder and checks what comes out, mostly by running the saverpack
// executable as a child process and in places by calling the library directly. The usual path is
// to write media and perhaps a manifest, run create, set or install, and read the result back
// through list as JSON or as raw bytes at the offsets the listing gives. The fixture holds the
// folder, a pretend player and the tool's environment. Helpers further down make pictures and
// metadata in memory. Tests of refusals also compare the folder's entries, so that leftovers show.
struct TRun {
  int Status = -1;
  std::string Out, Err;
};

// The members form a small command line: Run starts the tool, Create wraps it for a manifest, List
// reads a saver back, and Entries shows what lies in the folder. googletest makes a new fixture
// object for each test, so folder, Home and Env start afresh and nothing one test writes is seen
// by the next.
class SaverPack : public ::testing::Test {
 protected:
  void SetUp() override {
    Player = In("player");
    WriteAll(Player, "#!/bin/sh\n# pretend player\nexit 0\n");
  }

  std::string In(const std::string& name) const { return Temp.In(name); }

  // Runs the tool from "/" so that manifest-relative paths are really
  // resolved against the manifest's folder, not the working folder.
  TRun Run(std::vector<std::string> args, const std::string& tool = SAVERPACK_PATH) const {
    // Output goes to files instead of pipes, so the child cannot block on a full pipe while the
    // parent sits in waitpid. They lie in the test's folder and are removed again before Run
    // returns, otherwise Entries would list them.
    const std::string out = In(".stdout"), err = In(".stderr");
    const pid_t pid = fork();
    if (pid == 0) {
      // This runs in the child after the fork, so the test process keeps its own environment. An
      // empty Home leaves the inherited HOME in place.
      if (!Home.empty()) setenv("HOME", Home.c_str(), 1);
      for (const auto& [name, value] : Env) setenv(name.c_str(), value.c_str(), 1);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      // The child leaves with _exit so that it does not run the exit handlers or flush the buffers
      // it inherited from the test process. The status 127 marks a tool that could not be started,
      // as in a shell.
      if (chdir("/") != 0) _exit(127);
      // The pointers refer to the strings in tool and args, which therefore must stay unchanged
      // until execv. The list ends with a null pointer, as execv requires.
      std::vector<char*> argv{const_cast<char*>(tool.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool ended by a signal gives -1, which passes neither for success nor for one of the exit
    // codes the tests expect.
    TRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  // The manifest goes into the subfolder m, so a relative path such as pics/a.jpg in it means
  // m/pics/a.jpg in the test's folder. The result is returned unchecked because some callers
  // expect a failure.
  TRun Create(const json& manifest, const std::string& out = "out.scr") const {
    WriteAll(In("m/manifest.json"), manifest.dump());
    return Run({"create", "-o", In(out), "--player", Player, In("m/manifest.json")});
  }

  // Expects success and parses standard output as it stands, so a stray message printed there
  // would break the parse. With readable set, the listing shows names and colour texts in place of
  // the stored numbers.
  json List(const std::string& path, bool readable = false) const {
    const TRun run = readable ? Run({"list", "--readable", path}) : Run({"list", path});
    EXPECT_EQ(run.Status, 0) << run.Err;
    return json::parse(run.Out);
  }

  // Only OUT itself may appear: no temporary file is left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // The iterator gives entries in no particular order, so they are sorted before tests compare
    // them with a fixed list. It does not descend: a subfolder counts as one name.
    for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TTempFolder Temp{"saverpack"};
  const std::string Dir = Temp.Path;
  std::string Player;
  std::string Home;                        // HOME of the tool when set
  std::map<std::string, std::string> Env;  // more of the tool's environment
};

// The keys of the listing's settings in the order they must appear. The round trip test compares
// the whole sequence, so a setting added, removed or moved needs the same change here.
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

// Gives the settings values that differ from the defaults, embeds files in each place that takes
// one, and compares the listing with the manifest. A setting written to the wrong field or read
// back in the wrong width shows up as a difference under its key.
TEST_F(SaverPack, CreateThenListRoundTripsEverySettingAndItem) {
  // Start from the defaults as listed, and give every setting another value.
  ASSERT_EQ(Create(json::object()).Status, 0);
  // A reference into a temporary would dangle, so the settings are copied out of the listing. They
  // come from a manifest that is an empty object, and thus show what create fills in by itself.
  const json defaults = List(In("out.scr"))["settings"];
  std::vector<std::string> order;
  for (const auto& [key, value] : defaults.items()) order.push_back(key);
  EXPECT_EQ(order,
            std::vector<std::string>(std::begin(DeclarationOrder), std::end(DeclarationOrder)));

  // Left out when values are generated, because they describe the file itself. The style count
  // must follow from the style list, and the offsets and sizes from the embedded files; these are
  // checked further down against the saver's bytes.
  const std::set<std::string> computed = {"HeaderMagic",           "FormatVersion",
                                          "TransitionStyleCount",  "BackgroundPictureOffset",
                                          "BackgroundPictureSize", "BannerImageOffset",
                                          "BannerImageSize",       "ExtraFileOffset",
                                          "ExtraFileSize"};
  json settings = json::object();
  int n = 0;
  for (const auto& [key, value] : defaults.items()) {
    if (computed.count(key)) continue;
    // Counting along gives neighbouring settings different values, so two swapped fields do not
    // pass unnoticed. The mask keeps a number within one byte: a default of 0 at n = 8 becomes 9,
    // and a default of 255 at n = 3 becomes 259 & 0xFF = 3.
    ++n;
    if (value.is_string()) settings[key] = key + " value";
    if (value.is_number()) settings[key] = (value.get<int64_t>() + 1 + n) & 0xFF;
  }
  settings["Title"] = "Ünïcode title";
  // These replace generated values with ones that a narrower or differently signed field would
  // spoil: a negative interval far below a byte's range, and a colour whose top bit is set, which
  // is too large for a signed 32-bit number.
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

  // The four media items differ in where their data lies: the first is embedded, the others carry
  // Location -1, -5 and -2 and have their path stored as text. The music item embeds the same file
  // as the first picture under another name.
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
  // The saver has to be executable and begin with the player's exact bytes, since it is the player
  // that runs when the saver is started.
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  const std::string bytes = ReadAll(In("out.scr"));
  EXPECT_EQ(bytes.substr(0, ReadAll(Player).size()), ReadAll(Player));

  const json listed = List(In("out.scr"));
  EXPECT_EQ(listed["open"], true);
  const json& got = listed["settings"];
  for (const auto& [key, value] : settings.items()) {
    // The remaining objects name files to embed. The listing shows them as a name with an offset
    // and a size, not as the object from the manifest, so they are checked separately below.
    if (value.is_object() && key != "CaptionFont") continue;
    if (key == "CaptionFont") {
      // The text #102030 has red 0x10, green 0x20 and blue 0x30. The stored number keeps red in
      // its lowest byte, which gives 0x302010.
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
  // Cuts the embedded bytes out of the saver at the listed offset and appends the listed name, so
  // that one comparison covers content, position and name. Without a Name of its own an embedded
  // file is listed by its bare file name, as with bg.jpg; the banner's Name replaces it.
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
  // For an embedded item Location is an offset from the start of the whole saver file, player
  // included, so it can be used directly on the bytes read from disk.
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
  // No kind was given, and the embedded file is a.jpg, so the 3 has to come from the stored name
  // song.mp3.
  EXPECT_EQ(listed["MusicItems"][0]["Kind"], 3);
}

// Each manifest holds a mistake that create must refuse, naming the place where it lies. A refusal
// may neither touch the saver already at the output path nor leave another file beside it.
TEST_F(SaverPack, ManifestErrorsNameTheKeyAndLeaveNoOutput) {
  WriteAll(In("m/a.jpg"), "x");
  struct TCase {
    json Manifest;
    // Text that must occur in the error output: usually the path of the offending key, such as
    // MediaItems[0].Location, and for a missing background picture the file's name.
    std::string Named;
  };
  // Besides misspelt keys and wrong types, the cases take values just past what a field holds: 256
  // for a byte, 65536 for the format version and 257 transition styles. Others contradict
  // themselves, such as a count of 2 with one style listed, or an embedded item that also states
  // its own Location.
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
  // An earlier file at the output path lets the test see that a refused create neither truncates
  // nor replaces it.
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
  // There was no earlier saver in this test, so out.scr must be missing as well as the temporary
  // file.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"m", "player"}));
}

// Covers input that fails before any package can be written: JSON that breaks off in the middle, a
// number too large to represent, and a player path that leads nowhere. Messages must name the file
// at fault.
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
  // Called in process so that the exception's type can be seen. nlohmann::json throws out_of_range
  // for such a number and parse_error for bad syntax; callers of CreatePackage should meet
  // ESaverPackError in either case.
  EXPECT_THROW(CreatePackage(options), ESaverPackError);

  WriteAll(In("m/ok.json"), "{}");
  run = Run({"create", "-o", In("out.scr"), "--player", In("nope"), In("m/ok.json")});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find(In("nope")), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(In("out.scr")));
}

TEST_F(SaverPack, DefaultPlayerIsTheSaverBesideTheTool) {
  fs::create_directories(In("bin"));
  // The copied tool has no player beside it at first, whatever lies next to the tool in the build
  // folder. The first run must therefore fail and name bin/saver as the path it looked for.
  fs::copy_file(SAVERPACK_PATH, In("bin/saverpack"));
  WriteAll(In("m/ok.json"), "{}");
  TRun run = Run({"create", "-o", In("out.scr"), In("m/ok.json")}, In("bin/saverpack"));
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find(In("bin/saver")), std::string::npos) << run.Err;

  WriteAll(In("bin/saver"), "PLAYER IMAGE");
  run = Run({"create", "-o", In("out.scr"), In("m/ok.json")}, In("bin/saverpack"));
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The text is 12 bytes long, so this compares exactly the player's image at the start of the
  // saver.
  EXPECT_EQ(ReadAll(In("out.scr")).substr(0, 12), "PLAYER IMAGE");
}

TEST_F(SaverPack, ListReportsWhatTheReaderFound) {
  // A file without any package says so instead of listing defaults.
  for (const std::string& bytes : {std::string("just some bytes"), std::string()}) {
    WriteAll(In("plain"), bytes);
    const TRun run = Run({"list", In("plain")});
    // A file without a package is an error with nothing on standard output, so a script that
    // parses the listing does not mistake defaults for content. The empty file checks that reading
    // a trailer copes with no bytes at all.
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("\"" + In("plain") + "\" holds no package"), std::string::npos)
        << run.Err;
  }

  // A stand-alone package file, header at offset 0.
  {
    // The inner block destroys the object, and with it the stream it was given, before the tool
    // opens the file.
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
  // List also expects exit status 0, so a header that cannot be read is told through open being
  // false and through empty lists, not through a failed run.
  json listed = List(In("broken"));
  EXPECT_EQ(listed["form"], "executable");
  EXPECT_EQ(listed["open"], false);
  EXPECT_EQ(listed["MediaItems"], json::array());

  // A path that does not exist and a folder both have to fail with the path in the message and
  // nothing on standard output.
  for (const std::string& unreadable : {In("missing"), Dir}) {
    const TRun run = Run({"list", unreadable});
    EXPECT_NE(run.Status, 0);
    EXPECT_NE(run.Err.find(unreadable), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
}

// A 24-bit BMP of one colour: a picture the player cannot show embedded.
std::string Bmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // BMP rows are padded to a multiple of four bytes. A width of 6 needs 18 bytes, and (18 + 3) / 4
  // * 4 gives 20; a width of 2 needs 6 and gets 8.
  const int stride = (width * 3 + 3) / 4 * 4;
  // The 54 bytes are the file header of 14 and the info header of 40; the pixels follow directly.
  const uint32_t size = 54 + uint32_t(stride * height);
  std::string bytes(size, '\0');
  // Writes the n lowest bytes of v at the given position, lowest byte first, as BMP stores its
  // numbers. For example 54 in four bytes becomes 36 00 00 00 in hexadecimal.
  const auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + size_t(i)] = char(v >> (8 * i));
  };
  bytes[0] = 'B', bytes[1] = 'M';
  // File size, start of the pixels, size of the info header, width, height, one plane and 24 bits
  // per pixel. The fields not set here stay zero from the string's construction, which among
  // others means no compression.
  put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4), put(26, 1, 2), put(28, 24, 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows are addressed through the padded stride, not through width * 3. BMP stores the lowest
      // row first, which makes no difference here because the whole picture has one colour.
      const size_t at = 54 + size_t(y * stride + x * 3);
      // A pixel lies in the file as blue, green, red.
      bytes[at] = char(b), bytes[at + 1] = char(g), bytes[at + 2] = char(r);
    }
  return bytes;
}

// Just the opening bytes of a JPEG followed by text, so it cannot be decoded. It serves where a
// picture is stored as it is, and the name inside lets a test recognise which file's bytes it
// found.
std::string Jpeg(const std::string& name) { return "\xFF\xD8\xFF\xE0 jpeg " + name; }

// What the maker takes anyway but warns about reaches a caller's callback
// and nothing else; without one, the tool writes each warning on a line of
// its own, as it always has.
TEST_F(SaverPack, WarningsGoToTheCallbackOrElseOneLineEachOnStderr) {
  WriteAll(In("m/broken.png"), "not a picture at all");
  const json manifest = json::parse(R"({"MediaItems": [
    {"File": "broken.png", "embed": true, "Caption": "a\u0000b"}]})");
  WriteAll(In("m/manifest.json"), manifest.dump());
  // With the text file alone the folder would be refused as holding no media, and there would be
  // no warning to look at.
  WriteAll(In("pics/a.mp4"), "video");
  WriteAll(In("pics/notes.txt"), "not media");
  std::vector<std::string> warnings;
  // Both calls below append to the same list, which is how the test can check the order as well as
  // the texts.
  const TWarningCallback collect = [&](const std::string& w) { warnings.push_back(w); };

  TCreateOptions options;
  options.ManifestPath = In("m/manifest.json");
  options.PlayerPath = Player;
  options.OutPath = In("direct.scr");
  options.Warning = collect;
  testing::internal::CaptureStderr();
  CreatePackage(options);
  ManifestFromFiles({In("pics")}, cmAuto, moName, collect);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Two warnings come from building the manifest's saver, the third from listing the folder.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0],
            "MediaItems[0].Caption: the player reads the text only up to its zero character");
  EXPECT_EQ(warnings[1].rfind("MediaItems[0]: the player will not be able to show it: ", 0), 0u)
      << warnings[1];
  EXPECT_EQ(warnings[2], "skipping \"" + In("pics/notes.txt") +
                             "\": the extension tells no picture, video, Flash movie or music");

  TRun run = Run({"create", "-o", In("out.scr"), "--player", Player, In("m/manifest.json")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The tool marks warnings from building with the word warning, while the note about a skipped
  // file further down follows the program's name directly.
  EXPECT_EQ(run.Err,
            "saverpack: warning: " + warnings[0] + "\nsaverpack: warning: " + warnings[1] + "\n");
  run = Run({"create", "-o", In("files.scr"), "--player", Player, In("pics")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "saverpack: " + warnings[2] + "\n");
}

// Follows a folder and a single file through create to the stored bytes. The input mixes pictures,
// a video, a Flash movie, music, a subfolder, a text file and a hidden file, so that sorting into
// media and music, captions, kinds and conversion are seen together.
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

  // The settings given with --set cover a number, a text that looks like a number, a JSON object
  // that names just one part of the font, and a colour written as #RRGGBB.
  const TRun run =
      Run({"create", "-o", In("out.scr"), "--player", Player, "--set", "ImageInterval=7", "--set",
           "Title=2024", "--set", "CaptionFont={\"Size\": 14}", "--set", "BackgroundColor=#102030",
           In("pics"), In("extra.jpg")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("notes.txt"), std::string::npos) << run.Err;  // skipped, and said so

  const json listed = List(In("out.scr"));
  EXPECT_EQ(listed["settings"]["ImageInterval"], 7);
  // The value would also parse as a number, but Title is a text setting and must stay a string.
  EXPECT_EQ(listed["settings"]["Title"], "2024");
  EXPECT_EQ(listed["settings"]["CaptionFont"]["Size"], 14);
  EXPECT_EQ(listed["settings"]["BackgroundColor"], 0x302010);
  // Everything else is what a made saver starts from.
  EXPECT_EQ(listed["settings"]["ImageEnlargeFit"], 1);
  EXPECT_EQ(listed["settings"]["CaptionLocation"], 5);
  EXPECT_EQ(listed["settings"]["TransitionOrder"], 1);
  EXPECT_EQ(listed["settings"]["TransitionStyles"].dump(),
            MadeSaverDefaults()["TransitionStyles"].dump());
  // Giving just the size changes just the size; name, colour, charset and style keep the values a
  // made saver starts with.
  EXPECT_EQ(listed["settings"]["CaptionFont"], (json{{"Name", "DejaVu Sans"},
                                                     {"Color", 0xFFFFFF},
                                                     {"Charset", 1},
                                                     {"Size", 14},
                                                     {"Style", 1}}));

  struct TWant {
    std::string Caption, MediaFile;
    int Kind;
  };
  // Folder content comes in name order, with the subfolder c visited at its own place between
  // b.jpg and e-clip.mp4. The single file follows because it was the second argument. The music
  // goes into a list of its own, and neither the hidden file nor the text file appears.
  const std::vector<TWant> media = {{"a summit at dawn", "a_summit_at_dawn.bmp", 1},
                                    {"b", "b.jpg", 1},
                                    {"inner", "inner.JPG", 1},
                                    {"e-clip", "e-clip.mp4", 3},
                                    {"f-intro", "f-intro.swf", 2},
                                    {"extra", "extra.jpg", 1}};
  const std::string bytes = ReadAll(In("out.scr"));
  // Cuts one item's payload out of the saver with the listed offset and size; usable for embedded
  // items alone, as the others have no bytes in the file.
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
  // JPEG does not keep colours exactly, hence the margin of 8 per channel. The channels differ
  // widely, 32, 192 and 64, so a swap of red and blue would still fall outside it.
  EXPECT_NEAR(GetRValue(middle), 32, 8);
  EXPECT_NEAR(GetGValue(middle), 192, 8);
  EXPECT_NEAR(GetBValue(middle), 64, 8);

  ASSERT_EQ(listed["MusicItems"].size(), 1u);
  EXPECT_EQ(listed["MusicItems"][0]["MediaFile"], "d-theme.mp3");
  EXPECT_EQ(stored(listed["MusicItems"][0]), "ID3 music");

  // Without captions the caption line stays off, unless --set says otherwise;
  // --set wins over every default of a made saver.
  for (const char* off : {"--no-captions", "--captions=none"}) {
    // Both ways of switching captions off must give the same result. The label --captions=none is
    // not passed as it stands: it reaches the tool as two arguments, the option and its value.
    std::vector<std::string> args = {"create", "-o", In("out.scr"), "--player", Player};
    if (std::string(off) == "--no-captions")
      args.push_back(off);
    else
      args.insert(args.end(), {"--captions", "none"});
    args.insert(args.end(),
                {"--set", "ImageEnlargeFit=false", "--set", "TransitionOrder=0", In("pics")});
    ASSERT_EQ(Run(args).Status, 0) << off;
    const json again = List(In("out.scr"));
    EXPECT_EQ(again["settings"]["CaptionLocation"], 0) << off;
    // With --set, false is taken for a numeric setting and listed as 0. The default here is 1, so
    // the assignment visibly overrode it.
    EXPECT_EQ(again["settings"]["ImageEnlargeFit"], 0) << off;
    EXPECT_EQ(again["settings"]["TransitionOrder"], 0) << off;
    for (const json& item : again["MediaItems"]) EXPECT_EQ(item["Caption"], "");
  }
  ASSERT_EQ(Run({"create", "-o", In("out.scr"), "--player", Player, "--captions", "none", "--set",
                 "CaptionLocation=2", In("pics")})
                .Status,
            0);
  // Captions are off again, which alone would make this 0; the explicit assignment has the last
  // word.
  EXPECT_EQ(List(In("out.scr"))["settings"]["CaptionLocation"], 2);
}

// Covers inputs and assignments that create must turn down: a file that is no media, a path that
// does not exist, an empty folder, an unknown setting, a bad value, an assignment without an
// equals sign, and a folder given together with a manifest. The saver from before must survive
// each of them.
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
    // The trace shows the full command line of the failing case, which the message text alone
    // would not tell.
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
  // The form letter is the first letter of the movie's signature: F for plain, C for zlib and Z
  // for LZMA. The writer makes the first two itself; for Z the movie is written plain and then
  // repacked by LzmaSwf.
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
  // In the order of the names. The picture has no size recorded and the broken movie offers none,
  // so both stay at 0 by 0; the other three carry the stage size from their own headers, whichever
  // compression they use.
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
  // The stated width replaces 640, while the height still comes from the movie. The missing side
  // is not scaled to match: keeping the proportions would have given about 56, not 360.
  EXPECT_EQ(items[0]["Width"], 100);
  EXPECT_EQ(items[0]["Height"], 360);
  // This item is not embedded, so its size had to be read from the file its path names.
  EXPECT_EQ(items[1]["Width"], 550);
  EXPECT_EQ(items[1]["Height"], 400);
  EXPECT_EQ(items[2]["Width"], 30);
  EXPECT_EQ(items[2]["Height"], 20);
}

// Checks that set changes the settings and nothing in front of the header: the program, the media
// and the places the items point to stay as they are, and so do the file's permissions. Refused
// assignments are then tried on the same saver.
TEST_F(SaverPack, SetRewritesTheSettingsAndKeepsEveryMediaByte) {
  WriteAll(In("pics/a.jpg"), Jpeg("a"));
  WriteAll(In("pics/b.mp3"), "music");
  WriteAll(In("ground.png"), "GROUND");
  ASSERT_EQ(Run({"create", "-o", In("out.scr"), "--player", Player, In("pics")}).Status, 0);
  // A mode chosen by the test, so that the later check shows set carrying over the permissions it
  // found.
  ASSERT_EQ(chmod(In("out.scr").c_str(), 0750), 0);
  const std::string before = ReadAll(In("out.scr"));
  const json listedBefore = List(In("out.scr"));
  // The header follows the program and the media, so this offset marks how much of the file has to
  // stay the same.
  const int64_t headerOffset = SaverHeaderOffset(In("out.scr"));
  ASSERT_GT(headerOffset, 0);

  // The title contains an equals sign of its own: the first one ends the setting's name, and the
  // rest belongs to the value.
  TRun run =
      Run({"set", In("out.scr"), "ImageInterval=30", "Title=Holiday =) 2024", "CaptionLocation=5",
           "BackgroundPicture={\"File\": \"" + In("ground.png") + "\", \"embed\": true}"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::string after = ReadAll(In("out.scr"));
  const json listed = List(In("out.scr"));
  EXPECT_EQ(listed["settings"]["ImageInterval"], 30);
  EXPECT_EQ(listed["settings"]["Title"], "Holiday =) 2024");
  EXPECT_EQ(listed["settings"]["CaptionLocation"], 5);
  // The listed items include their Location, so this also says that no media moved within the
  // file.
  EXPECT_EQ(listed["MediaItems"], listedBefore["MediaItems"]);
  EXPECT_EQ(listed["MusicItems"], listedBefore["MusicItems"]);
  // The program image and the media stay byte for byte; the new file lands behind them.
  EXPECT_EQ(after.substr(0, size_t(headerOffset)), before.substr(0, size_t(headerOffset)));
  // Six bytes are the whole content of the embedded file.
  EXPECT_EQ(after.substr(listed["settings"]["BackgroundPictureOffset"].get<size_t>(), 6), "GROUND");
  EXPECT_GE(listed["settings"]["BackgroundPictureOffset"].get<int64_t>(), headerOffset);
  struct stat st {};
  ASSERT_EQ(stat(In("out.scr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  // A second set keeps what the first one embedded.
  ASSERT_EQ(Run({"set", In("out.scr"), "ImageInterval=31"}).Status, 0);
  // The offset must not change either: the second run neither moves nor embeds the background
  // anew.
  EXPECT_EQ(List(In("out.scr"))["settings"]["BackgroundPictureOffset"],
            listed["settings"]["BackgroundPictureOffset"]);

  // Errors leave the saver as it was, and no temporary file behind.
  const std::string kept = ReadAll(In("out.scr"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", In("out.scr"), "Bogus=1"},
        std::vector<std::string>{"set", In("out.scr"), "DisableMouse=300"},
        std::vector<std::string>{"set", In("out.scr"), "no equals sign"},
        std::vector<std::string>{"set", In("ground.png"), "Title=x"}}) {
    // In turn an unknown setting, a value out of range, an argument that is no assignment, and a
    // file that is no saver.
    run = Run(args);
    EXPECT_NE(run.Status, 0) << testing::PrintToString(args);
    EXPECT_FALSE(run.Err.empty());
  }
  EXPECT_EQ(ReadAll(In("out.scr")), kept);
  EXPECT_EQ(ReadAll(In("ground.png")), "GROUND");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"ground.png", "out.scr", "pics", "player"}));
}

// --- settings a person can find -------------------------------------------------

// The help's text of one setting: its first line and its meaning, joined.
std::string HelpOf(const std::string& help, const std::string& name) {
  // Scans the help line by line and gathers one setting's entry. The result stays empty when the
  // name is not listed, which the callers treat as a failure.
  std::istringstream lines(help);
  std::string line, text;
  while (std::getline(lines, line)) {
    // An entry starts with two spaces, the name and two more spaces. The trailing spaces keep
    // BannerImage from matching the line of BannerImageSize. Lines indented by six spaces continue
    // the entry, and another line ends it; joining them with single spaces lets a test search for
    // text that the help has wrapped.
    if (line.rfind("  " + name + "  ", 0) == 0)
      text = line + " ";
    else if (!text.empty() && line.rfind("      ", 0) == 0)
      text += line.substr(6) + " ";
    else if (!text.empty())
      break;
  }
  return text;
}

TEST_F(SaverPack, HelpListsEverySettingWithItsValuesAndTheDefaultAMadeSaverGets) {
  WriteAll(In("pics/a.jpg"), Jpeg("a"));
  ASSERT_EQ(Run({"create", "-o", In("out.scr"), "--player", Player, In("pics")}).Status, 0);
  // The readable listing is used because the help states defaults in the same form, with names in
  // place of numbers. The expected defaults thus come from a saver really made, not from a second
  // table in the test.
  const json made = List(In("out.scr"), true)["settings"];
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"help", "settings"}}) {
    SCOPED_TRACE(args[0]);
    const TRun run = Run(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Compares the listing with the table behind the settings, so that a setting missing from the
    // listing cannot slip past the loop below.
    ASSERT_EQ(made.size(), SettingsTableSize);
    for (const auto& [name, value] : made.items()) {
      // The default is searched for with a space behind it. Without that, a default of 1 would
      // also be found in a text that says 15.
      const std::string text = HelpOf(run.Out, name);
      ASSERT_FALSE(text.empty()) << name;
      EXPECT_NE(text.find("; default " + value.dump() + " "), std::string::npos) << text;
    }
    // The choices of a setting are spelled out with their numbers, so a reader of the help can
    // write either form.
    EXPECT_NE(HelpOf(run.Out, "CaptionLocation")
                  .find(": 0 None, 1 Top Left, 2 Top Middle, 3 Top Right, 4 Bottom Left, "
                        "5 Bottom Middle, 6 Bottom Right"),
              std::string::npos);
    EXPECT_NE(run.Out.find("clWindowText"), std::string::npos);
  }
}

TEST_F(SaverPack, EveryCommandExplainsItselfAndTheVersionIsTheProjects) {
  for (const std::string command :
       {"create", "list", "set", "configure", "install", "uninstall", "help"}) {
    // The usage line has to open the output and name the command. Both spellings, the option after
    // the command and help before it, must print the same text.
    const TRun run = Run({command, "--help"});
    EXPECT_EQ(run.Status, 0) << command;
    EXPECT_EQ(run.Out.rfind("usage: saverpack " + command, 0), 0u) << run.Out;
    EXPECT_EQ(Run({"help", command}).Out, run.Out);
  }
  // Asking for help does nothing else, whatever else is given.
  EXPECT_EQ(Run({"create", "-o", In("out.scr"), In("nothing"), "--help"}).Status, 0);
  // The output path was given together with an input that does not exist: the help option wins
  // before either is looked at.
  EXPECT_FALSE(fs::exists(In("out.scr")));
  EXPECT_EQ(Run({"--version"}).Out, std::string("saverpack ") + SAVERPACK_VERSION + "\n");
}

// The same assignments go through set on an existing saver and through create for a new one, as
// both must apply the same limits. Each refusal is one line that starts with the setting's full
// name.
TEST_F(SaverPack, ValuesOutsideTheirRangeAreRefusedInOneLineAndNothingIsWritten) {
  WriteAll(In("pics/a.jpg"), Jpeg("a"));
  ASSERT_EQ(Run({"create", "-o", In("out.scr"), "--player", Player, In("pics")}).Status, 0);
  const std::string before = ReadAll(In("out.scr"));
  // Several values lie one step outside: 7 where 6 is the last choice, an interval of 0 or 256, a
  // colour of 16777216, which is 0x1000000 and needs a 25th bit. Others use a name that is not
  // known for the setting.
  const char* const refused[] = {"CaptionLocation=7",
                                 "CaptionLocation=Middle",
                                 "ImageInterval=0",
                                 "MusicInterval=256",
                                 "DisableMouse=2",
                                 "TransitionStyles=[1, 128]",
                                 "BackgroundColor=16777216",
                                 "GradientEndColor=clRed",
                                 "CaptionFont={\"Size\": 0}",
                                 "CaptionFont={\"Color\": -1}",
                                 "FormatVersion=65536",
                                 "ReservedByte3=256",
                                 "BannerImageOffset=-2",
                                 "CaptionFont={\"Style\": [\"wide\"]}"};
  for (const std::string assignment : refused) {
    SCOPED_TRACE(assignment);
    // The text in front of the first equals sign, with the prefix the messages use. For the font a
    // message may go on with the part concerned, since the check looks at the beginning of the
    // message alone.
    const std::string key = "settings." + assignment.substr(0, assignment.find('='));
    // The title in front is valid. It must not be saved either, so the assignments take effect
    // together or not at all.
    TRun run = Run({"set", In("out.scr"), "Title=changed", assignment});
    EXPECT_EQ(run.Status, 1);
    // The first line break being the last character means the message is exactly one line.
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
    EXPECT_EQ(run.Err.find("saverpack: " + key), 0u) << run.Err;
    run = Run({"create", "-o", In("new.scr"), "--player", Player, "--set", assignment, In("pics")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
  }
  EXPECT_EQ(ReadAll(In("out.scr")), before);
  // The name new.scr is missing, so create stopped before leaving an output file.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.scr", "pics", "player"}));
}

// Settings may be written with names, truth values or colour texts. The plain listing must show
// the numbers stored for them, the readable one the names again, and what the readable listing
// shows must be accepted by set without changing anything.
TEST_F(SaverPack, NamedValuesAndColoursAreTakenAndListedReadably) {
  WriteAll(In("pics/a.jpg"), Jpeg("a"));
  ASSERT_EQ(Run({"create", "-o", In("out.scr"), "--player", Player, "--set",
                 "MovieDisplaySize=full screen", In("pics")})
                .Status,
            0);
  const TRun run =
      Run({"set", In("out.scr"), "CaptionLocation=Bottom Middle", "DisableMouse=true",
           "BackgroundColor=clBackground", "GradientStartColor=#102030", "GradientEndColor=255",
           R"(CaptionFont={"Color": "clWindowText", "Style": ["bold", "italic"]})"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // As stored: numbers, as before.
  const json stored = List(In("out.scr"))["settings"];
  EXPECT_EQ(stored["CaptionLocation"], 5);
  // The value was typed in lower case, while the readable listing writes Full Screen, so names are
  // matched without regard to case.
  EXPECT_EQ(stored["MovieDisplaySize"], 6);
  EXPECT_EQ(stored["DisableMouse"], 1);
  EXPECT_EQ(stored["BackgroundColor"], clBackground);
  // The colour was given as #102030, and the stored number has red in the lowest byte.
  EXPECT_EQ(stored["GradientStartColor"], 0x302010);
  EXPECT_EQ(stored["CaptionFont"]["Style"], fsBold | fsItalic);
  const json readable = List(In("out.scr"), true);
  const json& settings = readable["settings"];
  EXPECT_EQ(settings["CaptionLocation"], "Bottom Middle");
  EXPECT_EQ(settings["MovieDisplaySize"], "Full Screen");
  EXPECT_EQ(settings["BackgroundPictureMode"], "Fit");
  EXPECT_EQ(settings["DisableMouse"], true);
  EXPECT_EQ(settings["BackgroundColor"], "clBackground");
  EXPECT_EQ(settings["GradientStartColor"], "#102030");
  // It was set as the plain number 255. That is a full lowest byte and so pure red, which the
  // colour text writes first.
  EXPECT_EQ(settings["GradientEndColor"], "#FF0000");
  EXPECT_EQ(settings["CaptionFont"]["Color"], "clWindowText");
  EXPECT_EQ(settings["CaptionFont"]["Style"], (json{"bold", "italic"}));
  EXPECT_EQ(settings["ImageInterval"], 15);
  EXPECT_EQ(readable["MediaItems"][0]["Kind"], "picture");
  // What the readable listing shows, set takes back.
  ASSERT_EQ(Run({"set", In("out.scr"), "CaptionFont=" + settings["CaptionFont"].dump(),
                 "CaptionLocation=" + settings["CaptionLocation"].get<std::string>()})
                .Status,
            0);
  // Comparing the whole settings object shows that writing the readable values back altered no
  // other setting either.
  EXPECT_EQ(List(In("out.scr"))["settings"], stored);
}

// --- the xscreensaver program list ---------------------------------------------

const char* const Defaults =
    "! system defaults\n"
    "*mode: random\n"
    "*programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\n"
    "*pointerHysteresis: 10\n";

// Runs AddProgram and RemoveProgram on the text of a preferences file alone, without a file or an
// installed saver. Each case adds one program, adds it again, takes it out and takes it out again,
// and compares the whole text, so a change to other lines would show.
TEST(ProgramList, AddingAndTakingOutChangesOnlyTheList) {
  struct TCase {
    std::string Name, Before, Added;
    // The place of the added entry in the list, counted from 1 and with disabled entries included:
    // two entries before ours give 3.
    int Number;
    std::string Restored = {};  // when taken out again; empty: Before itself
  };
  // The backslash and n at the end are two characters in the file, which mark the end of an entry.
  // A further backslash at a line's end continues the list on the next line.
  const std::string ours = "\t\t\t\t\"Holiday\"  /home/u/.local/bin/holiday --root\t\t\t    \\n";
  // The cases differ in how the list ends before ours is added: properly, without the closing
  // mark, empty, or not there at all. In the last two the programs from the system's defaults are
  // written first, because a list in the user's file takes the place of the system's.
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
      // Restored is set where adding had to complete the last entry with its end mark. That mark
      // stays when ours is taken out, so the text is not quite the one from before.
      EXPECT_EQ(taken, c.Restored.empty() ? c.Before : c.Restored);
    }
    EXPECT_EQ(taken.find("holiday"), std::string::npos);
    // Removing a program that is no longer listed must hand the text back unchanged and set the
    // flag to false.
    EXPECT_EQ(RemoveProgram(taken, "/home/u/.local/bin/holiday", removed), taken);
    EXPECT_FALSE(removed);
  }
}

// Entries are matched by the command they run, whatever stands in front of it, and a path must
// match as a whole.
TEST(ProgramList, EntriesAreFoundByTheProgramTheyRun) {
  // Disabled, with a visual, a name, quotes: still our program; a program of
  // which ours is only a prefix is not.
  const std::string list =
      "programs: \\\n"
      "-\tGL: \"Holiday\" '/home/u/my savers/holiday' --root \\n\\\n"
      "  /home/u/my savers/holiday2 --root \\n\\\n"
      "  maze --root \\n\n";
  bool removed = false;
  // The first entry goes although it is disabled, carries a visual and a name, and quotes its
  // path. The one for holiday2 stays, even though its path begins with the same characters.
  EXPECT_EQ(RemoveProgram(list, "/home/u/my savers/holiday", removed),
            "programs: \\\n  /home/u/my savers/holiday2 --root \\n\\\n  maze --root \\n\n");
  EXPECT_TRUE(removed);
  int number = 0;
  // A path with a space goes to the shell quoted.
  const std::string added = AddProgram("programs:\n", "", "A \"b\"", "/x/it's here", number);
  // Quotation marks inside the title are dropped, because the title itself stands between such
  // marks. In the path an apostrophe is written as '\'' : the quoted text ends, an escaped
  // apostrophe follows, and a new quoted text begins.
  EXPECT_EQ(added, "programs: \\\n\t\t\t\t\"A b\"  '/x/it'\\''s here' --root\t\t\t    \\n\n");
  // Taking out the sole entry gives back the empty list, and the quoted path is understood on the
  // way.
  EXPECT_EQ(RemoveProgram(added, "/x/it's here", removed), "programs:\n");
}

// Takes a saver through install, a second install, a folder of its own and uninstall, with HOME
// pointing into the test's folder so that no real preferences are touched. The name contains a
// space on purpose, as it ends up in a command line within the preferences.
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
  // The backup holds the preferences as they were before this program was added.
  EXPECT_EQ(ReadAll(prefs + ".bak"), original);
  const std::string listed = ReadAll(prefs);
  EXPECT_NE(listed.find("\"Holiday\"  '" + installed + "' --root"), std::string::npos) << listed;
  // One program was listed before, so the new one is the second; the printed hint uses that
  // number.
  EXPECT_NE(run.Out.find("-select 2"), std::string::npos) << run.Out;
  ASSERT_EQ(Run({"install", In("Holiday Pictures")}).Status, 0);
  // Installing again must not add a second entry for the same program.
  EXPECT_EQ(ReadAll(prefs), listed);

  // Into a folder of one's own; a file that is no saver is not installed.
  ASSERT_EQ(Run({"install", In("Holiday Pictures"), "--dir", In("bin")}).Status, 0);
  EXPECT_TRUE(fs::exists(In("bin/Holiday Pictures")));
  run = Run({"install", Player});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("holds no package"), std::string::npos) << run.Err;

  // Out again: both entries, both files; the list is as it was.
  ASSERT_EQ(Run({"uninstall", "Holiday Pictures", "--dir", In("bin")}).Status, 0);
  // Without --dir, uninstall looks in the default folder below HOME. The copy in the other folder
  // had to be named with --dir, since both carry the same file name.
  ASSERT_EQ(Run({"uninstall", "Holiday Pictures"}).Status, 0);
  EXPECT_EQ(ReadAll(prefs), original);
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_FALSE(fs::exists(In("bin/Holiday Pictures")));
  run = Run({"uninstall", "Holiday Pictures"});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("not installed"), std::string::npos) << run.Err;
  // Never some other program that happens to carry the name.
  WriteAll(Home + "/.local/bin/tool", "#!/bin/sh\n");
  // The file has the right name in the right place but holds no package, so uninstall must refuse
  // to delete it.
  EXPECT_NE(Run({"uninstall", "tool"}).Status, 0);
  fs::copy_file(In("Holiday Pictures"), In("tool"));
  // This time the file to install is a real saver, but its name is taken by that other program,
  // which must not be overwritten.
  EXPECT_NE(Run({"install", In("tool")}).Status, 0);
  EXPECT_EQ(ReadAll(Home + "/.local/bin/tool"), "#!/bin/sh\n");
  EXPECT_EQ(ReadAll(prefs), original);
  // Goes to the same file by way of a path. Uninstall has to fail for this as well.
  EXPECT_NE(Run({"uninstall", "../bin/tool"}).Status, 0);
}

// Sets up one saver with three installed copies, one of which is changed by itself afterwards.
// Changing the saver must bring along the copies that still equal it, report each of them, and
// leave the one that went its own way.
TEST_F(SaverPack, ChangingAnInstalledSaverUpdatesTheCopiesInstallMade) {
  Home = In("home");
  WriteAll(In("pics/a.jpg"), Jpeg("a"));
  ASSERT_EQ(Run({"create", "-o", In("Holiday"), "--player", Player, In("pics")}).Status, 0);
  // The home folder does not exist yet, so install also has to make the folders on the way.
  ASSERT_EQ(Run({"install", In("Holiday")}).Status, 0);
  ASSERT_EQ(Run({"install", In("Holiday"), "--dir", In("bin")}).Status, 0);
  ASSERT_EQ(Run({"install", In("Holiday"), "--dir", In("own")}).Status, 0);
  // A mode set by the test after installing; the update is expected to replace the content and
  // keep these permissions.
  ASSERT_EQ(chmod(In("bin/Holiday").c_str(), 0700), 0);
  // A copy changed on its own (here by the library, which leaves copies
  // alone) is no longer the saver's copy.
  SetSettings(In("own/Holiday"), {"Title=own"});
  const std::string own = ReadAll(In("own/Holiday"));
  const std::string installed = Home + "/.local/bin/Holiday";

  TRun run = Run({"set", In("Holiday"), "ImageInterval=30"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Exactly two lines: the copy in the folder own is neither updated nor mentioned.
  EXPECT_EQ(run.Out, "updated the installed copy " + installed + "\nupdated the installed copy " +
                         In("bin/Holiday") + "\n");
  EXPECT_EQ(List(installed)["settings"]["ImageInterval"], 30);
  EXPECT_EQ(ReadAll(installed), ReadAll(In("Holiday")));
  EXPECT_EQ(ReadAll(In("bin/Holiday")), ReadAll(In("Holiday")));
  struct stat st {};
  ASSERT_EQ(stat(In("bin/Holiday").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(ReadAll(In("own/Holiday")), own);

  // A refused change reaches no copy. Changing one installed copy brings the
  // others along, not the file it was installed from, which is no program.
  EXPECT_NE(Run({"set", In("Holiday"), "ImageInterval=0"}).Status, 0);
  EXPECT_EQ(List(installed)["settings"]["ImageInterval"], 30);
  // Now the change starts from an installed copy. The other one in bin still equals it and
  // follows; the changed copy itself is not reported.
  run = Run({"set", installed, "ImageInterval=40"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "updated the installed copy " + In("bin/Holiday") + "\n");
  // The file the copies were installed from keeps its 30, although the installed ones now say 40.
  EXPECT_EQ(List(In("Holiday"))["settings"]["ImageInterval"], 30);
}

}  // namespace

// --- savers made from a folder of photos ------------------------------------------

// A TIFF-structured EXIF block (little-endian) with what cameras and people
// write: orientation, description, make, and the date taken.
struct TExif {
  // A value of 0 leaves the orientation out of the block, and an empty text leaves out its entry,
  // so a test states just what it needs.
  int Orientation = 0;
  std::string Description, Make, Taken;
};

// Builds the block in three parts: the header with the first directory, an optional second
// directory for the date, and the longer values behind both. Entries refer to those values by
// offsets counted from the start of the TIFF header, so the sizes of the directories are worked
// out before anything is written.
std::string ExifApp1(const TExif& exif) {
  struct TEntry {
    uint16_t Tag, Type;
    std::string Data;  // ASCII with its zero, or the value's bytes
  };
  // Type 2 is ASCII text, whose closing zero belongs to the value and is counted with it.
  const auto ascii = [](uint16_t tag, const std::string& text) {
    return TEntry{tag, 2, text + '\0'};
  };
  // The n lowest bytes of v, lowest first, as the II in the header announces. For example le(42,
  // 2) gives 2A 00.
  const auto le = [](uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += char(v >> (8 * i));
    return b;
  };
  std::vector<TEntry> ifd0, sub;
  // The entries are pushed by rising tag number, the order TIFF asks for within a directory.
  if (!exif.Description.empty()) ifd0.push_back(ascii(0x010E, exif.Description));
  if (!exif.Make.empty()) ifd0.push_back(ascii(0x010F, exif.Make));
  if (exif.Orientation) ifd0.push_back({0x0112, 3, le(uint32_t(exif.Orientation), 2)});
  if (!exif.Taken.empty()) {
    // EXIF keeps the date taken in a directory of its own, which the first directory points to
    // through tag 0x8769.
    sub.push_back(ascii(0x9003, exif.Taken));
    ifd0.push_back({0x8769, 4, ""});  // its offset is filled in below
  }
  // A directory is a count of two bytes, twelve bytes for each entry and four bytes for the offset
  // of the next one. Two entries take 2 + 24 + 4 = 30 bytes; no entries mean no directory.
  const auto ifdSize = [](size_t n) { return n ? 2 + 12 * n + 4 : 0; };
  // The first directory starts at 8, right behind the header. With a description and a date it has
  // two entries, so the second directory begins at 8 + 30 = 38.
  const size_t subAt = 8 + ifdSize(ifd0.size());
  // The longer values start behind both directories. In the same example the second one has one
  // entry and 18 bytes, which puts them at 56.
  size_t dataAt = subAt + ifdSize(sub.size());
  // Byte order, the TIFF number 42 and the offset of the first directory. Values collect in data
  // and are joined on at the end, because their place is behind whatever the directories take.
  std::string tiff = "II" + le(42, 2) + le(8, 4), data;
  const auto writeIfd = [&](std::vector<TEntry>& entries) {
    tiff += le(uint32_t(entries.size()), 2);
    for (TEntry& e : entries) {
      // Filled in here, before the length is looked at: with its four bytes the offset fits into
      // the entry itself.
      if (e.Tag == 0x8769) e.Data = le(uint32_t(subAt), 4);
      // For text the count is the number of characters including the zero. The other entries made
      // here hold a single number each.
      const uint32_t count = e.Type == 2 ? uint32_t(e.Data.size()) : 1;
      tiff += le(e.Tag, 2) + le(e.Type, 2) + le(count, 4);
      // An entry has four bytes for its value. What fits is stored there and padded with zeros,
      // such as an orientation of two bytes; longer values go to the data area, and the entry
      // holds their offset.
      if (e.Data.size() <= 4) {
        tiff += e.Data + std::string(4 - e.Data.size(), '\0');
      } else {
        tiff += le(uint32_t(dataAt + data.size()), 4);
        data += e.Data;
      }
    }
    // Zero in place of the next directory's offset ends the chain.
    tiff += le(0, 4);
  };
  writeIfd(ifd0);
  if (!sub.empty()) writeIfd(sub);
  // The length 6 is given because the two zero characters would otherwise end the string early.
  const std::string payload = std::string("Exif\0\0", 6) + tiff + data;
  // The segment's length is stored with the high byte first and counts its own two bytes but not
  // the marker. A payload of 100 bytes gives 102, written as 00 66.
  return "\xFF\xE1" + std::string(1, char((payload.size() + 2) >> 8)) +
         char((payload.size() + 2) & 0xFF) + payload;
}

std::string XmpApp1(const std::string& title) {
  // The identifier is 28 characters and its closing zero, which has to be part of the payload. The
  // title goes into the XML unescaped, so callers write an ampersand as an entity themselves.
  const std::string payload =
      std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description><dc:title><rdf:Alt>"
      "<rdf:li xml:lang=\"x-default\">" +
      title + "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
  return "\xFF\xE1" + std::string(1, char((payload.size() + 2) >> 8)) +
         char((payload.size() + 2) & 0xFF) + payload;
}

// A real JPEG of a plain colour with these blocks after its start.
std::string Photo(int width, int height, const std::string& blocks = "", uint32_t rgb = 0x406080) {
  // The colour is given as red, green, blue from the highest byte down; the alpha byte is set to
  // opaque here.
  const std::vector<uint8_t> jpeg = EncodeJpeg(TBitmap32(width, height, 0xFF000000u | rgb));
  // A JPEG starts with a marker of two bytes, and metadata segments belong behind it, in front of
  // everything the encoder wrote.
  return std::string(jpeg.begin(), jpeg.begin() + 2) + blocks +
         std::string(jpeg.begin() + 2, jpeg.end());
}

// For embedded items alone: a negative Location marks an item whose data is elsewhere and is no
// offset into the saver.
std::string Stored(const std::string& saver, const json& item) {
  return ReadAll(saver).substr(item["Location"].get<size_t>(), item["Size"].get<size_t>());
}

TBitmap32 StoredPicture(const std::string& saver, const json& item) {
  // The bytes are kept in a local string, because the decoder reads through a pointer into them.
  // Decoding as JPEG also proves that the item was stored as one.
  const std::string bytes = Stored(saver, item);
  return DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A stored 96x64 picture is upright's pixels within what JPEG loses; a turn
// the wrong way moves the corners far beyond that.
void ExpectUpright(const TBitmap32& stored, const TBitmap32& upright) {
  ASSERT_EQ(stored.Width(), 96);
  ASSERT_EQ(stored.Height(), 64);
  // One point in each of the three coloured areas of the test picture: top left, top right and
  // below. They keep away from the borders, where JPEG blurs the colours into each other.
  for (const auto& [x, y] : {std::pair(10, 10), std::pair(85, 10), std::pair(48, 55)}) {
    // The loop below compares blue, green and red at shifts 0, 8 and 16. Alpha is left out, as
    // JPEG has none.
    const uint32_t want = upright.PixelAt(x, y), got = stored.PixelAt(x, y);
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 40) << x << "," << y;
  }
}

TEST(MadeUpNames, CamerasAndPhonesAreToldFromPeople) {
  struct TCase {
    const char* Name;
    bool MadeUp;
  };
  // A camera's word needs a number to count, so IMG.jpg is not made up, and a bare year is not
  // either. A number behind an ordinary word, as in holiday_0001.jpg, leaves the name a person's.
  // Dates with times count with or without a word in front.
  const TCase cases[] = {
      {"IMG_1234.JPG", true},
      {"IMG_E1234.HEIC", true},
      {"IMG_1234 (1).jpg", true},
      {"DSC01234.jpg", true},
      {"_DSC1234.NEF.jpg", false},  // "NEF" is no word a camera puts in a name
      {"DSCN0042.jpg", true},
      {"DSCF0042.jpg", true},
      {"PXL_20240714_123456789.jpg", true},
      {"PXL_20240714_123456789.MP.jpg", true},
      {"20240714_123456.jpg", true},
      {"2024-07-14 12.34.56.jpg", true},
      {"IMG-20240714-WA0001.jpg", true},
      {"WhatsApp Image 2024-07-14 at 12.34.56.jpeg", true},
      {"P1010001.JPG", true},
      {"GOPR0042.jpg", true},
      {"DJI_0042.jpg", true},
      {"MVI_1234.mp4", true},
      {"VID_20240714_123456.mp4", true},
      {"Screenshot from 2024-07-14 12-34-56.png", true},
      {"summit_at_dawn.jpg", false},
      {"Holiday 2024.jpg", false},
      {"holiday_0001.jpg", false},
      {"2024.jpg", false},
      {"IMG.jpg", false},
      {"Grandma at 90.jpg", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsMadeUpName(c.Name), c.MadeUp) << c.Name;
}

// Each file offers a different mixture of title, description, date and name, and the same folder
// is built in several caption modes and locales. The expected captions show which source wins and
// when a caption stays empty.
TEST_F(SaverPack, CaptionsComeFromTheTitleTheDateOrAGivenName) {
  WriteAll(In("pics/a.jpg"),
           Photo(8, 8, ExifApp1({0, "Harbour at night", "", "2024:07:14 21:05:00"})));
  WriteAll(In("pics/b.jpg"), Photo(8, 8,
                                   ExifApp1({0, "Described", "", "2024:07:15 10:00:00"}) +
                                       XmpApp1("Fish &amp; chips")));
  // The description here is text the camera writes into each photo, not a title, so the automatic
  // mode passes over it and takes the date. The next file has such a description and no date,
  // which leaves no caption at all.
  WriteAll(In("pics/IMG_1234.jpg"),
           Photo(8, 8, ExifApp1({0, "OLYMPUS DIGITAL CAMERA", "OLYMPUS", "2024:07:16 09:30:00"})));
  WriteAll(In("pics/DSC01234.jpg"), Photo(8, 8, ExifApp1({0, "NIKON", "NIKON", ""})));
  WriteAll(In("pics/summit_at_dawn.jpg"),
           Photo(8, 8, ExifApp1({0, "   ", "", "0000:00:00 00:00:00"})));
  // A made-up name and no readable date inside. The digits in the name are not used as a date:
  // both automatic and date mode leave the caption empty.
  WriteAll(In("pics/VID_20240714_123456.mp4"), "video");

  struct TCase {
    std::string Mode, Locale;
    std::vector<std::string> Captions;  // DSC01234, IMG_1234, VID_..., a, b, summit
  };
  // The XMP title goes before the EXIF description, and its entity is decoded. In the file
  // summit_at_dawn.jpg a blank description and a date of zeros count as missing, so its name is
  // used with spaces for underscores. Date mode does not fall back to the name.
  const TCase cases[] = {
      {"auto", "C", {"", "16 July 2024", "", "Harbour at night", "Fish & chips", "summit at dawn"}},
      {"auto",
       "de_DE.UTF-8",
       {"", "16. Juli 2024", "", "Harbour at night", "Fish & chips", "summit at dawn"}},
      {"auto",
       "en_US.UTF-8",
       {"", "July 16, 2024", "", "Harbour at night", "Fish & chips", "summit at dawn"}},
      {"name", "C", {"DSC01234", "IMG 1234", "VID 20240714 123456", "a", "b", "summit at dawn"}},
      {"date", "C", {"", "16 July 2024", "", "14 July 2024", "15 July 2024", ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode + " " + c.Locale);
    // The locale is set for the tool alone and decides the order and language of the date.
    Env = {{"LC_ALL", c.Locale}};
    const TRun run =
        Run({"create", "-o", In("out.scr"), "--player", Player, "--captions", c.Mode, In("pics")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const json listed = List(In("out.scr"));
    ASSERT_EQ(listed["MediaItems"].size(), c.Captions.size());
    for (size_t i = 0; i < c.Captions.size(); ++i)
      EXPECT_EQ(listed["MediaItems"][i]["Caption"], c.Captions[i]) << i;
    EXPECT_EQ(listed["settings"]["CaptionLocation"], 5);
  }
}

TEST_F(SaverPack, OrderByDateTakesTheDateTakenElseTheFileTime) {
  WriteAll(In("pics/a.jpg"), Photo(8, 8, ExifApp1({0, "", "", "2024:07:16 09:00:00"})));
  WriteAll(In("pics/b.jpg"), Photo(8, 8, ExifApp1({0, "", "", "2023:01:02 03:04:05"})));
  // The dates of the other files are chosen around this one: b.jpg is from the year before, the
  // remaining two from the month after.
  WriteAll(In("pics/c.bmp"), Bmp(2, 2, 1, 2, 3));  // no date of its own: its file time
  WriteAll(In("pics/d.jpg"), Photo(8, 8, ExifApp1({0, "", "", "2024:07:16 08:59:59"})));
  std::tm june{};
  // The structure counts years from 1900 and months from 0, so 5 is June. The -1 set for daylight
  // saving lets mktime work out whether it applies.
  june.tm_year = 2024 - 1900, june.tm_mon = 5, june.tm_mday = 1, june.tm_hour = 12;
  june.tm_isdst = -1;
  // The first value is the access time, the second the modification time.
  const timeval times[2] = {{std::mktime(&june), 0}, {std::mktime(&june), 0}};
  ASSERT_EQ(utimes(In("pics/c.bmp").c_str(), times), 0);

  // By date d.jpg comes before a.jpg, although both were taken on the same day: they are one
  // second apart, so the time counts as well.
  for (const auto& [order, want] : {std::pair<std::string, std::vector<std::string>>{
                                        "date", {"b.jpg", "c.bmp", "d.jpg", "a.jpg"}},
                                    {"name", {"a.jpg", "b.jpg", "c.bmp", "d.jpg"}}}) {
    const TRun run =
        Run({"create", "-o", In("out.scr"), "--player", Player, "--order", order, In("pics")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const json listed = List(In("out.scr"));
    std::vector<std::string> got;
    for (const json& item : listed["MediaItems"]) got.push_back(item["MediaFile"]);
    EXPECT_EQ(got, want) << order;
  }
}

// The eight orientations of one real photo, stored smaller than the bound
// asks: all come out upright, alike, fitted, without an orientation of their
// own; a photo within the bound is stored byte for byte, and --max-size 0
// keeps every original.
TEST_F(SaverPack, LargePhotosAreStoredFittedAndUpright) {
  const std::string folder = SAVER_SHARED_TESTDATA "/real-images/exif-orientation/";
  for (int o = 1; o <= 8; ++o) {
    const std::string name = "Landscape_" + std::to_string(o) + ".jpg";
    fs::create_directories(In("pics"));
    fs::copy_file(folder + name, In("pics/" + name));
  }
  // Within the bound of 900x900 used below, and therefore expected unchanged. Its name sorts
  // behind the others, which makes it the ninth item.
  WriteAll(In("pics/small.jpg"), Photo(600, 400));
  const TRun run =
      Run({"create", "-o", In("out.scr"), "--player", Player, "--max-size", "900x900", In("pics")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const json media = List(In("out.scr"))["MediaItems"];
  ASSERT_EQ(media.size(), 9u);
  // The reference is the photo that needs no turning, scaled to the size the bound allows for its
  // proportions of 3 to 2. The other seven must come out looking the same.
  const std::vector<uint8_t> original = ReadPictureBytes(folder + "Landscape_1.jpg");
  const TBitmap32 upright = ScalePicture(DecodeJpeg(original.data(), original.size()), 900, 600);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(media[i]["MediaFile"].get<std::string>());
    const std::string stored = Stored(In("out.scr"), media[i]);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stored.data());
    const TBitmap32 picture = DecodeJpeg(bytes, stored.size());
    ASSERT_EQ(picture.Width(), 900);
    ASSERT_EQ(picture.Height(), 600);
    // The pixels are already turned. Another orientation left in the file would make a viewer turn
    // them once more.
    EXPECT_EQ(JpegPhotoFacts(bytes, stored.size()).Orientation, 1);
    // A wrong turn differs by more than 70.
    double difference = 0;
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 0; x < 900; ++x)
        for (int shift = 0; shift < 24; shift += 8)
          difference += std::abs(int((picture.PixelAt(x, y) >> shift) & 0xFF) -
                                 int((upright.PixelAt(x, y) >> shift) & 0xFF));
    // The sum is divided by the number of compared values, 900 * 600 * 3 = 1620000, which gives
    // the mean difference per channel. A limit of 8 leaves room for encoding and scaling.
    EXPECT_LT(difference / (900.0 * 600 * 3), 8.0);
  }
  EXPECT_EQ(Stored(In("out.scr"), media[8]), ReadAll(In("pics/small.jpg")));

  ASSERT_EQ(Run({"create", "-o", In("out.scr"), "--player", Player, "--max-size", "0", In("pics")})
                .Status,
            0);
  const json kept = List(In("out.scr"))["MediaItems"];
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Stored(In("out.scr"), kept[i]),
              ReadAll(folder + "Landscape_" + std::to_string(i + 1) + ".jpg"));

  // The default bound is 3840x2160.
  WriteAll(In("big/wide.png"), "");
  fs::remove(In("big/wide.png"));
  // Too wide by a factor of 4000 / 3840. Scaling both sides by 0.96 gives 3840x960, so the height
  // shrinks along although it was within the bound.
  WriteAll(In("big/wide.jpg"), Photo(4000, 1000));
  ASSERT_EQ(Run({"create", "-o", In("out.scr"), "--player", Player, In("big")}).Status, 0);
  const TBitmap32 wide = StoredPicture(In("out.scr"), List(In("out.scr"))["MediaItems"][0]);
  EXPECT_EQ(wide.Width(), 3840);
  EXPECT_EQ(wide.Height(), 960);

  for (const char* bad : {"3840", "0x100", "axb", "100x100x"}) {
    const TRun refused =
        Run({"create", "-o", In("other.scr"), "--player", Player, "--max-size", bad, In("big")});
    // Status 2 tells a wrong command line from a build that was refused, which the other tests see
    // as 1.
    EXPECT_EQ(refused.Status, 2) << bad;
    EXPECT_NE(refused.Err.find("--max-size"), std::string::npos) << refused.Err;
  }
}

// Files whose sizes pass the limit: sparse, so that nothing of that size is
// ever written; the sizes come from the file system alone. The refusal comes
// before any output, with both sizes.
TEST_F(SaverPack, ASaverBeyondTheLimitIsRefusedBeforeAnythingIsWritten) {
  fs::create_directories(In("pics"));
  const std::string head = Photo(64, 48);
  for (const char* name : {"a.jpg", "b.jpg", "c.mp4"}) {
    WriteAll(In("pics/") + name, head);
    // 800 << 20 is 838860800 bytes. Two such files still fit under the limit of 2147483647; the
    // third brings the sum to 2516582400 bytes, which is the 2.34 GiB expected in the message.
    ASSERT_EQ(truncate(In(std::string("pics/") + name).c_str(), 800 << 20), 0);
  }
  WriteAll(In("out.scr"), "previous saver");
  const TRun run = Run({"create", "-o", In("out.scr"), "--player", Player, In("pics")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("2.34 GiB"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("2.00 GiB"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("2147483647 bytes"), std::string::npos) << run.Err;
  // One line break means the refusal is a single line and no other message came with it.
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_EQ(ReadAll(In("out.scr")), "previous saver");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.scr", "pics", "player"}));
  // Into a folder that does not exist, the first thing written would fail:
  // the size is the complaint all the same, so it came first.
  const TRun first = Run({"create", "-o", In("nowhere/out.scr"), "--player", Player, In("pics")});
  EXPECT_NE(first.Err.find("a saver can hold"), std::string::npos) << first.Err;
}

// Phone photos: HEIC and AVIF made here with heif-enc from a JPEG that lies
// on its side with an EXIF orientation, as heif-enc carries it over. The
// stored picture is a JPEG, upright.
TEST_F(SaverPack, HeifPhotosAreStoredUprightAsJpeg) {
  if (std::system("command -v heif-enc >/dev/null") != 0)
    GTEST_SKIP() << "heif-enc is not installed (bash scripts/setup installs it)";
  // Red at the top left, green at the top right and blue below: a turn or a mirroring puts another
  // colour at one or more of the points ExpectUpright looks at.
  TBitmap32 upright(96, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x)
      upright.Scanline(y)[x] = y < 32 ? (x < 48 ? 0xFFE02020u : 0xFF20E020u) : 0xFF2020E0u;
  // The pixels are turned with the operation for orientation 8 and labelled 6 below. The two turns
  // cancel each other, so a reader that obeys the label gets the upright picture back.
  const std::vector<uint8_t> sideways = EncodeJpeg(OrientPicture(TBitmap32(upright), 8), 95);
  WriteAll(In("side.jpg"), std::string(sideways.begin(), sideways.begin() + 2) +
                               ExifApp1({6, "", "", "2024:07:14 12:00:00"}) +
                               std::string(sideways.begin() + 2, sideways.end()));
  for (const char* name : {"IMG_0001.HEIC", "IMG_0002.avif"}) {
    // The encoder's own messages are discarded; if it fails, the assertion shows the command.
    const std::string command = "heif-enc -q 95 " + In("side.jpg") + " -o " +
                                In(std::string("phone/") + name) + " >/dev/null 2>&1";
    fs::create_directories(In("phone"));
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const TRun run = Run({"create", "-o", In("out.scr"), "--player", Player, In("phone")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const json media = List(In("out.scr"))["MediaItems"];
  ASSERT_EQ(media.size(), 2u);
  for (const json& item : media) {
    SCOPED_TRACE(item["MediaFile"].get<std::string>());
    EXPECT_EQ(item["Kind"], 1);
    EXPECT_EQ(item["Caption"], "14 July 2024");  // its EXIF went along
    ExpectUpright(StoredPicture(In("out.scr"), item), upright);
  }
}

// On a terminal, a build that re-encodes pictures tells how far it is.
TEST_F(SaverPack, ALongBuildShowsProgressOnATerminal) {
  WriteAll(In("pics/a.bmp"), Bmp(40, 30, 200, 10, 10));
  WriteAll(In("pics/b.bmp"), Bmp(40, 30, 10, 200, 10));
  int terminal = -1;
  // The child gets the new terminal as its standard input, output and error, which is how the tool
  // comes to see a terminal. Run cannot serve here, because it sends the output to files.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string out = In("out.scr");
    execl(SAVERPACK_PATH, SAVERPACK_PATH, "create", "-o", out.c_str(), "--player", Player.c_str(),
          In("pics").c_str(), nullptr);
    _exit(127);
  }
  std::string shown;
  char buffer[256];
  // Reads until the child's side is closed, which on Linux may show as an error instead of an end
  // of file; the condition covers both. The reading has to come before waitpid, as a child writing
  // to a full terminal buffer would wait without end.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  // A raw status of 0 means the child exited by itself with code 0.
  EXPECT_EQ(status, 0) << shown;
  EXPECT_NE(shown.find("file 2 of 2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
  // Not on a terminal: nothing.
  const TRun run = Run({"create", "-o", In("out.scr"), "--player", Player, In("pics")});
  // Here standard error is a file, so neither progress nor warnings may appear in it.
  EXPECT_EQ(run.Err, "");
}

// A HEIC as phones write it: the picture stored on its side with the
// container's own rotation, and the same turn repeated in its EXIF. It is
// turned once, not twice.
TEST_F(SaverPack, AHeifTurnedByItsContainerIsTurnedOnce) {
  TBitmap32 upright(96, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x)
      upright.Scanline(y)[x] = y < 32 ? (x < 48 ? 0xFFE02020u : 0xFF20E020u) : 0xFF2020E0u;
  // Turned with the operation for orientation 8, so a clockwise quarter turn makes it upright
  // again. That turn is written twice below, in the container and in the EXIF block.
  const TBitmap32 sideways = OrientPicture(TBitmap32(upright), 8);
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  // Without an encoder the test cannot make its input and is skipped. The context has to be freed
  // first, as the skip leaves the function.
  if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code !=
      heif_error_Ok) {
    heif_context_free(context);
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  }
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(sideways.Width(), sideways.Height(), heif_colorspace_RGB,
                    heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, sideways.Width(), sideways.Height(), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int32_t y = 0; y < sideways.Height(); ++y)
    for (int32_t x = 0; x < sideways.Width(); ++x) {
      const uint32_t p = sideways.PixelAt(x, y);
      // The library decides how long a row is in memory, so rows are found through the stride it
      // reports and not through the width.
      uint8_t* out = plane + size_t(y) * size_t(stride) + size_t(x) * 3;
      // A pixel value holds alpha, red, green and blue from the highest byte down; the plane wants
      // red, green, blue.
      out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
    }
  heif_encoding_options* options = heif_encoding_options_alloc();
  // Asks the encoder to record a rotation in the container. The picture data itself stays on its
  // side.
  options->image_orientation = heif_orientation_rotate_90_cw;
  heif_image_handle* handle = nullptr;
  ASSERT_EQ(heif_context_encode_image(context, image, encoder, options, &handle).code,
            heif_error_Ok);
  // Drops the marker, the length and the Exif identifier, 2 + 2 + 6 = 10 bytes, so that the TIFF
  // header comes first.
  const std::string exif = ExifApp1({6, "", "", "2024:07:14 12:00:00"}).substr(10);
  heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size()));
  fs::create_directories(In("phone"));
  ASSERT_EQ(heif_context_write_to_file(context, In("phone/IMG_0003.HEIC").c_str()).code,
            heif_error_Ok);
  // The file is written, so the objects can go. The tool below reads the picture from disk in a
  // process of its own.
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);

  const TRun run = Run({"create", "-o", In("out.scr"), "--player", Player, In("phone")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const json media = List(In("out.scr"))["MediaItems"];
  ASSERT_EQ(media.size(), 1u);
  // The date can have come from the EXIF block alone, so the block was read and its orientation
  // was known, yet the picture below is turned once.
  EXPECT_EQ(media[0]["Caption"], "14 July 2024");
  ExpectUpright(StoredPicture(In("out.scr"), media[0]), upright);
}

// The studio builds from the manifest it holds in memory, with relative paths
// under the project's folder; saverpack from the same manifest saved there.
// Both make the same bytes, and the progress they report ends at the total.
TEST_F(SaverPack, AManifestInMemoryMakesTheBytesOfTheSameManifestOnDisk) {
  WriteAll(In("m/clip.mp4"), std::string(3 << 20, 'v'));
  WriteAll(In("m/pics/a.bmp"), Bmp(40, 30, 200, 10, 10));
  WriteAll(In("m/song.mp3"), std::string(1000, 's'));
  // The same picture appears as the background and as an item. It is stored in two forms, so both
  // have to be counted in the progress.
  const json manifest = {
      {"settings",
       {{"Title", "Same"}, {"BackgroundPicture", {{"File", "pics/a.bmp"}, {"embed", true}}}}},
      {"MediaItems",
       {{{"File", "pics/a.bmp"}, {"embed", true}, {"Caption", "red"}},
        {{"File", "clip.mp4"}, {"embed", true}},
        {{"MediaFile", "/elsewhere/b.jpg"}, {"Location", -1}}}},
      {"MusicItems", {{{"File", "song.mp3"}, {"embed", true}}}}};
  const TRun run = Create(manifest, "from-file.scr");
  ASSERT_EQ(run.Status, 0) << run.Err;

  std::vector<TBuildProgress> seen;
  TCreateOptions options;
  // Passing through text turns the ordered object into the plain one, which sorts its keys. Equal
  // bytes therefore also show that the order of keys in a manifest does not matter.
  options.Manifest = nlohmann::json::parse(manifest.dump());
  // Create writes its manifest into this same folder, so relative paths mean the same files in
  // both builds.
  options.BaseFolder = In("m");
  options.PlayerPath = Player;
  options.OutPath = In("in-memory.scr");
  // Returning true lets the build go on; false would cancel it. The reports are copied for the
  // checks after the build.
  options.Progress = [&](const TBuildProgress& p) {
    seen.push_back(p);
    return true;
  };
  CreatePackage(options);
  EXPECT_EQ(ReadAll(In("in-memory.scr")), ReadAll(In("from-file.scr")));

  // The picture stored twice (as is for the background, as JPEG for the
  // item), the clip and the song.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().Done, seen.back().Total);
  EXPECT_EQ(seen.back().File, 4u);
  EXPECT_EQ(seen.back().Files, 4u);
  EXPECT_TRUE(seen.back().Reencoding);
  EXPECT_GE(seen.back().Total, int64_t(3 << 20));
  // A progress display must not run backwards, so neither the amount done nor the file number may
  // drop from one report to the next.
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i].Done, seen[i - 1].Done);
    EXPECT_GE(seen[i].File, seen[i - 1].File);
  }
  // The 3 MB clip is told in steps, not only when it is done.
  EXPECT_GE(std::count_if(seen.begin(), seen.end(),
                          [](const TBuildProgress& p) { return BareName(p.Path) == "clip.mp4"; }),
            3);
}

// A build cancelled at any point, the player's copy included, leaves no file
// of its own and the saver that was there as it was.
TEST_F(SaverPack, ACancelledBuildLeavesNothingAndKeepsThePreviousSaver) {
  // Several megabytes each, so that the player and both films are copied in more than one step and
  // a cancellation can fall in the middle.
  WriteAll(Player, std::string(3 << 20, 'p'));
  WriteAll(In("m/one.mp4"), std::string(3 << 20, '1'));
  WriteAll(In("m/two.mp4"), std::string(3 << 20, '2'));
  WriteAll(In("out.scr"), "previous saver");
  TCreateOptions options;
  options.Manifest = nlohmann::json::parse(
      R"({"MediaItems": [{"File": "one.mp4", "embed": true}, {"File": "two.mp4", "embed": true}]})");
  options.BaseFolder = In("m");
  options.PlayerPath = Player;
  options.OutPath = In("out.scr");
  for (const int cancelAt : {0, 1, 2}) {  // while copying the player, in the first file, the second
    SCOPED_TRACE(cancelAt);
    options.Progress = [&](const TBuildProgress& p) {
      // False is the signal to cancel. With cancelAt 0 it comes at the first report for file 0,
      // the player; with 1 once some bytes of the first film are done; with 2 once more than 1 *
      // 3145728 bytes are done and the second film is being copied.
      return !(p.File == size_t(cancelAt) &&
               (cancelAt == 0 || p.Done > int64_t(cancelAt - 1) * (3 << 20)));
    };
    EXPECT_THROW(CreatePackage(options), ESaverPackCancelled);
    EXPECT_EQ(ReadAll(In("out.scr")), "previous saver");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"m", "out.scr", "player"}));
  }
  // The same options, with a callback that lets the build run, must then succeed, so the cancelled
  // attempts left nothing that stands in the way.
  options.Progress = [](const TBuildProgress&) { return true; };
  CreatePackage(options);
  EXPECT_EQ(List(In("out.scr"))["MediaItems"].size(), 2u);
}

// The preview saver copies nothing in: files are named where they lie, and a
// picture the player would show otherwise from disk is the very JPEG the
// build stores, made once.
TEST_F(SaverPack, APreviewNamesFilesOnDiskAndShowsPicturesAsTheBuildStoresThem) {
  WriteAll(In("m/a.bmp"), Bmp(40, 30, 200, 10, 10));
  WriteAll(In("m/b.jpg"), Photo(64, 48));
  WriteAll(In("m/big.jpg"), Photo(80, 60));
  WriteAll(In("m/clip.mp4"), "video");
  const std::string manifestText = R"({
    "settings": {"ImageEnlargeFit": false, "BackgroundPicture": {"File": "b.jpg", "embed": true}},
    "MediaItems": [{"File": "a.bmp", "embed": true, "Caption": "red"},
                   {"File": "b.jpg", "embed": true}, {"File": "big.jpg", "embed": true},
                   {"File": "clip.mp4", "embed": true},
                   {"MediaFile": "beside.jpg", "Location": -2}],
    "MusicItems": [{"File": "clip.mp4", "embed": true}]})";
  nlohmann::json manifest = nlohmann::json::parse(manifestText);
  // A phone's HEIC, which the player cannot read from disk at all.
  const bool heif = std::system("command -v heif-enc >/dev/null") == 0;
  if (heif) {
    const std::string command =
        "heif-enc -q 90 " + In("m/b.jpg") + " -o " + In("m/phone.heic") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    manifest["MediaItems"].push_back({{"File", "phone.heic"}, {"embed", true}});
  }
  WriteAll(In("m/manifest.json"), manifest.dump());
  const TPoint bound{64, 48};  // big.jpg lies beyond it, and is not fitted to the screen
  // A real build of the same manifest with the same bound provides the bytes the preview's
  // converted pictures are compared with.
  TCreateOptions build;
  build.ManifestPath = In("m/manifest.json");
  build.PlayerPath = Player;
  build.OutPath = In("built.scr");
  build.MaxPictureSize = bound;
  CreatePackage(build);
  const json built = List(In("built.scr"))["MediaItems"];

  fs::create_directories(In("cache"));
  // The empty callback means that no progress is wanted. Converted pictures go to the cache
  // folder, which is made beforehand.
  const nlohmann::json preview = PreviewManifest(manifest, In("m"), In("cache"), {}, bound);
  EXPECT_EQ(preview["settings"]["BackgroundPicture"], In("m/b.jpg"));
  const nlohmann::json& items = preview["MediaItems"];
  ASSERT_EQ(items.size(), heif ? 6u : 5u);
  // Whatever the manifest said, the preview names a file on disk: embedding is gone, and so is the
  // Location -2 of the last item written there.
  for (const auto& item : items) {
    EXPECT_EQ(item["Location"], -1) << item;
    EXPECT_FALSE(item.contains("embed") || item.contains("File")) << item;
  }
  EXPECT_EQ(items[0]["Caption"], "red");
  // The extension stays that of the source, although the file now named holds the converted JPEG.
  EXPECT_EQ(items[0]["MediaExt"], ".bmp");
  EXPECT_EQ(ReadAll(items[0]["MediaFile"]), Stored(In("built.scr"), built[0]));
  EXPECT_EQ(items[1]["MediaFile"], In("m/b.jpg"));
  // The large JPEG exceeds the bound and is not stretched to the screen, so its pixel size can be
  // seen. The preview must therefore show the reduced copy the build stores.
  EXPECT_EQ(ReadAll(items[2]["MediaFile"]), Stored(In("built.scr"), built[2]));
  EXPECT_EQ(items[3]["MediaFile"], In("m/clip.mp4"));
  // The name was relative, and the preview gives it as a full path within the manifest's folder.
  EXPECT_EQ(items[4]["MediaFile"], In("m/beside.jpg"));
  EXPECT_EQ(preview["MusicItems"][0]["MediaFile"], In("m/clip.mp4"));
  if (heif) {
    EXPECT_EQ(ReadAll(items[5]["MediaFile"]), Stored(In("built.scr"), built[5]));
  }

  // Fitted to the screen, the large JPEG looks the same from disk. The
  // converted picture is made once.
  nlohmann::json fitted = manifest;
  fitted["settings"]["ImageEnlargeFit"] = true;
  // Counted before the second preview, so that an additional conversion would raise the number.
  const auto cached = std::distance(fs::directory_iterator(In("cache")), {});
  const nlohmann::json again = PreviewManifest(fitted, In("m"), In("cache"), {}, bound);
  // Now the file itself is named, since the screen size decides how large it appears. No reduced
  // copy is needed.
  EXPECT_EQ(again["MediaItems"][2]["MediaFile"], In("m/big.jpg"));
  EXPECT_EQ(again["MediaItems"][0]["MediaFile"], items[0]["MediaFile"]);
  EXPECT_EQ(std::distance(fs::directory_iterator(In("cache")), {}), cached);
  // Told item by item, and cancelled where it says so.
  std::vector<size_t> told;
  EXPECT_THROW(PreviewManifest(manifest, In("m"), In("cache"),
                               [&](size_t done, size_t all) {
                                 // Called with 0, 1 and 2 items done. The first two calls return
                                 // true and the third returns false, which ends the preview with
                                 // the cancelled exception, so no further number is recorded.
                                 told.push_back(done);
                                 EXPECT_EQ(all, items.size());
                                 return done < 2;
                               }),
               ESaverPackCancelled);
  EXPECT_EQ(told, (std::vector<size_t>{0, 1, 2}));
}
