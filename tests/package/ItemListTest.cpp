// The media and music item lists.

#include <gtest/gtest.h>

#include "ItemList.h"

namespace {

// GetItem fills the caller's record through a reference, so a caller with a bad index must get its
// own record back unchanged. The sentinel sets every field to something other than blank, which
// makes a stray clear or a partial write show up in the comparison.
TEST(ItemList, GetItemOutsideTheListLeavesTheRecordAlone) {
  TItemList list;
  const TItemRecord sentinel{"keep", "k.jpg", ".jpg", 7, 1, 2, 3, 4, 5};
  TItemRecord item = sentinel;
  for (int32_t index : {-1, 0, 1}) {
    list.GetItem(index, item);
    EXPECT_EQ(item, sentinel) << "empty list, index " << index;
  }
  list.Add().Caption = "only";
  // With one record stored, 0 is the valid index and 1 is the first one past the end.
  for (int32_t index : {-1, 1, INT32_MAX, INT32_MIN}) {
    list.GetItem(index, item);
    EXPECT_EQ(item, sentinel) << "index " << index;
  }
  list.GetItem(0, item);
  EXPECT_EQ(item.Caption, "only");
}

TEST(ItemList, KindQueries) {
  struct TCase {
    std::vector<uint8_t> Kinds;
    bool Image, Flash, Video, RealMedia;
  };
  const TCase cases[] = {
      {{}, false, false, false, false},
      {{ikRealMedia, ikRealMedia}, false, false, true, true},
      {{ikWindowsMedia}, false, false, true, false},
      {{0, 5, 255}, false, false, false, false},
      {{5, ikFlash, 0, ikImage}, true, true, false, false},
  };
  for (const TCase& c : cases) {
    TItemList list;
    for (uint8_t kind : c.Kinds) list.Add().Kind = kind;
    EXPECT_EQ(list.Count(), int32_t(c.Kinds.size()));
    EXPECT_EQ(list.HasImage(), c.Image);
    EXPECT_EQ(list.HasFlash(), c.Flash);
    EXPECT_EQ(list.HasVideo(), c.Video);
    EXPECT_EQ(list.HasRealMedia(), c.RealMedia);
  }
}

TEST(ItemList, AddRaisesOneChangeWithTheEmptyRecordCountedAndClearRaisesNone) {
  TItemList list;
  std::vector<std::pair<int32_t, TItemRecord>> seen;
  list.OnChange = [&](TItemList& sender) {
    // Filled with values a blank record lacks, so equality with TItemRecord{} below shows that
    // GetItem really wrote it.
    TItemRecord last{"x", "x", "x", 9, 9, 9, 9, 9, 9};
    sender.GetItem(sender.Count() - 1, last);
    seen.emplace_back(sender.Count(), last);
  };
  // Add raises the event before it returns, and the assignment goes through the returned reference
  // afterwards. The handler therefore sees a count of 1 and a blank last record, not "a".
  list.Add() = TItemRecord{"a", "a.jpg", ".jpg", ikImage, -1, 0, 0, 0, 0};
  list.Add();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(1, TItemRecord{}));
  EXPECT_EQ(seen[1], std::make_pair(2, TItemRecord{}));
  list.Clear();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(list.Count(), 0);
}

TEST(ItemList, CopiedRecordOutlivesTheList) {
  TItemRecord copy;
  {
    TItemList list;
    list.Add() = TItemRecord{"caption", "file.swf", ".swf", ikFlash, 10, 20, 30, 40, 50};
    list.GetItem(0, copy);
    copy.Width = 1;
    TItemRecord again;
    list.GetItem(0, again);
    EXPECT_EQ(again.Width, 30);  // a copy, not a view
    list.Clear();
  }
  // The list is cleared and destroyed by now, so the copy has to own its text.
  EXPECT_EQ(copy.Caption, "caption");
  EXPECT_EQ(copy.MediaFile, "file.swf");
}

}  // namespace
