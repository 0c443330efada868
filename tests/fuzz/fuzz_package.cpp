// libFuzzer target for opening a whole package: the trailer of a saver (and
// a stand-alone package file) leads to the header, whose item lists name
// ranges of the same file to copy out. Any bytes must open or be refused
// without reading out of bounds; every copy that succeeds must hold exactly
// the bytes of its range, and one that cannot (a range outside the file) must
// fail rather than come back padded.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "UnitScreenSaverFile.h"

namespace {

std::string Input;  // the bytes of this run, as the package file holds them

void CheckExtraction(const std::string& package, int32_t offset, int32_t size) {
  const bool inside = offset >= 0 && size >= 0 && int64_t(offset) + size <= int64_t(Input.size());
  const std::string expected = inside ? Input.substr(size_t(offset), size_t(size)) : "";

  std::vector<uint8_t> stream;
  const bool copied = TScreenSaverFile::ExtractToStream(package, stream, offset, size);
  Check(copied == inside);
  if (copied) Check(std::string(stream.begin(), stream.end()) == expected);

  // The copy to a file takes an empty range anywhere; a range that runs past
  // the end leaves what was copied, a true beginning of the range.
  const std::string target = FuzzFolder() + "/extracted";
  std::string result;
  TScreenSaverFile::ExtractToFile(package, target, offset, size, result);
  Check(result.empty() != (inside || (offset >= 0 && size == 0)));
  const std::string copy = ReadFuzzFile(target);
  if (!result.empty())
    Check(copy == expected);
  else if (offset >= 0 && size > 0 && size_t(offset) <= Input.size())
    Check(copy.size() < size_t(size) && Input.compare(size_t(offset), copy.size(), copy) == 0);
}

void CheckOpened(TScreenSaverFile& file, const std::string& package) {
  // Item lists hold only complete records; every embedded one is copied out.
  for (const TItemList* list : {&file.MediaItems, &file.MusicItems}) {
    for (int32_t i = 0; i < list->Count(); ++i) {
      TItemRecord item;
      list->GetItem(i, item);
      if (item.Location >= 0) CheckExtraction(package, item.Location, item.Size);
    }
    TItemRecord untouched;
    untouched.Caption = "unchanged";
    list->GetItem(list->Count(), untouched);
    list->GetItem(-1, untouched);
    Check(untouched.Caption == "unchanged");
  }
  if (!file.BackgroundPicture.empty())
    CheckExtraction(package, file.BackgroundPictureOffset, file.BackgroundPictureSize);
  if (!file.BannerImage.empty())
    CheckExtraction(package, file.BannerImageOffset, file.BannerImageSize);
  if (!file.ExtraFile.empty()) CheckExtraction(package, file.ExtraFileOffset, file.ExtraFileSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input.assign(reinterpret_cast<const char*>(data), size);
  const std::string package = FuzzFolder() + "/saver";
  WriteFuzzFile(package, data, size);

  TSingleFile saver;
  if (saver.OpenFromExecutable(package)) CheckOpened(saver, package);
  saver.Close();
  Check(saver.MediaItems.Count() == 0 && saver.MusicItems.Count() == 0);

  TSingleFile standalone;
  if (standalone.OpenPackageFile(package, false)) CheckOpened(standalone, package);
  return 0;
}
