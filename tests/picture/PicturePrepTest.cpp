/*
 * Tests how a picture item becomes a full screen image in a TPicShow and how long it then stays.
 * The fixture writes picture files into a scratch folder, points an item at them, runs
 * PreparePicture and compares the view's picture with one composed in the test. Time comes from a
 * scripted tick queue, so the returned display times are exact. Reading a picture ahead and
 * choosing the next transition style are tested as well; the latter has its own fixture, as it
 * needs just a package and a counter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "Effects.h"
#include "PicShow.h"
#include "PictureAhead.h"
#include "PictureFixtures.h"
#include "PicturePrep.h"
#include "Pictures.h"
#include "Placement.h"
#include "Random.h"
#include "UnitScreenSaverFile.h"
#include "effects/EffectKit.h"

namespace {

constexpr int32_t ScreenW = 1024;
constexpr int32_t ScreenH = 768;
const TColor Ground = RGB(0, 90, 40);
const TColor Paint = RGB(250, 20, 200);

class PreparePictureTest : public ::testing::Test {
 protected:
  PreparePictureTest() : Background(ScreenW, ScreenH, Ground) {
    Package.ImageInterval = 15;
    Package.ImageEnlargeFit = 0;
    Package.ImageTile = 0;
    Package.ImageRandomPosition = 0;
    // The context points at members of this fixture, so a test can change Package between calls
    // and the next PreparePicture sees it.
    Ctx.Package = &Package;
    Ctx.BackgroundBitmap = &Background;
    Ctx.ExeFolder = Dir.Folder();
    // Each call takes the next scripted tick. With the queue empty the clock stands at 0, so no
    // time passes and an interval of 15 seconds gives the full 15000 ms.
    Ctx.TickCount = [this] {
      const uint32_t t = Ticks.empty() ? 0 : Ticks.front();
      if (!Ticks.empty()) Ticks.pop_front();
      return t;
    };
    View.SetSize(ScreenW, ScreenH);
  }

  // A picture file on disk, as an item.
  TItemRecord OnDisk(const TBitmap32& picture, const std::string& name = "p.bmp") {
    WriteBytes(Dir.Path(name), EncodeBmp(picture, 24, false));
    TItemRecord item;
    item.Kind = ikImage;
    item.MediaFile = Dir.Path(name);
    item.Location = locPath;
    return item;
  }

  // A JPEG inside a package file, as an item.
  TItemRecord Embedded(const TBytes& jpeg) {
    const int32_t offset = 333;  // other content before and after the picture
    // Different filler on each side means that a read at the wrong offset or without regard to the
    // size does not find a clean JPEG.
    TBytes bytes(size_t(offset) + jpeg.size() + 64, 0x22);
    std::fill_n(bytes.begin(), offset, 0x11);
    std::copy(jpeg.begin(), jpeg.end(), bytes.begin() + offset);
    WriteBytes(Dir.Path("saver.bin"), bytes);
    // The item carries no file name: its Location is the byte offset in this package file.
    Ctx.PackagePath = Dir.Path("saver.bin");
    TItemRecord item;
    item.Kind = ikImage;
    item.Location = offset;
    item.Size = int32_t(jpeg.size());
    return item;
  }

  // Where the view's picture holds src (offset x, y), ground elsewhere.
  ::testing::AssertionResult PlacedAt(const TBitmap32& src, int32_t x, int32_t y) {
    TBitmap32 want(ScreenW, ScreenH, Ground);
    want.Draw(x, y, src);
    return SameBitmap(View.Picture, want);
  }

  TScratchDir Dir;
  TScreenSaverFile Package;
  TBitmap32 Background;
  TPictureContext Ctx;
  std::deque<uint32_t> Ticks;
  TPicShow View;
};

TEST_F(PreparePictureTest, FittedPictureIsCentredWithFloorHalves) {
  Package.ImageEnlargeFit = 1;
  EXPECT_EQ(PreparePicture(OnDisk(TBitmap32(600, 800, Paint)), Ctx, View), 15000);
  // Fitting 600x800 into 1024x768 is limited by the height: the factor 0.96 gives 576x768, and
  // (1024 - 576) / 2 = 224 columns remain on each side.
  EXPECT_TRUE(PlacedAt(TBitmap32(576, 768, Paint), 224, 0));

  // The same picture embedded as JPEG goes through the scaled decode.
  EXPECT_EQ(PreparePicture(Embedded(EncodeJpeg(TBitmap32(600, 800, Paint))), Ctx, View), 15000);
  // The picture covers columns 224 to 799, so these are the pixels on both sides of each edge.
  // JPEG is lossy, hence a tolerance on red, which is 250 inside and 0 outside.
  for (const auto& [x, inside] : {std::pair{223, false}, {224, true}, {799, true}, {800, false}}) {
    const TColor c = View.Picture.ColorAt(x, 400);
    EXPECT_EQ(std::abs(GetRValue(c) - GetRValue(inside ? Paint : Ground)) < 6, true) << x;
  }
  // A large embedded photo shrinks to the screen and keeps its look.
  const TBitmap32 photo = PatternPicture(2000, 1500);
  EXPECT_EQ(PreparePicture(Embedded(EncodeJpeg(photo)), Ctx, View), 15000);
  // 2000x1500 has the screen's 4:3 shape and fills it completely. The limit leaves room for JPEG
  // loss and for the scaled decode differing from a plain scale.
  EXPECT_LT(MeanDifference(View.Picture, ScalePicture(photo, ScreenW, ScreenH)), 12.0);
}

TEST_F(PreparePictureTest, UnscaledPictureLargerThanTheScreen) {
  const TBitmap32 big = PatternPicture(1600, 1200);
  const TItemRecord item = OnDisk(big);
  PreparePicture(item, Ctx, View);
  // Centring gives negative origins here: (1024 - 1600) / 2 = -288 and (768 - 1200) / 2 = -216, so
  // the middle of the picture shows.
  EXPECT_TRUE(PlacedAt(big, -288, -216));
  Package.ImageRandomPosition = 1;
  PreparePicture(item, Ctx, View);
  // With random position on, a picture larger than the screen has no free room to move in and goes
  // to the origin.
  EXPECT_TRUE(PlacedAt(big, 0, 0));

  // Odd differences round down: 1623 wide gives x = floor(-599 / 2) = -300.
  const TBitmap32 odd = PatternPicture(1623, 7);
  Package.ImageRandomPosition = 0;
  PreparePicture(OnDisk(odd), Ctx, View);
  // C++ division would truncate -599 / 2 to -299, so the code under test must floor it. The height
  // has a positive odd rest: (768 - 7) / 2 = 380.
  EXPECT_TRUE(PlacedAt(odd, -300, 380));
}

TEST_F(PreparePictureTest, ScreenSizePictureHidesTheBackground) {
  const TBitmap32 full = PatternPicture(ScreenW, ScreenH);
  const TItemRecord item = OnDisk(full);
  // With no room on either axis both settings must give the same result.
  for (uint8_t random : {0, 1}) {
    Package.ImageRandomPosition = random;
    PreparePicture(item, Ctx, View);
    EXPECT_TRUE(SameBitmap(View.Picture, full)) << int(random);
  }
}

TEST_F(PreparePictureTest, RandomPositionKeepsThePictureOnScreen) {
  Package.ImageRandomPosition = 1;
  const TBitmap32 small = PatternPicture(200, 100);
  const TItemRecord item = OnDisk(small);
  for (uint32_t seed : {1u, 2u, 3u}) {
    RandomSeed(seed);
    const TPoint p = RandomOrigin(200, 100, ScreenW, ScreenH);
    // Seeding again makes PreparePicture draw the same numbers as the direct RandomOrigin call.
    // This holds as long as it takes no other random number before placing the picture.
    RandomSeed(seed);
    PreparePicture(item, Ctx, View);
    EXPECT_TRUE(PlacedAt(small, p.X, p.Y)) << seed;
  }
}

TEST_F(PreparePictureTest, TilesStartAtTheOrigin) {
  Package.ImageTile = 1;
  Package.ImageRandomPosition = 1;  // not used when tiling
  const TBitmap32 tile = PatternPicture(300, 200);
  PreparePicture(OnDisk(tile), Ctx, View);
  TBitmap32 want(ScreenW, ScreenH);
  want.Tile(tile);
  EXPECT_TRUE(SameBitmap(View.Picture, want));
}

TEST_F(PreparePictureTest, MissingFileShowsBlackForTheNormalTime) {
  TItemRecord item;
  item.Kind = ikImage;
  item.Location = locPath;
  for (const std::string& file : {std::string(), Dir.Path("gone.jpg")}) {
    item.MediaFile = file;
    // Emptied first, so that a picture left from the previous round cannot pass the check.
    View.Picture = TBitmap32();
    // A missing file is not a failure: the result is the normal time, not the -1 that a damaged
    // picture gives.
    EXPECT_EQ(PreparePicture(item, Ctx, View), 15000);
    EXPECT_TRUE(SameBitmap(View.Picture, TBitmap32(ScreenW, ScreenH))) << file;
  }
}

TEST_F(PreparePictureTest, ExeFolderItemsResolveAgainstTheProgramFolder) {
  std::filesystem::create_directory(Dir.Path("pics"));
  const TBitmap32 picture = PatternPicture(64, 48);
  WriteBytes(Dir.Path("pics/a.bmp"), EncodeBmp(picture, 24, false));
  TItemRecord item;
  item.Kind = ikImage;
  item.Location = locExeFolder;
  // Items may carry backslashes as separators; the name still has to reach pics/a.bmp. The picture
  // lands at (1024 - 64) / 2 = 480 and (768 - 48) / 2 = 360.
  item.MediaFile = "pics\\a.bmp";
  EXPECT_EQ(PreparePicture(item, Ctx, View), 15000);
  EXPECT_TRUE(PlacedAt(picture, 480, 360));
}

TEST_F(PreparePictureTest, FailureStopsAndClearsTheViewAndKeepsItsPicture) {
  const TBytes jpeg = EncodeJpeg(PatternPicture(300, 200));
  const TBitmap32 previous = PatternPicture(ScreenW, ScreenH);
  // One item is a JPEG cut off halfway, the other holds valid BMP bytes under an extension that is
  // not accepted.
  const TItemRecord damaged[] = {
      Embedded(TBytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2))),
      OnDisk(PatternPicture(8, 8), "p.xyz"),
  };
  for (const TItemRecord& item : damaged) {
    View.Picture = previous;
    View.Style = 5;
    View.Delay = 1000;
    // A transition has to be running beforehand, or the check that the failure stops it would
    // prove nothing.
    View.StartTransition();
    ASSERT_TRUE(View.Animating());
    EXPECT_EQ(PreparePicture(item, Ctx, View), -1);
    EXPECT_FALSE(View.Animating());
    // The displayed frame turns black while Picture keeps the old image, so the two have to be
    // checked apart.
    EXPECT_TRUE(SameBitmap(View.Frame(), TBitmap32(ScreenW, ScreenH)));
    EXPECT_TRUE(SameBitmap(View.Picture, previous));
    // ShowPicture turns the failure into a short wait of 100 ms, so the show moves on soon instead
    // of receiving -1 as a time.
    EXPECT_EQ(ShowPicture(item, Ctx, View), 100);
    View.StopTransition();
  }
  // A copy beyond the end of the package fails the same way.
  TItemRecord beyond = Embedded(jpeg);
  beyond.Location = 1 << 24;
  EXPECT_EQ(PreparePicture(beyond, Ctx, View), -1);
}

// A picture read ahead is handed over only for the item and the screen it
// was read for, once, and places as the picture read in its turn does.
TEST_F(PreparePictureTest, APictureReadAheadServesOnlyItsItemAndScreen) {
  Package.ImageEnlargeFit = 1;
  const TItemRecord item = OnDisk(PatternPicture(600, 800));
  const TFitRequest request = TFitRequest::For(item, Ctx);
  TFitRequest otherScreen = request;
  otherScreen.ScreenWidth = 800;
  TPictureAhead ahead;
  EXPECT_FALSE(ahead.Take(3, request)) << "nothing was started";
  // Start is repeated before each Take, so every refusal is due to its own mismatch and not to an
  // earlier Take having used the picture up.
  ahead.Start(3, request, 0);
  EXPECT_FALSE(ahead.Take(4, request)) << "another item";
  ahead.Start(3, request, 0);
  EXPECT_FALSE(ahead.Take(3, otherScreen)) << "another screen size";
  ahead.Start(3, request, 0);
  std::optional<TBitmap32> fitted = ahead.Take(3, request);
  ASSERT_TRUE(fitted);
  EXPECT_FALSE(ahead.Take(3, request)) << "handed over twice";
  const TBitmap32 inTurn = FitPicture(request);
  EXPECT_TRUE(SameBitmap(*fitted, inTurn));
  EXPECT_EQ(PreparePicture(item, Ctx, View, &*fitted), 15000);
  // Compared with the separately fitted inTurn, so the check does not depend on what
  // PreparePicture leaves in the picture it was handed.
  EXPECT_TRUE(PlacedAt(inTurn, 224, 0));
  // One that cannot be read gives nothing: its turn reads it and fails.
  const TFitRequest damaged = TFitRequest::For(OnDisk(PatternPicture(8, 8), "p.xyz"), Ctx);
  ahead.Start(5, damaged, 0);
  EXPECT_FALSE(ahead.Take(5, damaged));

  // Behind the picture, what its transition keeps for the screen's size is
  // built, so that its first frame builds nothing.
  const int64_t built = fx::ThresholdMapsBuilt();
  ahead.Start(6, request, 127);
  ASSERT_TRUE(ahead.Take(6, request));
  // Take hands over the picture without waiting for the map, which may still be in the making. The
  // loop polls for up to 500 * 10 ms = 5 seconds and stops as soon as the count moves.
  for (int i = 0; i < 500 && fx::ThresholdMapsBuilt() == built; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(fx::ThresholdMapsBuilt(), built + 1);
  const TBitmap32 frame(request.ScreenWidth, request.ScreenHeight);
  TBitmap32 out;
  // Same style and screen size as in Start, so rendering must find the map ready and leave the
  // count alone.
  RenderTransition(frame, frame, 127, 0.5, out);
  EXPECT_EQ(fx::ThresholdMapsBuilt(), built + 1);
}

TEST_F(PreparePictureTest, DwellTimeDeductsThePreparation) {
  const TItemRecord item = OnDisk(PatternPicture(10, 10));
  Ticks = {1000, 1250};
  // 250 ms of preparation come off the 15000 ms.
  EXPECT_EQ(PreparePicture(item, Ctx, View), 14750);
  Ticks = {0xFFFFFF00u, 0x10};  // the tick count wrapped during the preparation
  // Unsigned subtraction carries across the wrap: 0x10 - 0xFFFFFF00 is 0x110 = 272, and 15000 -
  // 272 = 14728.
  EXPECT_EQ(ShowPicture(item, Ctx, View), 14728);
  View.StopTransition();

  // Interval is in seconds, the ticks and the result in milliseconds. After 14999 ms 1 ms is left;
  // once nothing is left the result is 100, as it is for an interval of 0. An interval whose
  // milliseconds exceed the int32_t range is capped at INT32_MAX.
  struct {
    int32_t Interval;
    uint32_t Start, Now;
    int32_t Want;
  } const cases[] = {
      {15, 0, 250, 14750},          {15, 0, 14999, 1}, {15, 0, 15000, 100},
      {15, 5, 100000, 100},         {0, 7, 7, 100},    {255, 0, 0, 255000},
      {1, 0xFFFFFFFFu, 0, 999},     {15, 10, 5, 100},  // a tick before the start: elapsed is huge
      {INT32_MAX, 0, 0, INT32_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DwellTime(c.Interval, c.Start, c.Now), c.Want)
        << c.Interval << " " << c.Start << " " << c.Now;
}

class ChooseTransitionTest : public ::testing::Test {
 protected:
  // Overwrites the front of the style array and sets the count to match; entries behind it keep
  // their old values. The list must fit the array, as the copy does not check.
  void SetStyles(std::initializer_list<int32_t> styles, uint8_t order) {
    Package.TransitionStyleCount = int32_t(styles.size());
    std::copy(styles.begin(), styles.end(), Package.TransitionStyles);
    Package.TransitionOrder = order;
  }
  // Calls the chooser once per picture. Counter is carried from call to call, which is how list
  // order knows its place, so a test can set it beforehand and inspect it afterwards.
  std::vector<int> Run(int pictures) {
    std::vector<int> got;
    for (int i = 0; i < pictures; ++i) got.push_back(ChooseTransition(Package, Counter));
    return got;
  }
  TScreenSaverFile Package;
  int32_t Counter = 0;
};

TEST_F(ChooseTransitionTest, ListOrderTakesTheEntriesInTurn) {
  SetStyles({5, 17, 3}, 0);
  EXPECT_EQ(Run(7), (std::vector<int>{5, 17, 3, 5, 17, 3, 5}));
  // Seven pictures are two full rounds of three and one more, so the next entry is index 1.
  EXPECT_EQ(Counter, 1);
  // 261 is 256 + 5 and acts as style 5; 128 and 255 must stay positive.
  SetStyles({261, 128, 255}, 0);  // applied by their low byte
  Counter = 0;
  EXPECT_EQ(Run(3), (std::vector<int>{5, 128, 255}));
  // A list that became shorter restarts at its beginning.
  SetStyles({9, 8}, 0);
  // Index 3 is past the end of a list of two, so the next pick is entry 0.
  Counter = 3;
  EXPECT_EQ(Run(2), (std::vector<int>{9, 8}));
}

TEST_F(ChooseTransitionTest, NoEntriesOrNoOrderGiveStyleZeroAndKeepTheCounter) {
  for (uint8_t order : {0, 1}) {
    SetStyles({}, order);
    Counter = 2;
    EXPECT_EQ(Run(3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Counter, 2);
  }
  // Order 2 is neither list order (0) nor random (1). It gives style 0 even though the list has
  // entries.
  SetStyles({5, 17, 3}, 2);
  Counter = 1;
  EXPECT_EQ(Run(3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Counter, 1);
}

TEST_F(ChooseTransitionTest, RandomOrderPicksFromTheList) {
  SetStyles({261}, 1);
  EXPECT_EQ(Run(5), (std::vector<int>{5, 5, 5, 5, 5}));
  SetStyles({4, 40, 99}, 1);
  // The fixed seed makes the 60 picks repeatable, so the check that all three styles turn up gives
  // the same answer on every run.
  RandomSeed(7);
  std::set<int> seen;
  for (int style : Run(60)) {
    EXPECT_TRUE(style == 4 || style == 40 || style == 99) << style;
    seen.insert(style);
  }
  EXPECT_EQ(seen.size(), 3u);
  // Random picks leave the position of the list order untouched.
  EXPECT_EQ(Counter, 0);
}

TEST_F(ChooseTransitionTest, CountBeyondTheListIsCut) {
  // Every slot holds 6, so any index inside the array gives the expected style.
  for (int32_t& s : Package.TransitionStyles) s = 6;
  Package.TransitionStyleCount = 1000;
  Package.TransitionOrder = 0;
  Counter = 255;
  EXPECT_EQ(Run(2), (std::vector<int>{6, 6}));
  // The first pick took index 255 and the second wrapped to index 0, leaving 1. Had the count of
  // 1000 been believed, the counter would stand at 257 and the second pick would have read past
  // the array.
  EXPECT_EQ(Counter, 1);
}

}  // namespace
