// The preparation of one embedded picture for a 1920x1080 screen (copy out of
// the package file, decode, fit, compose), next to libjpeg-turbo's own full
// decode of the same JPEG in the same run. The pictures are made at start:
// a smooth synthetic photo with fine noise, encoded at quality 90 and stored
// at an offset inside a package file, as the show reads them.
// Also the painting of the show's ground next to one plain fill.

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ItemList.h"
#include "PicShow.h"
#include "PicturePrep.h"
#include "Pictures.h"
#include "UnitBackground.h"
#include "UnitScreenSaverFile.h"

namespace {

constexpr int32_t ScreenW = 1920;
constexpr int32_t ScreenH = 1080;
constexpr int32_t PackageOffset = 4096;

std::vector<uint8_t> SyntheticJpeg(int32_t width, int32_t height) {
  TBitmap32 picture(width, height);
  uint32_t noise = 12345;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = picture.Scanline(y);
    for (int32_t x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int n = int(noise >> 28) - 8;
      const auto channel = [&](int v) { return uint32_t(std::clamp(v + n, 0, 255)); };
      row[x] = 0xFF000000u |
               channel(int(128 + 100 * std::sin(x * 0.003) * std::cos(y * 0.002))) << 16 |
               channel(int(x * 255 / width)) << 8 | channel(int(y * 255 / height));
    }
  }
  return EncodeJpeg(picture, 90);
}

// libjpeg-turbo decoding every pixel at full size into 32-bit pixels.
void FullDecode(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& pixels) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  const size_t stride = size_t(cinfo.output_width) * 4;
  pixels.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = pixels.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

struct TCase {
  std::string Name;
  std::vector<uint8_t> Jpeg;
  std::string PackagePath;
};

struct TSetup {
  TScreenSaverFile Package;
  TBitmap32 Background{ScreenW, ScreenH, RGB(20, 20, 20)};
  TPictureContext Ctx;
  TPicShow View;
  std::string Folder;
  std::vector<TCase> Cases;

  TSetup() {
    Package.ImageEnlargeFit = 1;
    Package.ImageTile = 0;
    Package.ImageRandomPosition = 0;
    Package.ImageInterval = 10;
    Ctx.Package = &Package;
    Ctx.BackgroundBitmap = &Background;
    View.SetSize(ScreenW, ScreenH);
    Folder = (std::filesystem::temp_directory_path() / "bench_prepare").string();
    std::filesystem::create_directories(Folder);
    for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{6000, 4000}}) {
      TCase c;
      c.Name = std::to_string(w) + "x" + std::to_string(h);
      c.Jpeg = SyntheticJpeg(w, h);
      c.PackagePath = Folder + "/" + c.Name + ".saver";
      std::ofstream out(c.PackagePath, std::ios::binary | std::ios::trunc);
      const std::vector<char> filler(PackageOffset, 0);
      out.write(filler.data(), PackageOffset);
      out.write(reinterpret_cast<const char*>(c.Jpeg.data()), std::streamsize(c.Jpeg.size()));
      Cases.push_back(std::move(c));
    }
  }
  ~TSetup() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  TSetup setup;
  for (const TCase& c : setup.Cases) {
    benchmark::RegisterBenchmark(("FullDecode/" + c.Name).c_str(), [&c](benchmark::State& state) {
      std::vector<uint8_t> pixels;
      for (auto _ : state) {
        FullDecode(c.Jpeg, pixels);
        benchmark::DoNotOptimize(pixels.data());
      }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("PreparePicture/" + c.Name).c_str(),
                                 [&c, &setup](benchmark::State& state) {
                                   TItemRecord item;
                                   item.Kind = ikImage;
                                   item.Location = PackageOffset;
                                   item.Size = int32_t(c.Jpeg.size());
                                   setup.Ctx.PackagePath = c.PackagePath;
                                   for (auto _ : state) {
                                     if (PreparePicture(item, setup.Ctx, setup.View) < 0)
                                       state.SkipWithError("the preparation failed");
                                   }
                                 })
        ->Unit(benchmark::kMillisecond);
  }
  // The show's ground in one colour at 1080p and 2160p, next to one plain
  // fill of a bitmap of that size.
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    benchmark::RegisterBenchmark(("PlainFill/" + size).c_str(), [w, h](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(TBitmap32(w, h, RGB(46, 92, 138)).Bits());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("PaintBackground/" + size).c_str(), [w, h, &setup](
                                                                          benchmark::State& state) {
      TScreenSaverFile& package = setup.Package;
      package.BackgroundStyle = 0;
      package.BackgroundColor = RGB(46, 92, 138);
      for (auto _ : state) benchmark::DoNotOptimize(PaintBackground(package, "", "", w, h).Bits());
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
