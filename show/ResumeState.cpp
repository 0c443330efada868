#include "ResumeState.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <system_error>

#include "ItemList.h"

namespace {

namespace fs = std::filesystem;

// FNV-1a: stable across builds and machines, which std::hash is not.
class THash {
 public:
  void Add(const std::string& text) {
    Add(int64_t(text.size()));
    for (const unsigned char c : text) Byte(c);
  }
  void Add(int64_t value) {
    for (int i = 0; i < 8; ++i) Byte(uint8_t(uint64_t(value) >> (8 * i)));
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Value));
    return text;
  }

 private:
  void Byte(uint8_t byte) { Value = (Value ^ byte) * 0x100000001b3ULL; }
  uint64_t Value = 0xcbf29ce484222325ULL;
};

void AddList(THash& hash, const TItemList& list) {
  hash.Add(int64_t(list.Count()));
  for (int32_t i = 0; i < list.Count(); ++i) {
    TItemRecord item;
    list.GetItem(i, item);
    hash.Add(item.Caption);
    hash.Add(item.MediaFile);
    hash.Add(item.MediaExt);
    for (const int64_t value : {int64_t(item.Kind), int64_t(item.Location), int64_t(item.Size),
                                int64_t(item.Width), int64_t(item.Height), int64_t(item.Extra)})
      hash.Add(value);
  }
}

// The music's position came later, as a line of its own after the others:
// a reader that knows nothing of it reads the rest as before, and a file
// without it goes on at the start of the piece.
constexpr const char* FormatLine = "saver resume 1";

}  // namespace

std::string ResumeStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return (fs::path(state) / "saver").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home ? home : "") / ".local/state/saver").string();
}

std::string ItemListsKey(const TItemList& media, const TItemList& music) {
  THash hash;
  AddList(hash, media);
  AddList(hash, music);
  return hash.Hex();
}

TResumeState::TResumeState(const std::string& folder, const std::string& saverPath,
                           std::string itemsKey, const std::string& place)
    : ItemsKey(std::move(itemsKey)) {
  // One file a saver, named by where the saver is: two savers of the same
  // name in different folders keep apart.
  std::error_code error;
  const fs::path absolute = fs::weakly_canonical(saverPath, error);
  THash hash;
  hash.Add(error ? saverPath : absolute.string());
  hash.Add(place);
  FilePath = (fs::path(folder) / (hash.Hex() + ".state")).string();
}

std::optional<TResumePoint> TResumeState::Load() const {
  std::ifstream in(FilePath);
  in.imbue(std::locale::classic());
  std::string format, key;
  TResumePoint point;
  if (!std::getline(in, format) || format != FormatLine) return std::nullopt;
  std::string itemsWord, itemWord, transitionWord, musicWord, positionWord;
  if (!(in >> itemsWord >> key >> itemWord >> point.Item >> transitionWord >>
        point.TransitionCounter >> musicWord >> point.MusicPiece))
    return std::nullopt;
  if (itemsWord != "items" || itemWord != "item" || transitionWord != "transition" ||
      musicWord != "music" || key != ItemsKey || point.Item < 0 || point.TransitionCounter < 0 ||
      point.MusicPiece < 0)
    return std::nullopt;
  if (!(in >> positionWord)) return point;
  if (positionWord != "position" || !(in >> point.MusicPosition) ||
      !std::isfinite(point.MusicPosition) || point.MusicPosition < 0)
    return std::nullopt;
  return point;
}

void TResumeState::Save(const TResumePoint& point) const {
  std::error_code error;
  fs::create_directories(fs::path(FilePath).parent_path(), error);
  if (error) return;
  // Past the end of any piece, and the line stays short.
  const double position =
      std::isfinite(point.MusicPosition) ? std::clamp(point.MusicPosition, 0.0, 1e9) : 0;
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << FormatLine << "\nitems " << ItemsKey << "\nitem " << point.Item << "\ntransition "
       << point.TransitionCounter << "\nmusic " << point.MusicPiece << "\nposition " << std::fixed
       << std::setprecision(3) << position << "\n";
  // Each process its own temporary name: a host's processes on several
  // monitors save the same saver's state side by side.
  const std::string temporary = FilePath + "." + std::to_string(getpid()) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return;
    }
  }
  fs::rename(temporary, FilePath, error);
  if (error) fs::remove(temporary, error);
}
