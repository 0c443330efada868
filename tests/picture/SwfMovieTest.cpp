// Reading, inflating and rewriting movies, without the engine: the movies
// come from the tests' own writer.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "SwfMovie.h"
#include "SwfWriter.h"

namespace {

struct TTagList {
  std::vector<uint16_t> Codes;
  std::vector<std::string> Bodies;
};

// The top-level tags of an uncompressed movie, by an independent reader.
TTagList Tags(const std::string& fws) {
  const size_t rectBytes = (5 + 4 * (uint8_t(fws[8]) >> 3) + 7) / 8;
  size_t at = 8 + rectBytes + 4;
  TTagList list;
  while (at + 2 <= fws.size()) {
    const uint16_t head = uint16_t(uint8_t(fws[at]) | uint8_t(fws[at + 1]) << 8);
    size_t length = head & 0x3F;
    at += 2;
    if (length == 0x3F) {
      length = uint8_t(fws[at]) | uint8_t(fws[at + 1]) << 8 | uint8_t(fws[at + 2]) << 16 |
               size_t(uint8_t(fws[at + 3])) << 24;
      at += 4;
    }
    list.Codes.push_back(head >> 6);
    list.Bodies.push_back(fws.substr(at, length));
    at += length;
  }
  return list;
}

uint32_t LengthField(const std::string& movie) {
  return uint8_t(movie[4]) | uint8_t(movie[5]) << 8 | uint8_t(movie[6]) << 16 |
         uint32_t(uint8_t(movie[7])) << 24;
}

}  // namespace

TEST(SwfMovie, ReadsEveryFormTheWriterMakes) {
  struct TCase {
    const char* Name;
    uint8_t Version;
    char Form;  // F, C or Z
    bool ActionScript3;
  };
  const TCase cases[] = {
      {"version 6", 6, 'F', false},         {"version 6, zlib", 6, 'C', false},
      {"version 8", 8, 'F', false},         {"version 8, zlib", 8, 'C', false},
      {"version 13, LZMA", 13, 'Z', false}, {"ActionScript 3", 9, 'C', true},
  };
  for (const TCase& c : cases) {
    TSwfDesign design;
    design.Version = c.Version;
    design.Width = 640;
    design.Height = 360;
    design.FrameRate = 24;
    design.Frames = {0xFF0000, 0x00FF00, 0x0000FF};
    design.ActionScript3 = c.ActionScript3;
    const std::string plain = WriteSwf(design);
    design.Compressed = c.Form == 'C';
    const std::string movie = c.Form == 'Z' ? LzmaSwf(plain) : WriteSwf(design);
    EXPECT_EQ(movie[0], c.Form) << c.Name;
    EXPECT_EQ(InflateSwf(movie), plain) << c.Name;
    const TSwfInfo info = ReadSwfInfo(plain);
    EXPECT_EQ(info.Version, c.Version) << c.Name;
    EXPECT_EQ(info.Width, 640) << c.Name;
    EXPECT_EQ(info.Height, 360) << c.Name;
    EXPECT_DOUBLE_EQ(info.FrameRate, 24.0) << c.Name;
    EXPECT_EQ(info.FrameCount, 3) << c.Name;
    EXPECT_EQ(info.ActionScript3, c.ActionScript3) << c.Name;
    // The header alone, from the first bytes of the movie as it is stored.
    const TSwfInfo header = ReadSwfHeader(std::string_view(movie).substr(0, SwfHeaderProbe));
    EXPECT_EQ(header.Version, c.Version) << c.Name;
    EXPECT_EQ(header.Width, 640) << c.Name;
    EXPECT_EQ(header.Height, 360) << c.Name;
    EXPECT_EQ(header.FrameCount, 3) << c.Name;
  }
}

TEST(SwfMovie, Version8GetsTheCallbacksInItsFirstFrame) {
  TSwfDesign design;
  design.Frames = {0xFF0000, 0x00FF00};
  design.StopAtEnd = true;
  design.Compressed = true;
  const std::string plain = InflateSwf(WriteSwf(design));
  const TPreparedMovie prepared = PrepareMovie(WriteSwf(design), "unused");
  EXPECT_TRUE(prepared.FrameAccess);
  EXPECT_TRUE(prepared.Level1.empty());
  EXPECT_EQ(prepared.Bytes.substr(0, 4), std::string("FWS\x08", 4));
  EXPECT_EQ(LengthField(prepared.Bytes), prepared.Bytes.size());

  // Every tag of the movie, in order, and one DoAction more just before the
  // first ShowFrame, naming the four callbacks.
  const TTagList before = Tags(plain), after = Tags(prepared.Bytes);
  ASSERT_EQ(after.Codes.size(), before.Codes.size() + 1);
  size_t firstShow = 0;
  while (before.Codes[firstShow] != 1) ++firstShow;
  EXPECT_EQ(after.Codes[firstShow], 12);
  for (size_t i = 0, j = 0; i < before.Codes.size(); ++i, ++j) {
    if (j == firstShow) ++j;
    EXPECT_EQ(after.Codes[j], before.Codes[i]);
    EXPECT_EQ(after.Bodies[j], before.Bodies[i]);
  }
  const std::string& actions = after.Bodies[firstShow];
  for (const char* name : {SwfCallbackFrame, SwfCallbackRewind, SwfCallbackPlay, SwfCallbackStop})
    EXPECT_NE(actions.find(name), std::string::npos) << name;
  EXPECT_NE(actions.find("_root"), std::string::npos);
  EXPECT_EQ(actions.back(), '\0');  // the action list ends
  const TSwfInfo info = ReadSwfInfo(prepared.Bytes);
  EXPECT_EQ(info.FrameCount, 2);
  EXPECT_EQ(info.Width, design.Width);
}

TEST(SwfMovie, OlderVersionsPlayInLevelOneOfAController) {
  TSwfDesign design;
  design.Version = 6;
  design.Width = 320;
  design.Height = 240;
  design.FrameRate = 15;
  design.Background = 0x336699;
  design.Frames = {0xFF0000, 0x00FF00, 0x0000FF};
  design.Compressed = true;
  const std::string url = "saverflash://engine/movie/7/level1.swf";
  const TPreparedMovie prepared = PrepareMovie(WriteSwf(design), url);
  EXPECT_TRUE(prepared.FrameAccess);
  EXPECT_EQ(prepared.Level1, InflateSwf(WriteSwf(design)));
  // The controller keeps the stage, the rate and the background of the movie.
  const TSwfInfo info = ReadSwfInfo(prepared.Bytes);
  EXPECT_EQ(info.Version, 8);
  EXPECT_EQ(info.Width, 320);
  EXPECT_EQ(info.Height, 240);
  EXPECT_DOUBLE_EQ(info.FrameRate, 15.0);
  EXPECT_EQ(info.FrameCount, 1);
  const TTagList tags = Tags(prepared.Bytes);
  EXPECT_EQ(tags.Codes, (std::vector<uint16_t>{69, 9, 12, 1, 0}));
  EXPECT_EQ(tags.Bodies[1], std::string("\x33\x66\x99"));
  const std::string& actions = tags.Bodies[2];
  EXPECT_NE(actions.find(url + '\0' + "_level1" + '\0'), std::string::npos);
  EXPECT_NE(actions.find(SwfCallbackFrame), std::string::npos);
}

TEST(SwfMovie, ActionScript3IsHandedOverUnchanged) {
  TSwfDesign design;
  design.Version = 10;
  design.ActionScript3 = true;
  design.Compressed = true;
  const TPreparedMovie prepared = PrepareMovie(WriteSwf(design), "unused");
  EXPECT_FALSE(prepared.FrameAccess);
  design.Compressed = false;
  EXPECT_EQ(prepared.Bytes, WriteSwf(design));
  EXPECT_TRUE(prepared.Info.ActionScript3);
}

TEST(SwfMovie, DamagedMoviesAreRefused) {
  TSwfDesign design;
  design.Frames = {0xFF0000, 0x00FF00, 0x0000FF};
  const std::string plain = WriteSwf(design);
  design.Compressed = true;
  const std::string zlib = WriteSwf(design);
  std::string hugeLength = plain;
  hugeLength[7] = '\x7F';
  std::string shortLength = plain;
  shortLength[4] = 4;
  shortLength[5] = shortLength[6] = shortLength[7] = 0;
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"empty", ""},
      {"a picture", "GIF89a\x01\x00\x01\x00"},
      {"header only", plain.substr(0, 8)},
      {"cut in the middle of a tag", plain.substr(0, plain.size() - 20)},
      {"zlib stream cut short", zlib.substr(0, zlib.size() / 2)},
      {"LZMA stream cut short", LzmaSwf(plain).substr(0, 40)},
      {"length beyond the limit", hugeLength},
      {"length below the header", shortLength},
  };
  for (const auto& c : cases) EXPECT_THROW(PrepareMovie(c.Bytes, "unused"), ESwfError) << c.Name;
  // The header alone is refused where the header itself is damaged.
  for (const std::string& bytes :
       {std::string(), plain.substr(0, 8), zlib.substr(0, 10), hugeLength, shortLength})
    EXPECT_THROW(ReadSwfHeader(bytes), ESwfError) << bytes.size();
}

TEST(SwfMovie, AnUncompressedMovieGetsItsTrueLength) {
  TSwfDesign design;
  const std::string plain = WriteSwf(design);
  // Bytes past the stated length are cut off; a length past the end is
  // brought back to the bytes there are.
  EXPECT_EQ(InflateSwf(plain + "trailing bytes"), plain);
  std::string claimsMore = plain;
  claimsMore[5] = char(claimsMore[5] + 1);
  EXPECT_EQ(InflateSwf(claimsMore), plain);
  EXPECT_EQ(LengthField(PrepareMovie(claimsMore, "unused").Bytes),
            PrepareMovie(claimsMore, "unused").Bytes.size());
}

// A few compressed bytes that claim the largest movie there may be cost
// what they inflate to, not the claim: a zlib stream that ends early is the
// movie it holds, an LZMA one (whose decoder is told the size) is refused.
TEST(SwfMovie, AClaimedLengthIsNotAllocatedUpFront) {
  TSwfDesign design;
  const std::string plain = WriteSwf(design);
  design.Compressed = true;
  std::string zlib = WriteSwf(design);
  for (int i = 0; i < 4; ++i) zlib[4 + i] = char((SwfMaxLength >> (8 * i)) & 0xFF);
  std::string lzma = LzmaSwf(plain);
  for (int i = 0; i < 4; ++i) lzma[4 + i] = char((SwfMaxLength >> (8 * i)) & 0xFF);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(InflateSwf(zlib), plain);
  EXPECT_THROW(InflateSwf(lzma), ESwfError);
  // A dictionary of 4 GiB in the properties is cut to what the movie needs.
  std::string wideDictionary = LzmaSwf(plain);
  for (int i = 0; i < 4; ++i) wideDictionary[13 + i] = '\xFF';
  EXPECT_EQ(InflateSwf(wideDictionary), plain);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
}

// A movie without a frame end whose last bytes are too few for a tag: the
// callbacks go behind its last whole tag, and every tag of the result reads.
TEST(SwfMovie, CallbacksFollowTheLastWholeTag) {
  const std::string movie("FWS\x0a\x10\x00\x00\x00\x00\x80\x00\x00\x26\x00\x84\xff", 16);
  const TPreparedMovie prepared = PrepareMovie(movie, "unused");
  ASSERT_TRUE(prepared.FrameAccess);
  EXPECT_NO_THROW(ReadSwfInfo(prepared.Bytes));
  const TTagList tags = Tags(prepared.Bytes);
  ASSERT_EQ(tags.Codes.size(), 2u);
  EXPECT_EQ(tags.Codes[0], 0x8400 >> 6);
  EXPECT_EQ(tags.Codes[1], 12);
  EXPECT_EQ(prepared.Bytes.back(), '\xff');
}
