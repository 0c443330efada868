// The package container: finding the package behind a program image, the
// stand-alone package file, Save, Close and the two extraction operations.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "HeaderBytes.h"
#include "PackageTestUtil.h"
#include "Trailer.h"
#include "UnitGlobe.h"

namespace {

// Builds the eight trailer bytes: offset, then magic, each low byte first and, unlike the header's
// integers, not inverted. Going through uint32_t gives negative offsets their two's complement
// bytes, so -8 starts with F8 FF FF FF.
std::string Trailer(int32_t headerOffset) {
  std::string t;
  for (uint32_t v : {uint32_t(headerOffset), TrailerMagic})
    for (int i = 0; i < 4; ++i) t += char(v >> (8 * i));
  return t;
}

std::string AsString(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The literal is split because a hex escape takes every hex digit that follows; joined, the E of
// ELF would become part of the escape.
const std::string Program =
    "\x7f"
    "ELF pretend program image";

class Container : public TTempFolderTest {
 protected:
  // program image + embedded bytes + header + trailer, as the authoring tool lays it out
  std::string MakeSaver(const std::string& embedded = "EMBEDDED") {
    const std::string header = AsString(
        MakeHeader(FormatVersionCurrent, {{ikImage, "pic", "p.jpg", ".jpg", int32_t(Program.size()),
                                           int32_t(embedded.size())}})
            .Bytes);
    const std::string path = In("saver");
    // The program image is 26 bytes long, so the default 8 embedded bytes start at 26, which is
    // the item's Location, and the header starts at 34, which the trailer records.
    PutFile(path, Program + embedded + header + Trailer(int32_t(Program.size() + embedded.size())));
    return path;
  }

  // ImageInterval is the telling field here: MakeHeader stores 33, so 15 shows that no header's
  // value is left in the object.
  static void ExpectDefaults(const TScreenSaverFile& file) {
    EXPECT_FALSE(file.IsOpen);
    EXPECT_EQ(file.Title, "");
    EXPECT_EQ(file.ImageInterval, 15);
    EXPECT_EQ(file.MediaItems.Count(), 0);
    EXPECT_EQ(file.MusicItems.Count(), 0);
  }
};

TEST_F(Container, OpensThePackageBehindTheProgramImage) {
  const std::string path = MakeSaver();
  TSingleFile file;
  ASSERT_TRUE(file.OpenFromExecutable(path));
  EXPECT_TRUE(file.IsOpen);
  EXPECT_EQ(file.PackagePath, path);
  EXPECT_EQ(file.Title, "Title");
  ASSERT_EQ(file.MediaItems.Count(), 1);
  // Location counts from the start of the whole file, so it goes to ExtractToStream unchanged,
  // together with the path the open recorded.
  const TItemRecord item = Items(file.MediaItems)[0];
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(TScreenSaverFile::ExtractToStream(file.PackagePath, bytes, item.Location, item.Size));
  EXPECT_EQ(AsString(bytes), "EMBEDDED");
}

TEST_F(Container, FilesWithoutAPackageOpenToDefaults) {
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  // None of these ends in a trailer: the first has eight 'x' in its place, the second is only
  // three bytes long and the third has no bytes.
  const TCase cases[] = {
      {"plain program", Program + std::string(64, 'x')},
      {"shorter than a trailer", "\xEE\xFF\xEE"},
      {"empty", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PutFile(In("f"), c.Bytes);
    TSingleFile file;
    EXPECT_FALSE(file.OpenFromExecutable(In("f")));
    ExpectDefaults(file);
    // The path is recorded even though the open failed.
    EXPECT_EQ(file.PackagePath, In("f"));
  }
}

TEST_F(Container, MissingFileAndFolderFailToOpen) {
  TSingleFile file;
  EXPECT_FALSE(file.OpenFromExecutable(In("missing")));
  EXPECT_EQ(file.PackagePath, In("missing"));
  EXPECT_FALSE(file.OpenPackageFile(In("missing"), false));
  // Makes sure the folder exists, so the two failures below come from its being a folder and not
  // from a missing path.
  ASSERT_TRUE(PathExists(Dir));
  EXPECT_FALSE(file.OpenFromExecutable(Dir));
  EXPECT_FALSE(file.OpenPackageFile(Dir, true));
  EXPECT_EQ(file.PackageStream, nullptr);
  ExpectDefaults(file);
}

TEST_F(Container, TrailerOffsetZeroReadsTheHeaderFromTheFirstByte) {
  // Zero is an ordinary offset, not a mark for "no package": the header then fills the file from
  // its start up to the trailer.
  PutFile(In("f"), AsString(MakeHeader(FormatVersionCurrent).Bytes) + Trailer(0));
  TSingleFile file;
  ASSERT_TRUE(file.OpenFromExecutable(In("f")));
  EXPECT_EQ(file.Title, "Title");
}

TEST_F(Container, TrailerPointingAtNoHeaderStillOpensWithDefaults) {
  for (int32_t offset : {3, 1 << 30}) {  // into the program; past the end
    SCOPED_TRACE(offset);
    PutFile(In("f"), Program + Trailer(offset));
    TSingleFile file;
    // The trailer alone decides the result here. Finding no header at the offset leaves the
    // defaults and still counts as open, whereas a header that breaks off midway makes the open
    // fail.
    EXPECT_TRUE(file.OpenFromExecutable(In("f")));
    EXPECT_TRUE(file.IsOpen);
    EXPECT_EQ(file.Title, "");
    EXPECT_EQ(file.MediaItems.Count(), 0);
  }
}

TEST_F(Container, TrailerReaderTellsWhereTheHeaderBegins) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::optional<int32_t> Offset;  // nullopt: no trailer
    bool InFront = false;
  };
  // The trailer starts at Program.size(), and that offset is the last one that still counts as in
  // front; one more points into the trailer. The short case drops a byte of the offset and keeps
  // the magic whole, so its length of seven alone has to rule it out.
  const TCase cases[] = {
      {"at the start", Program + Trailer(0), 0, true},
      {"right before the trailer", Program + Trailer(int32_t(Program.size())),
       int32_t(Program.size()), true},
      {"the trailer itself", Program + Trailer(int32_t(Program.size()) + 1),
       int32_t(Program.size()) + 1, false},
      {"negative", Program + Trailer(-8), -8, false},
      {"wrong magic", Program + Trailer(0).substr(0, 7) + "X", std::nullopt},
      {"shorter than a trailer", Trailer(0).substr(1), std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    PutFile(In("f"), c.Bytes);
    const std::optional<TTrailer> trailer = ReadTrailer(In("f"));
    ASSERT_EQ(trailer.has_value(), c.Offset.has_value());
    // The assertion above made both sides agree, so past this line the expected offset can be
    // dereferenced too.
    if (!trailer) continue;
    EXPECT_EQ(trailer->HeaderOffset, *c.Offset);
    EXPECT_EQ(trailer->HeaderInFront, c.InFront);
  }
  EXPECT_FALSE(ReadTrailer(In("missing")));
  EXPECT_FALSE(ReadTrailer(Dir));

  TMemoryStream written(std::vector<uint8_t>(Program.begin(), Program.end()));
  // Moves to the end so that the trailer is added behind the program bytes instead of over them.
  written.Seek(written.Size());
  WriteTrailer(written, 5);
  EXPECT_EQ(AsString(written.Bytes), Program + Trailer(5));
}

TEST_F(Container, DamagedHeaderMakesTheOpenFailAndReleasesTheFile) {
  const std::string header = AsString(MakeHeader(FormatVersionCurrent).Bytes);
  // Half the header still holds the magic and the title, so reading starts normally and runs out
  // of data later on.
  PutFile(In("f"), header.substr(0, header.size() / 2) + Trailer(0));
  TSingleFile file;
  EXPECT_FALSE(file.OpenFromExecutable(In("f")));
  EXPECT_FALSE(file.IsOpen);
  EXPECT_EQ(file.PackageStream, nullptr);
  EXPECT_EQ(file.Title, "Title");  // fields read before the damage keep their values
}

TEST_F(Container, SaveAfterOpenFromExecutableRaisesAndLeavesTheFileAlone) {
  const std::string path = MakeSaver();
  const std::string before = FileBytes(path);
  TSingleFile file;
  ASSERT_TRUE(file.OpenFromExecutable(path));
  // Changes a setting first, so that a Save which did write would show up in the byte comparison.
  file.SetImageInterval(99);
  EXPECT_THROW(file.Save(), EWriteError);
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(Container, SaveWritesAStandAlonePackageFile) {
  TSingleFile none;
  // With nothing open Save returns false; it raises only when the open package sits behind a
  // program image.
  EXPECT_FALSE(none.Save());

  // The 100 bytes behind the header have to be gone after Save, since the file is later compared
  // with a bare header.
  PutFile(In("pkg"), AsString(MakeHeader(0x10003, {{ikImage, "", "a.jpg", ".jpg", -2}}).Bytes) +
                         std::string(100, 'z'));
  {
    // Lives in its own block so that the object is destroyed before the file is read back.
    TSingleFile file;
    ASSERT_TRUE(file.OpenPackageFile(In("pkg"), true));
    file.SetImageInterval(99);
    EXPECT_TRUE(file.Save());
  }
  TSingleFile expected;
  // Repeats the same read and the same change in memory, so the saved file can be compared with
  // what the header writer alone produces.
  ASSERT_TRUE(ReadBytes(expected, MakeHeader(0x10003, {{ikImage, "", "a.jpg", ".jpg", -2}}).Bytes));
  expected.ImageInterval = 99;
  EXPECT_EQ(FileBytes(In("pkg")), AsString(WriteBytes(expected)));  // header only, no trailer

  TSingleFile reread;
  ASSERT_TRUE(reread.OpenPackageFile(In("pkg"), false));
  EXPECT_EQ(reread.ImageInterval, 99);
  EXPECT_EQ(reread.FormatVersion, FormatVersionCurrent);
  EXPECT_EQ(reread.MediaItems.Count(), 1);
}

TEST_F(Container, CloseRestoresDefaultsAndCanBeCalledTwice) {
  TSingleFile file;
  ASSERT_TRUE(file.OpenFromExecutable(MakeSaver()));
  EXPECT_TRUE(file.Close());
  ExpectDefaults(file);
  EXPECT_EQ(file.PackageStream, nullptr);
  EXPECT_EQ(file.PackagePath, "");
  EXPECT_EQ(file.TransitionStyleCount, 0);
  EXPECT_EQ(file.TransitionStyles[0], 1000);  // entries stay, the count hides them
  EXPECT_EQ(file.ExtraText, "extra text");    // survives Close
  // A path set by hand tells the two calls apart: the first Close cleared PackagePath, the second
  // finds no open stream and leaves it alone.
  file.PackagePath = "kept";
  EXPECT_TRUE(file.Close());  // nothing open: only the defaults
  EXPECT_EQ(file.PackagePath, "kept");
}

TEST_F(Container, OlderPackageAfterCloseKeepsExtraText) {
  TSingleFile file;
  ASSERT_TRUE(file.OpenFromExecutable(MakeSaver()));
  file.Close();
  // Version 0x10003 has no ExtraText field, so reading it cannot replace the text left from the
  // first package.
  PutFile(In("old"), AsString(MakeHeader(0x10003).Bytes));
  ASSERT_TRUE(file.OpenPackageFile(In("old"), false));
  EXPECT_EQ(file.ExtraText, "extra text");
}

TEST_F(Container, ExtractToFileCopiesReplacesAndReportsShortSources) {
  PutFile(In("src"), "0123456789");
  PutFile(In("out"), "previous content that is longer");
  std::string result = "untouched";
  // Five bytes from offset 2 are "23456". The old output is longer, so it must be cut and not just
  // overwritten at its start.
  TScreenSaverFile::ExtractToFile(In("src"), In("out"), 2, 5, result);
  EXPECT_EQ(result, In("out"));
  EXPECT_EQ(FileBytes(In("out")), "23456");

  // A size of zero is a success that leaves an empty file.
  TScreenSaverFile::ExtractToFile(In("src"), In("out"), 0, 0, result);
  EXPECT_EQ(result, In("out"));
  EXPECT_EQ(FileBytes(In("out")), "");

  // Ten bytes from offset 6 would need 16, but the source has 10. The failure is reported by
  // emptying the result name, not by an exception.
  TScreenSaverFile::ExtractToFile(In("src"), In("out"), 6, 10, result);
  EXPECT_EQ(result, "");
  EXPECT_LT(FileBytes(In("out")).size(), 10u);  // what was copied stays
}

TEST_F(Container, ExtractionRaisesOpenAndCreateErrors) {
  PutFile(In("src"), "0123456789");
  std::string result;
  std::vector<uint8_t> bytes;
  EXPECT_THROW(TScreenSaverFile::ExtractToFile(In("missing"), In("out"), 0, 1, result),
               EFOpenError);
  EXPECT_THROW(TScreenSaverFile::ExtractToStream(In("missing"), bytes, 0, 1), EFOpenError);
  // The source is fine here; the output's parent folder does not exist, so creating the file is
  // what fails.
  EXPECT_THROW(TScreenSaverFile::ExtractToFile(In("src"), In("no/such/out"), 0, 1, result),
               EFCreateError);
}

TEST_F(Container, ExtractToStreamCopiesExactlyOrFails) {
  PutFile(In("src"), "0123456789");
  // Starts with old content to show that the bytes are replaced, not appended to.
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_TRUE(TScreenSaverFile::ExtractToStream(In("src"), bytes, 7, 3));
  EXPECT_EQ(AsString(bytes), "789");
  EXPECT_TRUE(TScreenSaverFile::ExtractToStream(In("src"), bytes, 3, 0));
  EXPECT_TRUE(bytes.empty());
  // A damaged size must not be trusted with an allocation.
  EXPECT_FALSE(TScreenSaverFile::ExtractToStream(In("src"), bytes, 8, 0x7FFFFFFF));
  // A negative offset returns false as well; only a source that cannot be opened raises.
  EXPECT_FALSE(TScreenSaverFile::ExtractToStream(In("src"), bytes, -1, 2));
}

}  // namespace
