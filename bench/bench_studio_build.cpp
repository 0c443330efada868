// A saver of gigabytes built by the studio's build job, beside cp of the
// same bytes in the same run: the build should go at disk speed. Meanwhile a
// 10 ms timer on the window's thread measures the longest wait of its event
// loop (the window must stay responsive: 100 ms at most).
//
// usage: bench_studio_build [GIGABYTES (1.5)] [FOLDER (./bench-studio-build)]
// The media are real bytes (a JPEG's header and random data, stored as they
// are), written and synced before the rounds; everything is removed after.

#include <sys/statvfs.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "BuildJob.h"
#include "Pictures.h"

namespace {

namespace fs = std::filesystem;
constexpr int64_t FileBytes = 8 << 20;

// A JPEG's header up to its scan, and random bytes as the scan: a photo the
// maker stores as it is, that no disk or cache can compress.
void WriteMedia(const fs::path& folder, int files) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(TBitmap32(64, 48, 0xFF406080u));
  size_t scan = 2;
  while (scan + 4 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
    scan += 2 + ((size_t(jpeg[scan + 2]) << 8) | jpeg[scan + 3]);
  scan += 2 + ((size_t(jpeg[scan + 2]) << 8) | jpeg[scan + 3]);
  std::mt19937_64 random(7);
  std::vector<uint64_t> block(size_t(FileBytes) / 8);
  for (int i = 0; i < files; ++i) {
    for (uint64_t& word : block) word = random();
    std::ofstream out(folder / ("IMG_" + std::to_string(1000 + i) + ".jpg"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(scan));
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(FileBytes - scan - 2));
    out.write("\xFF\xD9", 2);
  }
  QProcess::execute("sync", {QString::fromStdString(folder.string())});
}

// Runs the event loop until Loop quits, with a 10 ms timer that records the
// longest time between two of its ticks; returns the seconds it ran.
struct TGapWatch {
  QEventLoop Loop;
  double LongestGap = 0;  // milliseconds
  double GapAt = 0;       // seconds after the start, where it ended
  int Over100 = 0;        // gaps beyond 100 ms
  double Run() {
    QElapsedTimer clock, beat;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const double gap = double(beat.nsecsElapsed()) / 1e6;
      if (gap > LongestGap) LongestGap = gap, GapAt = double(clock.nsecsElapsed()) / 1e9;
      Over100 += gap > 100;
      beat.restart();
    });
    clock.start();
    beat.start();
    ticker.start();
    Loop.exec();
    return double(clock.nsecsElapsed()) / 1e9;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double gigabytes = argc > 1 ? std::atof(argv[1]) : 1.5;
  const fs::path folder = fs::absolute(argc > 2 ? argv[2] : "bench-studio-build");
  const int files = int(gigabytes * (1 << 30) / FileBytes);
  const int64_t bytes = int64_t(files) * FileBytes;
  fs::create_directories(folder);
  // The media, a copy of them and the saver side by side, and room to spare.
  struct statvfs disk {};
  if (statvfs(folder.c_str(), &disk) != 0 ||
      int64_t(disk.f_bavail) * int64_t(disk.f_frsize) < 3 * bytes + (int64_t(2) << 30)) {
    std::fprintf(stderr, "not enough free disk in %s for 3 x %.2f GB\n", folder.c_str(),
                 double(bytes) / 1e9);
    return 1;
  }
  const fs::path media = folder / "media", copy = folder / "copy", saver = folder / "saver";
  fs::create_directories(media);
  std::printf("writing %d files of %lld MB (%.2f GB)...\n", files, (long long)(FileBytes >> 20),
              double(bytes) / 1e9);
  WriteMedia(media, files);

  nlohmann::json manifest = {{"settings", {{"Title", "Big"}}},
                             {"MediaItems", nlohmann::json::array()}};
  for (int i = 0; i < files; ++i)
    manifest["MediaItems"].push_back(
        {{"File", "IMG_" + std::to_string(1000 + i) + ".jpg"}, {"embed", true}});

  int status = 0;
  for (int round = 1; round <= 3; ++round) {
    // cp, then the data on the disk, as the build syncs its saver; the
    // event loop waits for it as for the build, for a baseline of its gaps
    // on this machine as it is loaded now.
    fs::create_directories(copy);
    TGapWatch cpWatch;
    QProcess cp;
    QObject::connect(&cp, &QProcess::finished, &cpWatch.Loop, &QEventLoop::quit);
    cp.start("sh", {"-c", QString("cp \"%1\"/*.jpg \"%2\"/ && sync \"%2\"/*.jpg")
                              .arg(QString::fromStdString(media.string()),
                                   QString::fromStdString(copy.string()))});
    const double cpSeconds = cpWatch.Run();
    fs::remove_all(copy);

    TBuildJob job;
    TGapWatch buildWatch;
    bool ok = false;
    QString message;
    QObject::connect(&job, &TBuildJob::Finished, [&](bool done, const QString& said) {
      ok = done, message = said;
      buildWatch.Loop.quit();
    });
    int steps = 0;
    QObject::connect(&job, &TBuildJob::Progress, [&](int, const QString&) { ++steps; });
    job.Start(manifest, QString::fromStdString(media.string()),
              QString::fromStdString(saver.string()), SAVER_PLAYER_PATH);
    const double buildSeconds = buildWatch.Run();
    const int64_t saverBytes = fs::exists(saver) ? int64_t(fs::file_size(saver)) : 0;
    fs::remove(saver);
    if (!ok) {
      std::fprintf(stderr, "the build failed: %s\n", message.toUtf8().constData());
      status = 1;
      break;
    }
    std::printf(
        "round %d: cp %.2f s (%.0f MB/s)  build %.2f s (%.0f MB/s, %.2f GB saver)  build/cp %.2f\n"
        "         longest event-loop gap (10 ms timer): %.1f ms during the build (at %.2f s; "
        "%d over 100 ms), %.1f ms during cp (%d over 100 ms); %d progress signals\n",
        round, cpSeconds, double(bytes) / 1e6 / cpSeconds, buildSeconds,
        double(saverBytes) / 1e6 / buildSeconds, double(saverBytes) / 1e9, buildSeconds / cpSeconds,
        buildWatch.LongestGap, buildWatch.GapAt, buildWatch.Over100, cpWatch.LongestGap,
        cpWatch.Over100, steps);
  }
  fs::remove_all(folder);
  return status;
}
