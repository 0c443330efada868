// Building, installing and previewing from the studio, in-process. The
// preview runs the real player hosted in the pane under an X server of the
// test's own (studio_preview); the rest needs none.

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "BuildJob.h"
#include "PreviewPane.h"
#include "SaverMaker.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Builds, installs and previews savers in a temporary folder, then checks the files, messages and
// processes that result. A build job works in the background and answers by signals, so a test
// connects its spies, starts the job and waits for Finished, which carries success and a text,
// before it looks at the output. The preview tests run the real player and judge it from outside:
// Share measures the colours on the screen and Children finds the processes still running. Each
// test has a fixture of its own, whose folder goes with it.
class StudioRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Player = In("player");
    // Building and installing only store the player's bytes, so a script that exits at once will
    // do. The preview tests use SAVER_PLAYER_PATH instead.
    WriteAll(Player, "#!/bin/sh\nexit 0\n");
  }
  std::string In(const std::string& name) const { return Dir.filePath(name.c_str()).toStdString(); }
  // Names come in no fixed order from the directory, so they are sorted for comparing. Hidden
  // files are listed too, so a temporary file left by a build would show.
  std::vector<std::string> Entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  QTemporaryDir Dir;
  std::string Player;
};

TEST_F(StudioRun, ABuildReportsItsProgressAndMakesWhatSaverpackMakes) {
  // Several megabytes, so that the copying gives more than one progress report.
  WriteAll(In("project/a.mp4"), std::string(5 << 20, 'a'));
  WriteAll(In("project/b.mp4"), std::string(2 << 20, 'b'));
  const json manifest = json::parse(R"({"settings": {"Title": "Built"},
    "MediaItems": [{"File": "a.mp4", "embed": true}, {"File": "b.mp4", "embed": true}]})");
  TBuildJob job;
  QSignalSpy progress(&job, &TBuildJob::Progress), finished(&job, &TBuildJob::Finished);
  // The second argument is the folder against which the manifest's relative file names are read.
  job.Start(manifest, QString::fromStdString(In("project")), QString::fromStdString(In("out")),
            QString::fromStdString(Player));
  EXPECT_TRUE(job.Running());
  // Runs the event loop until the signal comes, for at most 20 seconds.
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_FALSE(job.Running());
  EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
  EXPECT_TRUE(finished[0][1].toString().contains(QString::fromStdString(In("out"))));

  ASSERT_GE(progress.size(), 3);
  // Starts below zero so that a first report of 0 passes. Reports may repeat a value but not fall,
  // and the full scale is 1000.
  int last = -1;
  for (const QList<QVariant>& step : progress) {
    EXPECT_GE(step[0].toInt(), last);
    last = step[0].toInt();
  }
  EXPECT_EQ(last, 1000);
  EXPECT_TRUE(progress.last()[1].toString().endsWith("b.mp4"));

  // Put in the project folder so that the same relative names lead to the same files when the
  // maker is called directly.
  WriteAll(In("project/manifest.json"), manifest.dump());
  TCreateOptions direct;
  direct.ManifestPath = In("project/manifest.json");
  direct.PlayerPath = Player;
  direct.OutPath = In("direct");
  CreatePackage(direct);
  EXPECT_EQ(ReadAll(In("out")), ReadAll(In("direct")));
}

TEST_F(StudioRun, ABuildTellsTheMakersWarningsAfterWhatItBuilt) {
  // Begins like a JPEG but holds no picture. The space after \xE0 matters: without it the c of
  // "cut" would be read as another hex digit.
  WriteAll(In("project/broken.jpg"), "\xFF\xD8\xFF\xE0 cut short");
  WriteAll(In("project/a.mp4"), "video");
  TBuildJob job;
  QSignalSpy finished(&job, &TBuildJob::Finished);
  job.Start(json::parse(R"({"MediaItems": [{"File": "a.mp4", "embed": true},
                                           {"File": "broken.jpg", "embed": true}]})"),
            QString::fromStdString(In("project")), QString::fromStdString(In("out")),
            QString::fromStdString(Player));
  ASSERT_TRUE(finished.wait(20000));
  // An unreadable picture is a warning, not a failure: the saver is still built.
  ASSERT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
  const QStringList lines = finished[0][1].toString().split('\n');
  ASSERT_EQ(lines.size(), 2) << finished[0][1].toString().toStdString();
  EXPECT_TRUE(lines[0].startsWith("Built " + QString::fromStdString(In("out"))));
  EXPECT_TRUE(lines[0].endsWith(" 1 warning:")) << lines[0].toStdString();
  // The index is the item's place in the manifest, counted from 0, so the second item is named.
  EXPECT_TRUE(lines[1].startsWith("MediaItems[1]: the player will not be able to show it: "))
      << lines[1].toStdString();
}

TEST_F(StudioRun, ACancelledOrFailedBuildLeavesThePreviousSaverAndNoFile) {
  // Eight megabytes keep the worker busy long enough for the cancel to reach it.
  WriteAll(In("project/a.mp4"), std::string(8 << 20, 'a'));
  // The saver gets a folder to itself, so anything else found there later was left by a build.
  WriteAll(In("out/saver"), "previous saver");
  struct TCase {
    const char* Manifest;
    bool Cancel;
    const char* Said;
  };
  // One build is stopped by the user, the other by a file that is not there. Both have to end in
  // Finished with false and a text that tells why.
  const TCase cases[] = {
      {R"({"MediaItems": [{"File": "a.mp4", "embed": true}]})", true, "cancelled"},
      {R"({"MediaItems": [{"File": "missing.mp4", "embed": true}]})", false, "missing.mp4"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Manifest);
    TBuildJob job;
    QSignalSpy finished(&job, &TBuildJob::Finished);
    job.Start(json::parse(c.Manifest), QString::fromStdString(In("project")),
              QString::fromStdString(In("out/saver")), QString::fromStdString(Player));
    // Before the worker's first look at the flag: it copies a megabyte first.
    if (c.Cancel) job.Cancel();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_TRUE(finished[0][1].toString().contains(c.Said))
        << finished[0][1].toString().toStdString();
    EXPECT_EQ(ReadAll(In("out/saver")), "previous saver");
    EXPECT_EQ(Entries(In("out")), std::vector<std::string>{"saver"});
  }
  // Destroyed while it builds: cancelled and waited for, nothing left.
  {
    TBuildJob job;
    // Nothing waits for Finished here: leaving the block destroys the job in the middle of its
    // work.
    job.Start(json::parse(cases[0].Manifest), QString::fromStdString(In("project")),
              QString::fromStdString(In("out/saver")), QString::fromStdString(Player));
  }
  EXPECT_EQ(Entries(In("out")), std::vector<std::string>{"saver"});
}

TEST_F(StudioRun, InstallPutsTheSaverInTheUsersListAndOnWaylandNamesTheIdleDaemons) {
  // HOME is pointed into the test's folder so that the install does not write to the real user's
  // files. Both variables are put back at the end, and the checks are EXPECTs so that a failed one
  // still gets there.
  const QByteArray home = qgetenv("HOME"), wayland = qgetenv("WAYLAND_DISPLAY");
  qputenv("HOME", QByteArray::fromStdString(In("home")));
  fs::create_directories(In("home"));
  WriteAll(In("my show"), "");
  TCreateOptions options;
  options.Manifest = json::parse(R"({"settings": {"Title": "Holiday"}})");
  options.PlayerPath = Player;
  options.OutPath = In("my show");
  CreatePackage(options);
  const std::string installed = In("home/.local/bin/my show");

  // The desktop running the test may itself be a Wayland session, so the plain X case has to be
  // set up too.
  qunsetenv("WAYLAND_DISPLAY");
  QString said = InstallBuiltSaver(QString::fromStdString(In("my show")));
  EXPECT_EQ(ReadAll(installed), ReadAll(In("my show")));
  // The saver is copied to the user's bin folder, and the xscreensaver settings must name that
  // copy, not the file it was built to.
  EXPECT_NE(ReadAll(In("home/.xscreensaver")).find(installed), std::string::npos);
  EXPECT_TRUE(said.contains("xscreensaver")) << said.toStdString();
  EXPECT_FALSE(said.contains("swayidle")) << said.toStdString();

  qputenv("WAYLAND_DISPLAY", "wayland-1");
  said = InstallBuiltSaver(QString::fromStdString(In("my show")));
  // The path has a space: quoted for the shell that runs the command, and
  // once more for the shell the swayidle line is typed into.
  const QString command = "'" + QString::fromStdString(installed) + "' --idle";
  // Inside single quotes each inner quote is written as '\''. The command 'PATH' --idle therefore
  // becomes ''\''PATH'\'' --idle' once it is wrapped.
  EXPECT_TRUE(said.contains("swayidle -w timeout 600 ''\\''" + QString::fromStdString(installed) +
                            "'\\'' --idle' timeout 900"))
      << said.toStdString();
  // This line goes into a configuration file, not a shell, so the command keeps its one level of
  // quotes.
  EXPECT_TRUE(said.contains("on-timeout = " + command)) << said.toStdString();

  qputenv("HOME", home);
  // An unset variable reads as empty, and it is unset again rather than set to an empty value.
  if (wayland.isEmpty())
    qunsetenv("WAYLAND_DISPLAY");
  else
    qputenv("WAYLAND_DISPLAY", wayland);
}

// --- the preview, on a real X server ---------------------------------------

// Processes whose parent is this test.
std::vector<int> Children() {
  std::vector<int> children;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    // Processes are the entries of /proc named by digits alone; the rest are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string pid, comm, state;
    int parent = 0;
    // The command's name may hold spaces; it is the only field in brackets.
    std::string line;
    std::getline(stat, line);
    // The last bracket is searched for, since the name may hold brackets as well. From "42 (my
    // show) S 7" the text after it gives state S and parent 7.
    const size_t close = line.rfind(')');
    // A process may end between the listing and the reading; its line is then empty and it is
    // passed over.
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    rest >> state >> parent;
    // A zombie has ended and is just waiting to be collected, so it does not count as running.
    if (parent == getpid() && state != "Z") children.push_back(std::stoi(name));
  }
  return children;
}

// The share of the window's pixels of this colour (each channel within 16).
double Share(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // The three tests together give 0 or 1, which is added up. For a red of 0xC0, or 192, values
      // from 176 to 208 match.
      count += std::abs(qRed(p) - qRed(colour)) <= 16 &&
               std::abs(qGreen(p) - qGreen(colour)) <= 16 &&
               std::abs(qBlue(p) - qBlue(colour)) <= 16;
    }
  // A failed grab gives a null image, which counts as showing none of the colour instead of
  // dividing by zero.
  return image.isNull() ? 0 : double(count) / (image.width() * image.height());
}

TEST_F(StudioRun, PreviewHostsThePlayerInThePaneAndStopsIt) {
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs an X server (studio_preview)";
  // A PNG, which the player would show from disk as it is; the preview shows
  // the JPEG the build stores. Magenta around it: the player's background.
  QImage png(200, 100, QImage::Format_RGB32);
  png.fill(qRgb(0xC0, 0x30, 0x20));
  fs::create_directories(In("project"));
  ASSERT_TRUE(png.save(QString::fromStdString(In("project/wide.png"))));
  const json manifest = json::parse(R"({"settings": {"ImageEnlargeFit": true, "ImageInterval": 1,
    "BackgroundColor": "#ff00ff", "BackgroundStyle": 0, "TransitionStyles": [0], "MusicMute": true},
    "MediaItems": [{"File": "wide.png", "embed": true, "Caption": ""}]})");

  // Held by pointer so that the test can destroy the pane while its player runs.
  auto pane = std::make_unique<TPreviewPane>();
  pane->SetPlayerPath(SAVER_PLAYER_PATH);
  pane->resize(400, 300);
  pane->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  QSignalSpy problems(pane.get(), &TPreviewPane::Problem);
  pane->Play(manifest, QString::fromStdString(In("project")));

  QImage shot;
  QElapsedTimer clock;
  clock.start();
  // The child window of the pane, as the X server shows it: what the player drew.
  while (clock.elapsed() < 20000 && problems.isEmpty()) {
    QTest::qWait(200);
    // The id is 0 until the player has started, which happens while the event loop runs.
    if (!pane->PlayerProcessId()) continue;
    shot = pane->screen()->grabWindow(pane->HostWindowId()).toImage();
    // Fitted to 400x300, the 200x100 picture becomes 400x200: about two thirds picture and one
    // third background. The limits lie well below that. If they are not reached in time, the loop
    // ends and the checks below tell what is missing.
    if (Share(shot, qRgb(0xC0, 0x30, 0x20)) > 0.2 && Share(shot, qRgb(255, 0, 255)) > 0.1) break;
  }
  ASSERT_TRUE(problems.isEmpty()) << problems[0][0].toString().toStdString();
  const qint64 pid = pane->PlayerProcessId();
  ASSERT_NE(pid, 0);
  shot.save(QString::fromStdString(In("shot.png")));
  EXPECT_GT(Share(shot, qRgb(0xC0, 0x30, 0x20)), 0.2) << "the picture, fitted to the pane";
  EXPECT_GT(Share(shot, qRgb(255, 0, 255)), 0.1) << "the background above and below it";
  // The list must hold the player and nothing else, so no helper process may be left from the
  // build either.
  EXPECT_EQ(Children(), std::vector<int>{int(pid)});

  // Play again: a new run in place of the old one.
  pane->Play(manifest, QString::fromStdString(In("project")));
  // Signal 0 is not delivered; it just asks whether the process exists. An uncollected zombie
  // would still exist, so Play has to end the old run and collect it before returning.
  EXPECT_NE(kill(pid_t(pid), 0), 0);
  // Waits up to 10 seconds, 100 times 100 ms, for the new run to start.
  for (int i = 0; i < 100 && !pane->PlayerProcessId(); ++i) QTest::qWait(100);
  ASSERT_NE(pane->PlayerProcessId(), 0);
  EXPECT_EQ(Children().size(), 1u);

  pane->Stop();
  EXPECT_EQ(pane->PlayerProcessId(), 0);
  // Checked without running the event loop in between: Stop must not return before the player has
  // ended.
  EXPECT_TRUE(Children().empty());

  // Hidden, and destroyed: no player outlives the pane.
  pane->Play(manifest, QString::fromStdString(In("project")));
  for (int i = 0; i < 100 && !pane->PlayerProcessId(); ++i) QTest::qWait(100);
  ASSERT_NE(pane->PlayerProcessId(), 0);
  pane->hide();
  EXPECT_TRUE(Children().empty());
  pane->show();
  pane->Play(manifest, QString::fromStdString(In("project")));
  for (int i = 0; i < 100 && !pane->PlayerProcessId(); ++i) QTest::qWait(100);
  ASSERT_NE(pane->PlayerProcessId(), 0);
  pane.reset();
  EXPECT_TRUE(Children().empty());
}

// F5: the show full screen, ended by the user's first move as the saver is.
TEST_F(StudioRun, PreviewFullScreenEndsOnInputAsTheSaverDoes) {
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs an X server (studio_preview)";
  // There are no media, so the show is plain background and nearly the whole screen can be
  // expected in one colour.
  const json manifest = json::parse(R"({"settings": {"BackgroundColor": "#ff00ff",
    "BackgroundStyle": 0, "MusicMute": true}})");
  TPreviewPane pane;
  pane.SetPlayerPath(SAVER_PLAYER_PATH);
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  QSignalSpy problems(&pane, &TPreviewPane::Problem);
  // Blocks until xdotool has finished and returns its exit code. The test's event loop stands
  // still meanwhile, so the waits around these calls are needed.
  const auto xdotool = [](const QStringList& args) { return QProcess::execute("xdotool", args); };
  // Away from the screen's edges, so that the later move by -10, -10 really moves the pointer.
  xdotool({"mousemove", "300", "200"});
  pane.PlayFullScreen(manifest, QString::fromStdString(In("project")));
  // The event loop runs meanwhile: the pane starts the player from it.
  bool shown = false;
  for (int i = 0; i < 100 && !shown && problems.isEmpty(); ++i) {
    QTest::qWait(200);
    // Exit code 0 means that a visible window of exactly this name was found.
    shown = xdotool({"search", "--onlyvisible", "--name", "^FormMain$"}) == 0;
  }
  ASSERT_TRUE(shown);
  // A visible window may not be painted yet, so the show gets half a second before the screen is
  // grabbed.
  QTest::qWait(500);
  // Window 0 stands for the whole screen, not the pane.
  QImage screen = pane.screen()->grabWindow(0).toImage();
  EXPECT_GT(Share(screen, qRgb(255, 0, 255)), 0.95) << "the whole screen is the show's";
  ASSERT_EQ(Children().size(), 1u);
  EXPECT_EQ(pane.PlayerProcessId(), 0) << "the pane's own run is not the full-screen one";

  // The -- ends the options, so that -10 is taken as a distance.
  xdotool({"mousemove_relative", "--", "-10", "-10"});
  for (int i = 0; i < 50 && !Children().empty(); ++i) QTest::qWait(100);
  EXPECT_TRUE(Children().empty());
  // An end brought about by the user is a normal one and must not be told as a problem. The
  // message after << is evaluated only on failure, when there is a first entry to read.
  EXPECT_TRUE(problems.isEmpty()) << problems[0][0].toString().toStdString();
}

}  // namespace

// Qt chooses its platform when the application object is made, so the variable has to be set
// before that. With neither a platform nor a display given, the tests run offscreen and those that
// need an X server skip themselves.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
