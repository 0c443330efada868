// The settings header codec: byte layout, version gates, string rules, the
// keep rule and hostile input.

#include <gtest/gtest.h>

#include <algorithm>

#include "HeaderBytes.h"
#include "PackageTestUtil.h"

namespace {

// The caller must keep from + count within the vector, as the range is not checked here.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return {bytes.begin() + from, bytes.begin() + from + count};
}

TEST(HeaderCodec, WriterProducesTheDocumentedBytes) {
  TSingleFile file;
  file.Title = "abc";
  file.DisableMouse = 1;
  const std::vector<uint8_t> bytes = WriteBytes(file);
  // Integers are stored with all bits inverted, low byte first: 0xFFEEFFEE becomes 0x00110011 and
  // so 11 00 11 00.
  EXPECT_EQ(Slice(bytes, 0, 4), (std::vector<uint8_t>{0x11, 0x00, 0x11, 0x00}));  // magic
  EXPECT_EQ(Slice(bytes, 4, 4), (std::vector<uint8_t>{0xFA, 0xFF, 0xFE, 0xFF}));  // 0x10005
  // A string's length is stored as it is and only its characters are inverted: 3 stays 03 00 00
  // 00, while 'a', 0x61, becomes 0x9E.
  EXPECT_EQ(Slice(bytes, 8, 7), (std::vector<uint8_t>{0x03, 0, 0, 0, 0x9E, 0x9D, 0x9C}));
  // Four empty strings follow the title, then DisableMouse = 1.
  EXPECT_EQ(Slice(bytes, 15, 16), std::vector<uint8_t>(16, 0));
  // Byte-sized settings take four bytes like any integer, so 1 is written as the inverted
  // 0xFFFFFFFE.
  EXPECT_EQ(Slice(bytes, 31, 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  // ImageInterval's default 15 sits behind 3 bytes, the font and MediaPlayOrder.
  const size_t fontEnd = 31 + 12 + 4 + std::string("MS Sans Serif").size() + 16;
  // fontEnd is 31 + 12 + 4 + 13 + 16 = 76: three byte settings, the name's length, its 13
  // characters and four font integers. MediaPlayOrder takes the next four bytes, so the interval
  // is at 80, and 15 inverted is 0xFFFFFFF0.
  EXPECT_EQ(Slice(bytes, fontEnd + 4, 4), (std::vector<uint8_t>{0xF0, 0xFF, 0xFF, 0xFF}));
}

// Reading a header built from the table and writing it back gives the same
// bytes: reader and writer agree with the table field by field.
TEST(HeaderCodec, ReadThenWriteReproducesEveryByte) {
  // No item here uses locPath, so the keep rule drops none and the result does not depend on the
  // files of the machine.
  const std::vector<TTestItem> media = {
      {ikImage, "first", "a.jpg", ".jpg", 1234, 99, 640, 480, 7},
      {ikFlash, "second", "http://h/m.swf", ".swf", locUrl, 0, 550, 400, -3}};
  const std::vector<TTestItem> music = {{ikWindowsMedia, "", "song.mp3", ".mp3", locExeFolder}};
  const std::vector<uint8_t> original = MakeHeader(FormatVersionCurrent, media, music).Bytes;
  TSingleFile file;
  ASSERT_TRUE(ReadBytes(file, original));
  EXPECT_EQ(file.Title, "Title");
  EXPECT_EQ(file.CaptionFont, (TFont{"Font", 0x123456, 2, 14, fsBold | fsStrikeOut}));
  EXPECT_EQ(file.ImageInterval, 33);
  // MakeHeader numbers the eleven settings that end with MusicPlayOrder from 2 upwards, so the
  // last holds 12; a reader one field off would give another number.
  EXPECT_EQ(file.MusicPlayOrder, 12);
  EXPECT_EQ(file.BackgroundPictureOffset, 100);
  EXPECT_EQ(file.BackgroundPictureSize, 200);
  EXPECT_EQ(file.TransitionStyleCount, 3);
  EXPECT_EQ(file.TransitionStyles[2], 1002);
  EXPECT_EQ(file.ReservedInt, -77);
  EXPECT_EQ(file.BannerImageSize, 300);  // stored size first, then offset
  EXPECT_EQ(file.BannerImageOffset, 400);
  EXPECT_EQ(file.ExtraFileOffset, 600);
  EXPECT_EQ(file.ReservedByte7, 42);
  EXPECT_EQ(file.ExtraText, "extra text");
  ASSERT_EQ(file.MediaItems.Count(), 2);
  EXPECT_EQ(Items(file.MediaItems)[1],
            (TItemRecord{"second", "http://h/m.swf", ".swf", ikFlash, locUrl, 0, 550, 400, -3}));
  ASSERT_EQ(file.MusicItems.Count(), 1);
  // Comparing whole headers also covers the fields not checked one by one above.
  EXPECT_EQ(WriteBytes(file), original);
}

// A header of any version reads and writes back as the current version: the
// same bytes as the current version's header of the same settings, the
// fields an older version lacks keeping what the object held before.
TEST(HeaderCodec, EveryVersionReadsAndWritesBackAsTheCurrentOne) {
  // The extensions equal those of the file names on purpose: version 0x10000 stores none, and the
  // derived ones must give the same bytes as the stored ones.
  const std::vector<TTestItem> media = {{ikImage, "a", "a.jpg", ".jpg", locExeFolder, 0, 1, 2, 3},
                                        {ikFlash, "b", "http://h/b.swf", ".swf", locUrl}};
  const std::vector<TTestItem> music = {{ikWindowsMedia, "m", "m.mp3", ".mp3", locExeFolder}};
  const std::vector<uint8_t> current = MakeHeader(FormatVersionCurrent, media, music).Bytes;
  // The versions lie on both sides of the two gates: 0x10001 brings ReservedByte7 and the stored
  // extension, 0x10005 brings ExtraText.
  for (const int32_t version : {0x10000, 0x10001, 0x10003, 0x10004, FormatVersionCurrent}) {
    SCOPED_TRACE(version);
    TSingleFile file;
    // These two are the values MakeHeader writes where the version has the fields. An older header
    // leaves them standing, so the output can match the current one in every round.
    file.ReservedByte7 = 42;
    file.ExtraText = "extra text";
    ASSERT_TRUE(ReadBytes(file, MakeHeader(version, media, music).Bytes));
    // Has to be checked before WriteBytes, which sets FormatVersion to the current version.
    EXPECT_EQ(file.FormatVersion, version);
    EXPECT_EQ(WriteBytes(file), current);
  }
}

// The defaults are the table's; written out they are the documented header.
TEST(HeaderCodec, DefaultsWriteTheDocumentedHeader) {
  // Put together by hand because MakeHeader fills the fields with recognisable values, not with
  // defaults.
  THeaderBytes h;
  h.Int(int32_t(0xFFEEFFEE)).Int(0x10005).Str("").Str("").Str("").Str("").Str("");
  h.Byte(0).Byte(0).Byte(0);  // mouse, key, caption place
  h.Str("MS Sans Serif").Int(int32_t(0x80000008)).Int(1).Int(8).Int(0);
  h.Byte(0).Int(15);                                  // MediaPlayOrder, ImageInterval
  for (int i = 0; i < 11; ++i) h.Byte(0);             // ImageEnlargeFit..MusicPlayOrder
  h.Int(5).Byte(0).Byte(0).Byte(0);                   // MusicInterval..BackgroundStyle
  h.Int(0).Byte(0).Int(0xFFFFFF).Int(0).Byte(0);      // colours, extra, direction
  h.Str("").Int(0).Int(0).Byte(1);                    // background picture, mode 1 (fit)
  // A style count of zero has no entries behind it, so the note's length follows at once.
  h.Int(40).Byte(0).Int(0);                           // TransitionExtra, order, no styles
  h.Str("").Str("").Str("").Str("").Str("").Str("");  // note, banner, reserved
  for (int i = 0; i < 8; ++i) h.Byte(0);              // reserved, option page, banner
  h.Int(0).Int(0).Int(-1);                            // ReservedInt, banner size, offset
  h.Str("").Byte(0).Int(0).Int(-1);                   // the extra file
  h.Byte(0).Str("");                                  // ReservedByte7, ExtraText
  // Both counts are written even when the lists are empty.
  h.Int(0).Int(0);                                    // no items
  TSingleFile file;
  EXPECT_EQ(WriteBytes(file), h.Bytes);
}

TEST(HeaderCodec, WrittenHeaderReadsBackToTheSameSettingsAndLists) {
  TSingleFile written;
  written.Title = std::string(256, 'T');  // exactly at the limit survives
  written.CaptionFont = TFont{"Serif", 0x80000008, 0, -11, fsItalic | fsUnderline};
  written.BackgroundColor = 0xFFFFFFFF;
  // Neither the setter nor the codec limits the interval, so a negative value must come back
  // unchanged.
  written.SetImageInterval(-5);
  // The count decides how many entries are written; only the first two of the array go into the
  // header.
  written.TransitionStyleCount = 2;
  written.TransitionStyles[0] = -1;
  written.TransitionStyles[1] = 126;
  written.MediaItems.Add() = {"c", "x.avi", ".avi", ikWindowsMedia, 0, 10, 1, 2, 3};
  written.MediaItems.Add() = {"d", "y.rm", ".rm", ikRealMedia, locExeFolder, 0, 0, 0, 0};
  written.MusicItems.Add() = {"", "z.mp3", ".mp3", 9, locUrl, 1, 0, 0, 0};
  const std::vector<uint8_t> bytes = WriteBytes(written);

  TSingleFile read;
  ASSERT_TRUE(ReadBytes(read, bytes));
  EXPECT_EQ(read.Title, written.Title);
  // Equality holds because a new object has no font styles; the reader adds the stored ones to
  // those already set.
  EXPECT_EQ(read.CaptionFont, written.CaptionFont);
  EXPECT_EQ(read.BackgroundColor, 0xFFFFFFFFu);
  EXPECT_EQ(read.ImageInterval, -5);
  EXPECT_EQ(read.TransitionStyleCount, 2);
  EXPECT_EQ(read.TransitionStyles[0], -1);
  EXPECT_EQ(read.TransitionStyles[1], 126);
  EXPECT_EQ(Items(read.MediaItems), Items(written.MediaItems));
  EXPECT_EQ(Items(read.MusicItems), Items(written.MusicItems));
  // The stream stops right behind the header.
  EXPECT_EQ(read.PackageStream->Position(), int64_t(bytes.size()));
}

TEST(HeaderCodec, WriterAlwaysStampsMagicAndCurrentVersion) {
  TSingleFile file;
  ASSERT_TRUE(ReadBytes(file, MakeHeader(0x10003).Bytes));
  // Reading keeps the version found in the header. Writing then changes the object's own field
  // too, not just the bytes.
  EXPECT_EQ(file.FormatVersion, 0x10003);
  const std::vector<uint8_t> bytes = WriteBytes(file);
  EXPECT_EQ(file.FormatVersion, FormatVersionCurrent);
  EXPECT_EQ(Slice(bytes, 0, 8),
            (std::vector<uint8_t>{0x11, 0x00, 0x11, 0x00, 0xFA, 0xFF, 0xFE, 0xFF}));
}

TEST(HeaderCodec, Version10000ReadsNoReservedByte7NoExtraTextAndDerivesMediaExt) {
  // The second path has its only dot in a folder name, so the extension must be looked for behind
  // the last backslash; otherwise it would come out as ".d\readme".
  const std::vector<TTestItem> media = {{ikImage, "", "c:\\pics\\a.jpg", "", locExeFolder},
                                        {ikImage, "", "c:\\pics.d\\readme", "", locExeFolder}};
  const std::vector<TTestItem> music = {{ikWindowsMedia, "m", "tune.MP3", "", locUrl}};
  TSingleFile file;
  file.ReservedByte7 = 5;
  file.ExtraText = "from before";
  ASSERT_TRUE(ReadBytes(file, MakeHeader(0x10000, media, music).Bytes));
  // MakeHeader would have stored 42, so 5 shows that the field was neither present nor reset.
  EXPECT_EQ(file.ReservedByte7, 5);
  EXPECT_EQ(file.ExtraText, "from before");
  ASSERT_EQ(file.MediaItems.Count(), 2);
  EXPECT_EQ(Items(file.MediaItems)[0].MediaExt, ".jpg");
  EXPECT_EQ(Items(file.MediaItems)[1].MediaExt, "");
  ASSERT_EQ(file.MusicItems.Count(), 1);  // the music count was found at its place
  // The derived extension keeps the case of the file name.
  EXPECT_EQ(Items(file.MusicItems)[0].MediaExt, ".MP3");
  EXPECT_EQ(Items(file.MusicItems)[0].Location, locUrl);
}

TEST(HeaderCodec, Version10003ReadsReservedByte7AndStoredMediaExtButNoExtraText) {
  TSingleFile file;
  file.ExtraText = "from before";
  // ".stored" differs from the file name's ".jpg", so an extension derived in spite of the stored
  // one would be noticed.
  ASSERT_TRUE(ReadBytes(file, MakeHeader(0x10003, {{ikImage, "", "a.jpg", ".stored", -2}}).Bytes));
  EXPECT_EQ(file.ReservedByte7, 42);
  EXPECT_EQ(file.ExtraText, "from before");
  ASSERT_EQ(file.MediaItems.Count(), 1);
  EXPECT_EQ(Items(file.MediaItems)[0].MediaExt, ".stored");
}

TEST(HeaderCodec, LongStringIsCutTo256AndFollowingFieldsStayInPlace) {
  TSingleFile written;
  std::string note;
  // 300 characters are 44 over the limit. Length and characters must agree after the cut, or the
  // next string would be looked for in the wrong place.
  for (int i = 0; i < 300; ++i) note += char('a' + i % 26);
  written.NoteText = note;
  written.BannerImage = "banner.jpg";
  written.ExtraText = "tail";
  TSingleFile read;
  ASSERT_TRUE(ReadBytes(read, WriteBytes(written)));
  EXPECT_EQ(read.NoteText, note.substr(0, 256));
  EXPECT_EQ(read.BannerImage, "banner.jpg");
  EXPECT_EQ(read.ExtraText, "tail");
}

TEST(HeaderCodec, StringEndsAtItsFirstZeroCharacter) {
  TSingleFile file;
  ASSERT_TRUE(
      ReadBytes(file, MakeHeader(FormatVersionCurrent, {}, {}, std::string("ab\0cd", 5)).Bytes));
  // The zero ends the text but not the field: all five stored characters are consumed, so the
  // banner's name is still found behind them. The test passes the length 5 because a plain literal
  // would already end at the zero.
  EXPECT_EQ(file.NoteText, "ab");
  EXPECT_EQ(file.BannerImage, "banner.png");
}

TEST(HeaderCodec, FontStylesAreAddedToThoseAlreadyPresent) {
  TSingleFile file;
  file.CaptionFont.Style = fsItalic;
  ASSERT_TRUE(ReadBytes(file, MakeHeader(FormatVersionCurrent).Bytes));
  // The header holds bold and strikeout; italic was set before the read and stays.
  EXPECT_EQ(file.CaptionFont.Style, fsBold | fsItalic | fsStrikeOut);
}

TEST(HeaderCodec, KeepRuleDropsOnlyMissingPathsAndReadsOnPastThem) {
  const std::string missing = "/nonexistent-folder/missing.jpg";
  // Only locPath entries are checked against the disk. The same missing name with locExeFolder,
  // with locUrl or as an embedded item is kept, so two of the six media items go.
  const std::vector<TTestItem> media = {{ikImage, "gone", missing, ".jpg", locPath},
                                        {ikImage, "here", "/", "", locPath},  // a folder exists too
                                        {ikImage, "beside", missing, ".jpg", locExeFolder},
                                        {ikImage, "url", missing, ".jpg", locUrl},
                                        {ikImage, "gone too", missing, ".jpg", locPath},
                                        {ikImage, "embedded", missing, ".jpg", 0, 10}};
  TSingleFile file;
  ASSERT_TRUE(ReadBytes(
      file, MakeHeader(FormatVersionCurrent, media, {{2, "tune", missing, "", locPath}}).Bytes));
  std::vector<std::string> captions;
  for (const TItemRecord& r : Items(file.MediaItems)) captions.push_back(r.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"here", "beside", "url", "embedded"}));
  // The embedded item was sixth in the header and is fourth after the two drops. Its right size
  // shows that dropped items were still read to their end.
  EXPECT_EQ(Items(file.MediaItems)[3].Size, 10);
  EXPECT_EQ(file.MusicItems.Count(), 0);
}

TEST(HeaderCodec, WrongMagicReturnsFalseAndChangesNothingElse) {
  std::vector<uint8_t> bytes = MakeHeader(FormatVersionCurrent, {{ikImage, "", "a", "", -2}}).Bytes;
  // The first byte is the low byte of the inverted magic: 0x11 becomes 0x10, which decodes to
  // 0xEF, so HeaderMagic ends up as 0xFFEEFFEF.
  bytes[0] ^= 0x01;
  TSingleFile file;
  int changes = 0;
  file.OnChange = [&](TScreenSaverFile&) { ++changes; };
  EXPECT_FALSE(ReadBytes(file, bytes));
  EXPECT_EQ(uint32_t(file.HeaderMagic), 0xFFEEFFEFu);
  EXPECT_EQ(file.FormatVersion, FormatVersionCurrent);
  EXPECT_EQ(file.Title, "");
  EXPECT_EQ(file.ImageInterval, 15);
  EXPECT_EQ(file.MediaItems.Count(), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(ReadBytes(file, {}));  // nothing at all where the header should be
}

TEST(HeaderCodec, ReadingRaisesNoChangeEvents) {
  TSingleFile file;
  int changes = 0, listChanges = 0;
  file.OnChange = [&](TScreenSaverFile&) { ++changes; };
  // The list has its own event, counted apart from the object's: the one item in the header should
  // give one list event and none on the object.
  file.MediaItems.OnChange = [&](TItemList&) { ++listChanges; };
  ASSERT_TRUE(
      ReadBytes(file, MakeHeader(FormatVersionCurrent, {{ikImage, "", "a", "", -2}}).Bytes));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(listChanges, 1);  // the list's own Add still reports
}

// --- hostile headers ---

TEST(HostileHeader, NegativeStringLengthReadsAsEmptyAndKeepsTheFieldsAfterIt) {
  THeaderBytes h = MakeHeader(FormatVersionCurrent, {}, {}, "");
  // The empty NoteText is the 4 zero bytes right before "banner.png"'s length.
  const std::vector<uint8_t> banner = THeaderBytes().Str("banner.png").Bytes;
  // Looks for the encoded length and characters of "banner.png", so the match begins at the length
  // and the four bytes before it are the note's.
  const auto at = std::search(h.Bytes.begin(), h.Bytes.end(), banner.begin(), banner.end());
  ASSERT_NE(at, h.Bytes.end());
  // Lengths are not inverted, so four 0xFF bytes really are -1. Such a string takes no characters,
  // which keeps the banner where it was.
  std::fill(at - 4, at, 0xFF);  // length -1
  TSingleFile file;
  ASSERT_TRUE(ReadBytes(file, h.Bytes));
  EXPECT_EQ(file.NoteText, "");
  EXPECT_EQ(file.BannerImage, "banner.png");
  EXPECT_EQ(file.ExtraText, "extra text");
}

TEST(HostileHeader, StringLongerThanTheRestOfTheDataFailsWithoutReadingPastIt) {
  THeaderBytes h;
  // The title claims 0x7FFFFFFF characters, but only 7 bytes follow: a four-byte length and three
  // letters.
  h.Int(HeaderMagicValue).Int(FormatVersionCurrent).Raw32(0x7FFFFFFF).Str("abc");
  TSingleFile file;
  EXPECT_THROW(ReadBytes(file, h.Bytes), EReadError);
}

TEST(HostileHeader, MoreThan256TransitionStylesKeepTheFirst256AndReadOnBehindThem) {
  TSingleFile file;
  ASSERT_TRUE(ReadBytes(
      file, MakeHeader(FormatVersionCurrent, {{ikImage, "", "a", "", -2}}, {}, "n", 300).Bytes));
  // The count is lowered to the limit, and entry 255 holds 1000 + 255. The other 44 entries must
  // still be read past, or the note would start in the middle of them.
  EXPECT_EQ(file.TransitionStyleCount, MaxTransitionStyles);
  EXPECT_EQ(file.TransitionStyles[255], 1255);
  EXPECT_EQ(file.NoteText, "n");
  EXPECT_EQ(file.MediaItems.Count(), 1);
}

TEST(HostileHeader, NegativeStyleCountIsKeptAndCountsAsEmpty) {
  TSingleFile file;
  // MakeHeader writes no entries for a count of -4, so this 77 survives the read.
  // GetTransitionStyles must then leave styles[0] at zero, which shows that it copied nothing.
  file.TransitionStyles[0] = 77;
  ASSERT_TRUE(ReadBytes(file, MakeHeader(FormatVersionCurrent, {}, {}, "n", -4).Bytes));
  EXPECT_EQ(file.TransitionStyleCount, -4);
  EXPECT_EQ(file.NoteText, "n");
  int32_t styles[MaxTransitionStyles] = {};
  int32_t count = 0;
  file.GetTransitionStyles(styles, count);
  EXPECT_EQ(count, -4);
  EXPECT_EQ(styles[0], 0);
}

TEST(HostileHeader, MillionsOfClaimedItemsInASmallFileFailQuickly) {
  THeaderBytes h = MakeHeader(FormatVersionCurrent, {}, {});
  // With both lists empty the header ends in two four-byte counts, which are these 8 bytes.
  h.Bytes.resize(h.Bytes.size() - 8);  // drop both counts
  // Claims 50 million items but supplies one full block, so reading the second meets the end of
  // the data. Items join the list as they are read, which is why the first remains after the
  // exception.
  h.Int(50'000'000).Byte(ikImage).Str("a").Str("b").Str(".c").Int(-2).Int(0).Int(0).Int(0).Int(0);
  TSingleFile file;
  EXPECT_THROW(ReadBytes(file, h.Bytes), EReadError);
  EXPECT_EQ(file.MediaItems.Count(), 1);  // the one complete block was kept
}

// Every early end of a valid header fails cleanly: a short magic reads as no
// header, a cut anywhere later as a read error; never past the data.
TEST(HostileHeader, HeaderEndingAtAnyByteFailsCleanly) {
  const std::vector<uint8_t> full =
      MakeHeader(FormatVersionCurrent, {{ikImage, "c", "a.jpg", ".jpg", 0, 5}},
                 {{ikWindowsMedia, "m", "b.mp3", ".mp3", locUrl}})
          .Bytes;
  // Stops before the full length, because the whole header reads without an error. The last cut
  // lacks a single byte, the end of the music item's final integer.
  for (size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    // A new object for each length keeps fields read in one round out of the next.
    TSingleFile file;
    const std::vector<uint8_t> cut(full.begin(), full.begin() + length);
    if (length < 4)
      EXPECT_FALSE(ReadBytes(file, cut));
    else
      EXPECT_THROW(ReadBytes(file, cut), EReadError);
  }
}

}  // namespace
