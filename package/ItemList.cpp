/*
 * Keeps the items of a show in a deque and scans them anew for each question about their kinds, so
 * the answers follow a Kind filled in after Add.
 */
#include "ItemList.h"

#include <algorithm>

TItemRecord& TItemList::Add() {
  TItemRecord& record = Records.emplace_back();
  // Handlers run before the caller fills the record: it is already counted, but its Kind is 0,
  // which none of the Has methods matches.
  Changed();
  return record;
}

void TItemList::Clear() { Records.clear(); }

void TItemList::GetItem(int32_t index, TItemRecord& item) const {
  if (index >= 0 && index < Count()) item = Records[size_t(index)];
}

void TItemList::Changed() {
  if (OnChange) OnChange(*this);
}

bool TItemList::HasImage() const {
  return std::any_of(Records.begin(), Records.end(),
                     [](const TItemRecord& r) { return r.Kind == ikImage; });
}

bool TItemList::HasFlash() const {
  return std::any_of(Records.begin(), Records.end(),
                     [](const TItemRecord& r) { return r.Kind == ikFlash; });
}

bool TItemList::HasVideo() const {
  return std::any_of(Records.begin(), Records.end(), [](const TItemRecord& r) {
    return r.Kind == ikWindowsMedia || r.Kind == ikRealMedia;
  });
}

bool TItemList::HasRealMedia() const {
  return std::any_of(Records.begin(), Records.end(),
                     [](const TItemRecord& r) { return r.Kind == ikRealMedia; });
}
