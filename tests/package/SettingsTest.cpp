// Settings: defaults, setters and their change events.

#include <gtest/gtest.h>

#include "PackageTestUtil.h"

namespace {

TEST(Settings, ResetGivesTheDefaults) {
  // Reset is not called here: these values come from construction alone.
  TSingleFile file;
  EXPECT_EQ(file.HeaderMagic, HeaderMagicValue);
  EXPECT_EQ(file.FormatVersion, FormatVersionCurrent);
  EXPECT_EQ(file.CaptionFont, TFont());
  EXPECT_EQ(file.CaptionFont.Size, 8);
  EXPECT_EQ(file.CaptionFont.Color, clWindowText);
  EXPECT_EQ(file.ImageInterval, 15);
  EXPECT_EQ(file.MusicInterval, 5);
  EXPECT_EQ(file.GradientStartColor, clWhite);
  EXPECT_EQ(file.BackgroundPictureMode, 1);
  EXPECT_EQ(file.TransitionExtra, 40);
  // The background's offset resets to 0, the other two references to -1.
  EXPECT_EQ(file.BackgroundPictureOffset, 0);
  EXPECT_EQ(file.BannerImageOffset, -1);
  EXPECT_EQ(file.ExtraFileOffset, -1);
}

// Reset is selective. The fields are given values that differ from the defaults first, so the
// checks below can tell a field that was reset from one that was left alone.
TEST(Settings, ResetLeavesReservedByte7ExtraTextAndStylesAndRaisesNothing) {
  TSingleFile file;
  int changes = 0;
  file.OnChange = [&](TScreenSaverFile&) { ++changes; };
  file.ReservedByte7 = 3;
  file.ReservedByte6 = 4;
  file.ReservedString2 = "x";
  file.ExtraText = "kept";
  file.TransitionStyleCount = 1;
  file.TransitionStyles[0] = 12;
  file.Title = "gone";
  file.MediaItems.Add();
  EXPECT_TRUE(file.Reset());
  EXPECT_EQ(file.ReservedByte7, 3);
  EXPECT_EQ(file.ReservedByte6, 0);
  EXPECT_EQ(file.ReservedString2, "");
  EXPECT_EQ(file.ExtraText, "kept");
  EXPECT_EQ(file.TransitionStyleCount, 0);
  // Reset sets the count to 0 but does not wipe the array, so the old 12 stays in its slot.
  // Readers have to go by the count.
  EXPECT_EQ(file.TransitionStyles[0], 12);
  EXPECT_EQ(file.Title, "");
  EXPECT_EQ(file.MediaItems.Count(), 0);
  // This covers the direct field writes, the added media item and Reset itself: none of them
  // raises the file's own event.
  EXPECT_EQ(changes, 0);
  int32_t styles[MaxTransitionStyles] = {};
  // Starts at -1 so that the 0 expected below proves the count was written.
  int32_t count = -1;
  file.GetTransitionStyles(styles, count);
  EXPECT_EQ(count, 0);
  // The stale 12 must not leak out through the getter.
  EXPECT_EQ(styles[0], 0);
}

// Pairs a setter with the field it writes, both as member pointers, so one loop can test many
// settings of the same type. The name is used just for the failure trace.
template <typename V>
struct TSetterCase {
  const char* Name;
  void (TScreenSaverFile::*Setter)(V);
  V TScreenSaverFile::*Field;
};

// Runs each setter three times: with the value already held, with a new value, and with that new
// value again. The expected event counts are 0, 1 and 1. The value in other must differ from the
// default of every listed field, or the second call would change nothing and the count would stay
// 0.
template <typename V>
void CheckSetters(const std::vector<TSetterCase<V>>& cases, V other) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new file for each case, so a value or a count from the previous setter cannot carry over.
    TSingleFile file;
    int changes = 0;
    file.OnChange = [&](TScreenSaverFile& sender) {
      EXPECT_EQ(&sender, &file);
      // Handlers may read the field during the event, so a setter has to store first and notify
      // second.
      EXPECT_EQ(file.*c.Field, other);  // the field has its value when the event comes
      ++changes;
    };
    (file.*c.Setter)(file.*c.Field);
    EXPECT_EQ(changes, 0);
    (file.*c.Setter)(other);
    EXPECT_EQ(changes, 1);
    (file.*c.Setter)(other);
    EXPECT_EQ(changes, 1);
  }
}

TEST(Settings, SettersRaiseOneChangeOnlyForANewValue) {
  using T = TScreenSaverFile;
  // The type argument is given explicitly because it cannot be deduced from the nested braces.
  CheckSetters<uint8_t>(
      {{"DisableMouse", &T::SetDisableMouse, &T::DisableMouse},
       {"DisableKeyPress", &T::SetDisableKeyPress, &T::DisableKeyPress},
       {"CaptionLocation", &T::SetCaptionLocation, &T::CaptionLocation},
       {"MediaPlayOrder", &T::SetMediaPlayOrder, &T::MediaPlayOrder},
       {"ImageEnlargeFit", &T::SetImageEnlargeFit, &T::ImageEnlargeFit},
       {"ImageTile", &T::SetImageTile, &T::ImageTile},
       {"ImageRandomPosition", &T::SetImageRandomPosition, &T::ImageRandomPosition},
       {"MovieDisplaySize", &T::SetMovieDisplaySize, &T::MovieDisplaySize},
       {"MovieRandomPosition", &T::SetMovieRandomPosition, &T::MovieRandomPosition},
       {"MovieMute", &T::SetMovieMute, &T::MovieMute},
       {"FlashDisplaySize", &T::SetFlashDisplaySize, &T::FlashDisplaySize},
       {"FlashRandomPosition", &T::SetFlashRandomPosition, &T::FlashRandomPosition},
       {"FlashAutoFlip", &T::SetFlashAutoFlip, &T::FlashAutoFlip},
       {"FlashAllowMouse", &T::SetFlashAllowMouse, &T::FlashAllowMouse},
       {"MusicPlayOrder", &T::SetMusicPlayOrder, &T::MusicPlayOrder},
       {"MusicRandomOne", &T::SetMusicRandomOne, &T::MusicRandomOne},
       {"MusicMute", &T::SetMusicMute, &T::MusicMute}},
      uint8_t(-1));  // a byte setter given -1 stores 255
  // 255 serves here too, as it differs from the defaults 15 and 5.
  CheckSetters<int32_t>({{"ImageInterval", &T::SetImageInterval, &T::ImageInterval},
                         {"MusicInterval", &T::SetMusicInterval, &T::MusicInterval}},
                        255);
}

TEST(Settings, SetCaptionFontAlwaysRaisesAChange) {
  TSingleFile file;
  int changes = 0;
  file.OnChange = [&](TScreenSaverFile&) { ++changes; };
  // Passing the font the file already has still counts as a change, unlike the setters above,
  // which compare first. Code that calls this from a change handler must not rely on an equal
  // value ending the chain.
  file.SetCaptionFont(file.CaptionFont);
  EXPECT_EQ(changes, 1);
  const TFont font{"Serif", clRed, 0, 20, fsBold | fsUnderline};
  file.SetCaptionFont(font);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(file.CaptionFont, font);
}

}  // namespace
