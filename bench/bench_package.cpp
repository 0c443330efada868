// Package benchmarks: opening a package of 10,000 items, and copying a 200 MB
// embedded file out with ExtractToFile next to /bin/cp copying the same bytes
// from a plain file, measured in the same run (cp runs as a child process).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UnitScreenSaverFile.h"

// Both benchmarks work on files that one shared TFixtures object writes on the first Fixtures()
// call, before either timed loop begins, and deletes at process exit. WriteSaver gives each saver
// its layout: program bytes, embedded data, header, then a trailer holding the header's offset.
// The open benchmark reads the item list back through OpenFromExecutable. The copy benchmark hands
// a known offset and size straight to ExtractToFile and keeps its own clocks, since the library's
// time covers both copies.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int32_t ItemCount = 10000;
// 209,715,200 bytes, which still fits the int32_t casts below; 2 GB would not.
constexpr int64_t BigSize = 200LL << 20;

// Fixtures live for the whole run in one temporary folder.
struct TFixtures {
  std::string Dir, Saver10k, BigSaver, BigPlain;
  int32_t BigOffset = 0;

  TFixtures() {
    std::string pattern = (fs::temp_directory_path() / "benchpkg-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer.
    if (!mkdtemp(pattern.data())) std::abort();
    Dir = pattern;
    Saver10k = Dir + "/saver10k";
    BigSaver = Dir + "/saverbig";
    BigPlain = Dir + "/plain.bin";

    const std::vector<uint8_t> program(64 << 10, 0x90);
    {
      TSingleFile file;
      file.Title = "Ten thousand";
      for (int32_t i = 0; i < ItemCount; ++i)
        file.MediaItems.Add() = {"Picture number " + std::to_string(i),
                                 "picture" + std::to_string(i) + ".jpg",
                                 ".jpg",
                                 ikImage,
                                 int32_t(program.size()),
                                 1000,
                                 1920,
                                 1080,
                                 0};
      WriteSaver(file, Saver10k, program, {});
    }
    std::vector<uint8_t> big(static_cast<size_t>(BigSize));
    // Keeps bits 24 to 31 of the product, so neighbouring bytes differ: i = 1 gives 158, i = 2
    // gives 60.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 2654435761u >> 24);
    {
      TFileStream plain(BigPlain, TFileStream::fmCreate);
      plain.Write(big.data(), big.size());
    }
    TSingleFile file;
    // WriteSaver puts the data right after the program, so the embedded file starts at 65,536.
    BigOffset = int32_t(program.size());
    file.MediaItems.Add() = {"", "big.avi", ".avi", ikWindowsMedia, BigOffset, int32_t(BigSize)};
    WriteSaver(file, BigSaver, program, big);
  }
  ~TFixtures() { fs::remove_all(Dir); }

  static void WriteSaver(TScreenSaverFile& file, const std::string& path,
                         const std::vector<uint8_t>& program, const std::vector<uint8_t>& data) {
    file.PackageStream = std::make_unique<TFileStream>(path, TFileStream::fmCreate);
    file.PackageStream->Write(program.data(), program.size());
    file.PackageStream->Write(data.data(), data.size());
    // The position must be taken before WriteHeader moves it: for the big saver it is 65,536 +
    // 209,715,200 = 209,780,736.
    const uint32_t trailer[2] = {uint32_t(file.PackageStream->Position()), TrailerMagic};
    file.WriteHeader();
    file.PackageStream->Write(trailer, sizeof trailer);  // little-endian machine
    // Closes the file, so the benchmarks open a finished saver.
    file.PackageStream.reset();
  }
};

TFixtures& Fixtures() {
  static TFixtures fixtures;
  return fixtures;
}

void BM_OpenPackage10000Items(benchmark::State& state) {
  const std::string& path = Fixtures().Saver10k;
  for (auto _ : state) {
    TSingleFile file;
    if (!file.OpenFromExecutable(path) || file.MediaItems.Count() != ItemCount)
      state.SkipWithError("package did not open");
    benchmark::DoNotOptimize(file.MediaItems.Count());
  }
  state.SetItemsProcessed(state.iterations() * ItemCount);
}
BENCHMARK(BM_OpenPackage10000Items)->Unit(benchmark::kMillisecond);

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool RunCp(const std::string& from, const std::string& to) {
  const char* argv[] = {"/bin/cp", from.c_str(), to.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns an error number and does not set a negative result, hence the test against
  // 0.
  if (posix_spawn(&pid, "/bin/cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // A cp ended by a signal counts as failed too, not just one with a nonzero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Both copies in every iteration, so the two figures share the machine's
// state (page cache, other load); targets are removed outside the timing.
void BM_ExtractToFileVsCp200MB(benchmark::State& state) {
  TFixtures& f = Fixtures();
  const std::string extracted = f.Dir + "/extracted.avi", copied = f.Dir + "/copied.bin";
  double extractSeconds = 0, cpSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Removing a missing file is no error, so the first iteration passes here too.
    fs::remove(extracted);
    fs::remove(copied);
    state.ResumeTiming();

    auto start = std::chrono::steady_clock::now();
    std::string result;
    TScreenSaverFile::ExtractToFile(f.BigSaver, extracted, f.BigOffset, int32_t(BigSize), result);
    extractSeconds += Seconds(std::chrono::steady_clock::now() - start);
    // The empty check comes first because file_size throws when the file does not exist.
    if (result.empty() || fs::file_size(extracted) != uint64_t(BigSize))
      state.SkipWithError("extraction failed");

    start = std::chrono::steady_clock::now();
    if (!RunCp(f.BigPlain, copied)) state.SkipWithError("cp failed");
    cpSeconds += Seconds(std::chrono::steady_clock::now() - start);
  }
  // Units of 2^20 bytes over all iterations: ten rounds make 2000, so 1.6 s of extraction in total
  // reports 1250.
  const double mb = double(BigSize) / (1 << 20) * double(state.iterations());
  state.counters["extract_MBps"] = mb / extractSeconds;
  state.counters["cp_MBps"] = mb / cpSeconds;
  state.counters["ratio"] = cpSeconds / extractSeconds;  // above 1: faster than cp
}
BENCHMARK(BM_ExtractToFileVsCp200MB)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
