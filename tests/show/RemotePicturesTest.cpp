// Pictures by web address in the show window: fetched by the libcurl
// downloader from the tests' own loopback server, shown, deleted; failures
// show black; closing drops a running download.

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "CurlHTTPGet.h"
#include "Fakes.h"
#include "LoopbackServer.h"
#include "PictureFixtures.h"
#include "Pictures.h"
#include "UnitMain.h"
#include "UnitScreenSaverFile.h"

namespace fs = std::filesystem;

namespace {

TItemRecord UrlItem(const std::string& url) {
  TItemRecord r;
  r.Kind = ikImage;
  r.Location = locUrl;
  r.MediaFile = url;
  return r;
}

std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  if (folder.empty()) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// What an item left on screen when the next tick came.
struct TShown {
  TColor Centre;
  int32_t Interval;
  std::set<std::string> TempFiles;
};

// A show of pictures by address, with its own temporary folder. The clock
// stands still, so each picture keeps the whole ImageInterval.
struct TRemoteShow {
  TScratchDir Scratch;
  TSingleFile Package;
  TStartupState Startup;
  TFakeControls Controls;
  TFakeScreenSaverSwitch Switch;
  TFakePointer Pointer;
  std::function<std::unique_ptr<THTTPGet>()> CreateDownloader = [] {
    return std::make_unique<TCurlHTTPGet>();
  };
  std::unique_ptr<TFormMain> Form;
  int Ticks = 0;
  std::vector<TShown> Shown;
  std::vector<std::string> DoneFiles;  // as reported, while the file existed

  TRemoteShow() {
    Startup.TempDir = Scratch.Folder();
    Package.ImageInterval = 1;
    Package.ImageEnlargeFit = 1;
    Package.TransitionStyleCount = 0;  // pictures appear in one frame
  }
  void Run() {
    Form = std::make_unique<TFormMain>(
        Package, Startup,
        TShowServices{&Controls, &Switch, &Pointer, [] { return 5000u; }, CreateDownloader});
    // Each tick first notes what the item before it left on screen.
    auto tick = Form->Sequencer.TimerPlayer.OnTimer;
    Form->Sequencer.TimerPlayer.OnTimer = [this, tick] {
      if (Ticks++ > 0) {
        const TBitmap32& frame = Form->PicShow->Engine.Frame();
        Shown.push_back({frame.ColorAt(frame.Width() / 2, frame.Height() / 2),
                         Form->Sequencer.TimerPlayer.Interval(), Listing(Startup.TempDir)});
      }
      tick();
    };
    Form->ShowOnScreen();
    // The downloader is made once the first frame is out.
    if (!QTest::qWaitFor([this] { return Form->ShowStarted(); }) || !Downloader()) return;
    auto done = Downloader()->OnDoneFile;
    Downloader()->OnDoneFile = [this, done](const std::string& file, int32_t size) {
      if (fs::exists(file)) DoneFiles.push_back(fs::path(file).filename());
      done(file, size);
    };
  }
  std::unique_ptr<THTTPGet>& Downloader() const {
    return Form->Sequencer.PlayerAs<TPicturePlayer>(ikImage)->Remote.Downloader;
  }
};

class TFakeHTTPGet final : public THTTPGet {
 public:
  explicit TFakeHTTPGet(int& starts) : Starts(starts) {}
  void StartDownload() override { ++Starts; }
  bool Downloading() const override { return false; }
  void Abort() override {}
  int& Starts;
};

class RemotePictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
      unsetenv(name);
    Www = new TScratchDir;
    WriteBytes(Www->Path("red.gif"), EncodeGif(TBitmap32(64, 48, RGB(200, 0, 0))));
    WriteBytes(Www->Path("green.gif"), EncodeGif(TBitmap32(64, 48, RGB(0, 200, 0))));
    WriteBytes(Www->Path("blue.png"), EncodePng(TBitmap32(64, 48, RGB(0, 0, 200))));
    Server = new TLoopbackServer(Www->Folder());
  }
  static void TearDownTestSuite() {
    delete Server;
    delete Www;
  }
  void SetUp() override { ASSERT_TRUE(Server->Running()); }

  static inline TScratchDir* Www = nullptr;
  static inline TLoopbackServer* Server = nullptr;
};

}  // namespace

TEST_F(RemotePictures, ShownDeletedOrBlackByTheResponse) {
  TRemoteShow show;
  for (const char* path : {
           "/picture/red.gif?type=image/gif",
           "/picture/red.gif?type=text/html",  // an error page, status 200
           "/picture/blue.png?type=image/png&status=404",
           "/cut/red.gif?type=image/gif&keep=40",  // too short to decode
           "/picture/green.gif?type=image/gif",    // the same name again
       })
    show.Package.MediaItems.Add() = UrlItem(Server->Url(path));
  show.Run();
  ASSERT_TRUE(QTest::qWaitFor([&] { return show.Shown.size() >= 5; }, 20000));
  show.Form->close();

  // A failed download is a black screen for the picture's whole interval; a
  // file that cannot be decoded leaves the picture before and moves on after
  // 100 ms.
  const TColor blue = RGB(0, 0, 200);
  const std::vector<TColor> centres = {RGB(200, 0, 0), RGB(0, 0, 0), blue, blue, RGB(0, 200, 0)};
  const std::vector<int32_t> intervals = {1000, 1000, 1000, 100, 1000};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(show.Shown[i].Centre, centres[i]) << "item " << i;
    EXPECT_EQ(show.Shown[i].Interval, intervals[i]) << "item " << i;
    EXPECT_TRUE(show.Shown[i].TempFiles.empty()) << "item " << i;
  }
  EXPECT_EQ(show.DoneFiles,
            (std::vector<std::string>{"image.gif", "image.png", "image.gif", "image.gif"}));
}

TEST_F(RemotePictures, ClosingDuringADownloadDropsIt) {
  TRemoteShow show;
  show.Package.MediaItems.Add() = UrlItem(Server->Url("/slow/red.gif?type=image/gif"));
  show.Run();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return fs::exists(show.Startup.TempDir + "/image.gif"); }, 5000));
  // The sequencer waits for the picture; the view keeps what it had.
  QTest::qWait(200);
  EXPECT_EQ(show.Ticks, 1);
  EXPECT_FALSE(show.Form->Sequencer.TimerPlayer.Enabled());

  show.Form->close();
  EXPECT_FALSE(show.Downloader()->Downloading());
  EXPECT_TRUE(Listing(show.Startup.TempDir).empty());
  QTest::qWait(300);
  EXPECT_EQ(show.Ticks, 1);
}

TEST_F(RemotePictures, PassedOverWithoutADownloaderOrAFolder) {
  struct TCase {
    const char* Name;
    bool Downloader;
    bool Throws;
    bool TempDir;
  };
  for (const TCase& c : {TCase{"no downloader", false, false, true},
                         TCase{"downloader cannot be made", true, true, true},
                         TCase{"no temporary folder", true, false, false}}) {
    TRemoteShow show;
    int starts = 0;
    show.CreateDownloader = nullptr;
    if (c.Downloader)
      show.CreateDownloader = [&starts, c]() -> std::unique_ptr<THTTPGet> {
        if (c.Throws) throw std::runtime_error("no downloader here");
        return std::make_unique<TFakeHTTPGet>(starts);
      };
    if (!c.TempDir) show.Startup.TempDir.clear();
    show.Package.MediaItems.Add() = UrlItem("http://example.org/a.jpg");
    show.Run();
    // Each item gets its pause, then the next tick comes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return show.Ticks >= 2; }, 5000)) << c.Name;
    EXPECT_EQ(starts, 0) << c.Name;
    show.Form->close();
  }
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
