#pragma once
// The two sequences a show plays: media items (pictures, Flash, videos) and
// music pieces. Records are copied by value; the list owns its records.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

enum TItemKind : uint8_t {
  ikImage = 1,
  ikFlash = 2,
  ikWindowsMedia = 3,
  ikRealMedia = 4,
};

// Location codes; 0 or more is the offset of an embedded file.
constexpr int32_t locPath = -1;
constexpr int32_t locExeFolder = -2;
constexpr int32_t locUrl = -5;

struct TItemRecord {
  std::string Caption;
  std::string MediaFile;
  std::string MediaExt;
  uint8_t Kind = 0;
  int32_t Location = 0;
  int32_t Size = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Extra = 0;
  friend bool operator==(const TItemRecord&, const TItemRecord&) = default;
};

class TItemList {
 public:
  TItemList() = default;
  ~TItemList() { Clear(); }
  TItemList(const TItemList&) = delete;
  TItemList& operator=(const TItemList&) = delete;

  // Appends an empty record, raises OnChange, and returns the record so the
  // caller fills it in place (it stays valid while the list is not cleared).
  TItemRecord& Add();
  void Clear();  // raises no OnChange
  int32_t Count() const { return static_cast<int32_t>(Records.size()); }
  // Copies record index into item; outside the list, item is left untouched.
  void GetItem(int32_t index, TItemRecord& item) const;
  void Changed();

  bool HasImage() const;
  bool HasFlash() const;
  bool HasVideo() const;  // ikWindowsMedia or ikRealMedia
  bool HasRealMedia() const;

  std::function<void(TItemList& sender)> OnChange;

 private:
  std::deque<TItemRecord> Records;
};
