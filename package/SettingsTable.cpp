/*
 * Describes the fields of a package header as a compile-time table, one row for each field with
 * its type, member pointer, range and help text. Small builder functions fill in what rows of one
 * type have in common, and Since marks the fields of later versions. Static assertions then check
 * the rows against the members they point to, so that a mismatched row stops the build.
 * FindSetting gives access to a row by its name.
 */
#include "SettingsTable.h"

#include <algorithm>
#include <climits>

namespace {

using T = TScreenSaverFile;

// The position of a name is the number stored in the field: 0 is "None" and 6 is "Bottom Right".
// Reordering the names would give existing packages another meaning.
constexpr const char* CaptionPlaces[] = {"None",        "Top Left",      "Top Middle",  "Top Right",
                                         "Bottom Left", "Bottom Middle", "Bottom Right"};
// Shared by MediaPlayOrder and MusicPlayOrder, so a name added here widens the range of both.
constexpr const char* PlayOrders[] = {"Repeat", "Random"};
// Shared by MovieDisplaySize and FlashDisplaySize; both start at 0, "Original".
constexpr const char* DisplaySizes[] = {"Original",   "Double Original", "Half Original",
                                        "1/4 Screen", "1/2 Screen",      "3/4 Screen",
                                        "Full Screen"};
constexpr const char* BackgroundStyles[] = {"Plain Colour", "Gradient", "Picture"};
constexpr const char* GradientDirections[] = {"Left To Right", "Right To Left", "Top Down",
                                              "Bottom Up"};
// BackgroundPictureMode starts at 1, so "Fit" is the default and not the first name.
constexpr const char* PictureModes[] = {"Stretch", "Fit", "Tile"};
constexpr const char* TransitionOrders[] = {"In Turn", "Random"};

constexpr const char* Reserved = "reserved: carried and written back, not used by the show";

// The rows, as ffmpeg describes a filter's options.
constexpr TSettingEntry Text(const char* name, std::string T::*field, const char* help) {
  // Members of the entry not named here keep the initial values that TSettingEntry gives them; the
  // same holds for the other builders.
  return {.Name = name, .Type = stString, .Field = field, .Help = help};
}
// The flag lives in a whole uint8_t, which could hold up to 255, so the row states 1 as its
// largest value.
constexpr TSettingEntry Bool(const char* name, uint8_t T::*field, const char* help) {
  return {.Name = name, .Type = stBool, .Field = field, .Max = 1, .Help = help};
}
// The length of the name array sets Max, so the range cannot drift away from the names: PlayOrders
// has 2 entries and gives Max 1, CaptionPlaces has 7 and gives Max 6.
template <size_t N>
constexpr TSettingEntry Byte(const char* name, uint8_t T::*field, int64_t value, const char* help,
                             const char* const (&values)[N]) {
  return {.Name = name,
          .Type = stByte,
          .Field = field,
          .Default = value,
          .Max = int64_t(N) - 1,
          .Values = values,
          .Help = help};
}
// Chosen when a row passes no name array: the field is then a bare number, with the largest value
// a byte can hold as its Max.
constexpr TSettingEntry Byte(const char* name, uint8_t T::*field, int64_t value, const char* help) {
  return {.Name = name, .Type = stByte, .Field = field, .Default = value, .Max = 255, .Help = help};
}
// The bounds may be narrower than the 32-bit field: ImageInterval accepts 1 to 255 and starts at
// 15. Rows without a limit of their own pass INT32_MIN and INT32_MAX.
constexpr TSettingEntry Int(const char* name, int32_t T::*field, int64_t value, int64_t min,
                            int64_t max, const char* help) {
  return {.Name = name,
          .Type = stInt,
          .Field = field,
          .Default = value,
          .Min = min,
          .Max = max,
          .Help = help};
}
// Max covers the 24 bits of a plain colour, three channels of 8 bits each.
constexpr TSettingEntry Color(const char* name, TColor T::*field, TColor value, const char* help) {
  return {.Name = name,
          .Type = stColor,
          .Field = field,
          .Default = value,
          .Max = 0xFFFFFF,
          .Help = help};
}
// Default, Min and Max are all the same number, which leaves exactly one value in range.
// HeaderMagic, for instance, can only be HeaderMagicValue.
constexpr TSettingEntry Stamped(const char* name, TSettingType type, int32_t T::*field,
                                int32_t value, const char* help) {
  return {.Name = name,
          .Type = type,
          .Field = field,
          .Default = value,
          .Min = value,
          .Max = value,
          .Help = help};
}
// Min is -1 and not 0 because -1 says that the file is a path on disk; 0 and above are positions
// in the saver. The default differs by row: 0 for BackgroundPictureOffset, -1 for the banner and
// ExtraFile.
constexpr TSettingEntry Offset(const char* name, int32_t T::*field, int64_t value,
                               const char* help) {
  return Int(name, field, value, -1, INT32_MAX, help);
}
// A length starts at 0 and is never negative, unlike an offset, where -1 has a meaning.
constexpr TSettingEntry Size(const char* name, int32_t T::*field, const char* help) {
  return Int(name, field, 0, 0, INT32_MAX, help);
}
// Fields that later versions brought: Reset leaves them as the previous
// package had them, and a header of an earlier version does not change them.
constexpr TSettingEntry Since(int32_t version, TSettingEntry entry) {
  // The entry arrives by value, so the result of another builder can be wrapped right in the
  // table: ReservedByte7 is an ordinary Byte row that also gets FormatVersion10001 as its Since.
  entry.Since = version;
  entry.KeptByReset = true;
  return entry;
}

constexpr TSystemColor SystemColorTable[] = {
    {"clBackground", clBackground, "the desktop's colour"},
    {"clWindowText", clWindowText, "the colour of text in windows"},
};

}  // namespace

// Rows written out in braces, such as CaptionFont, are of types that have no builder. Their
// members must be named in the order TSettingEntry declares them, or the row does not compile.
// Each row needs a name of its own, since FindSetting stops at the first match. The magic and the
// version must stay in the first two places.
constexpr TSettingEntry SettingsTable[] = {
    Stamped("HeaderMagic", stMagic, &T::HeaderMagic, HeaderMagicValue,
            "format marker; the writer writes it itself"),
    Stamped("FormatVersion", stVersion, &T::FormatVersion, FormatVersionCurrent,
            "format version; the writer writes it itself"),
    Text("Title", &T::Title,
         "name of the screen saver: the caption of its messages and of its options dialog"),
    Text("AuthorName", &T::AuthorName, "author, shown on the About page"),
    Text("CopyrightNotice", &T::CopyrightNotice, "notice line, shown on the About page"),
    Text("WebSite", &T::WebSite, "web address, a link on the About page"),
    Text("EMail", &T::EMail, "mail address, a link on the About page"),
    Bool("DisableMouse", &T::DisableMouse, "mouse movement and clicks do not end the show"),
    Bool("DisableKeyPress", &T::DisableKeyPress,
         "key presses other than Escape do not end the show"),
    Byte("CaptionLocation", &T::CaptionLocation, 0, "where the caption line shows", CaptionPlaces),
    {.Name = "CaptionFont",
     .Type = stFont,
     .Field = &T::CaptionFont,
     .Help = "font of the caption line: Size in points, Style 1 bold + 2 italic + 4 underline "
             "+ 8 strikeout (or a list of these names)"},
    Byte("MediaPlayOrder", &T::MediaPlayOrder, 0,
         "order of the media items (Repeat: list order, again from the first after the last)",
         PlayOrders),
    Int("ImageInterval", &T::ImageInterval, 15, 1, 255, "seconds a picture stays on screen"),
    Bool("ImageEnlargeFit", &T::ImageEnlargeFit,
         "pictures are scaled to fit the screen, keeping their proportions"),
    Bool("ImageTile", &T::ImageTile, "pictures are tiled over the screen"),
    Bool("ImageRandomPosition", &T::ImageRandomPosition,
         "pictures are placed at a random position"),
    Byte("MovieDisplaySize", &T::MovieDisplaySize, 0, "size of videos", DisplaySizes),
    Bool("MovieRandomPosition", &T::MovieRandomPosition, "videos are placed at a random position"),
    Bool("MovieMute", &T::MovieMute, "videos play without sound"),
    Byte("FlashDisplaySize", &T::FlashDisplaySize, 0, "size of Flash movies", DisplaySizes),
    Bool("FlashRandomPosition", &T::FlashRandomPosition,
         "Flash movies are placed at a random position"),
    Bool("FlashAutoFlip", &T::FlashAutoFlip,
         "the show moves on to the next item when a Flash movie starts over"),
    Bool("FlashAllowMouse", &T::FlashAllowMouse,
         "the mouse may be used on a Flash movie without ending the show"),
    Byte("MusicPlayOrder", &T::MusicPlayOrder, 0, "order of the music pieces", PlayOrders),
    Int("MusicInterval", &T::MusicInterval, 5, 1, 255, "seconds between two music pieces"),
    Bool("MusicRandomOne", &T::MusicRandomOne,
         "one music piece chosen at random; MusicPlayOrder then does not apply"),
    Bool("MusicMute", &T::MusicMute, "no background music is played"),
    Byte("BackgroundStyle", &T::BackgroundStyle, 0, "what the background shows", BackgroundStyles),
    Color("BackgroundColor", &T::BackgroundColor, clBlack, "colour of the plain background"),
    Byte("BackgroundExtra", &T::BackgroundExtra, 0, Reserved),
    Color("GradientStartColor", &T::GradientStartColor, clWhite, "first colour of the gradient"),
    Color("GradientEndColor", &T::GradientEndColor, clBlack, "last colour of the gradient"),
    Byte("GradientDirection", &T::GradientDirection, 0, "where the gradient starts and runs",
         GradientDirections),
    Text("BackgroundPicture", &T::BackgroundPicture,
         "the background picture: a path on the player's disk, or embedded; empty: none"),
    Offset("BackgroundPictureOffset", &T::BackgroundPictureOffset, 0,
           "where the embedded background picture lies in the saver; -1: a path on disk"),
    Size("BackgroundPictureSize", &T::BackgroundPictureSize,
         "length in bytes of the embedded background picture"),
    Byte("BackgroundPictureMode", &T::BackgroundPictureMode, 1,
         "how the background picture is placed", PictureModes),
    Int("TransitionExtra", &T::TransitionExtra, 40, INT32_MIN, INT32_MAX, Reserved),
    Byte("TransitionOrder", &T::TransitionOrder, 0,
         "how each picture's transition effect is taken from TransitionStyles", TransitionOrders),
    {.Name = "TransitionStyleCount",
     .Type = stStyleCount,
     .Field = &T::TransitionStyleCount,
     .Max = MaxTransitionStyles,
     .Help = "number of entries of TransitionStyles; set by TransitionStyles"},
    {.Name = "TransitionStyles",
     .Type = stStyles,
     .Field = &T::TransitionStyles,
     .KeptByReset = true,
     .Max = 127,
     .Help = "transition effects the show takes from, at most 256 numbers from 1 to 127 "
             "(0 shows the picture at once); none: every picture appears at once"},
    Text("NoteText", &T::NoteText, "text of the note box on the About page"),
    Text("BannerImage", &T::BannerImage,
         "the banner picture of the options dialog: a path on the player's disk, or embedded"),
    Text("ReservedString1", &T::ReservedString1, Reserved),
    Text("ReservedString2", &T::ReservedString2, Reserved),
    Text("ReservedString3", &T::ReservedString3, Reserved),
    Text("ReservedString4", &T::ReservedString4, Reserved),
    Byte("ReservedByte1", &T::ReservedByte1, 0, Reserved),
    Bool("ShowOptionPage", &T::ShowOptionPage, "the options dialog shows its Option page"),
    Bool("ShowBanner", &T::ShowBanner, "the options dialog shows its banner"),
    Byte("ReservedByte2", &T::ReservedByte2, 0, Reserved),
    Byte("ReservedByte3", &T::ReservedByte3, 0, Reserved),
    Byte("ReservedByte4", &T::ReservedByte4, 0, Reserved),
    Byte("ReservedByte5", &T::ReservedByte5, 0, Reserved),
    Byte("ReservedByte6", &T::ReservedByte6, 0, Reserved),
    Int("ReservedInt", &T::ReservedInt, 0, INT32_MIN, INT32_MAX, Reserved),
    // The size comes before the offset here, unlike the background picture's.
    Size("BannerImageSize", &T::BannerImageSize, "length in bytes of the embedded banner"),
    Offset("BannerImageOffset", &T::BannerImageOffset, -1,
           "where the embedded banner lies in the saver; -1: a path on disk"),
    Text("ExtraFile", &T::ExtraFile, "a further file reference, not used by the show"),
    Byte("ExtraFileFlag", &T::ExtraFileFlag, 0, Reserved),
    Size("ExtraFileSize", &T::ExtraFileSize, "length in bytes of the embedded ExtraFile"),
    Offset("ExtraFileOffset", &T::ExtraFileOffset, -1,
           "where the embedded ExtraFile lies in the saver; -1: a path on disk"),
    Since(FormatVersion10001, Byte("ReservedByte7", &T::ReservedByte7, 0, Reserved)),
    Since(FormatVersionCurrent, Text("ExtraText", &T::ExtraText,
                                     "a text carried and written back, not used by the show")),
};

namespace {

// The codec takes each field by the type its entry names.
constexpr bool FieldFitsType(const TSettingEntry& s) {
  // There is no default case: a TSettingType without a case here falls out of the switch to the
  // final return, and a row using it then fails the assertion below.
  switch (s.Type) {
    case stBool:
    case stByte:
      // A row with names needs exactly one for each value from 0 to Max: two names go with Max 1,
      // while two names with Max 2 would not compile. A row without names passes on its member
      // type alone.
      return std::holds_alternative<uint8_t T::*>(s.Field) &&
             (s.Values.empty() || int64_t(s.Values.size()) == s.Max + 1);
    // These four types mean different things but share one storage type, so a mix-up among them is
    // not noticed here.
    case stMagic:
    case stVersion:
    case stInt:
    case stStyleCount:
      return std::holds_alternative<int32_t T::*>(s.Field);
    case stColor:
      return std::holds_alternative<TColor T::*>(s.Field);
    case stString:
      return std::holds_alternative<std::string T::*>(s.Field);
    case stFont:
      return std::holds_alternative<TFont T::*>(s.Field);
    case stStyles:
      return std::holds_alternative<TStyleArray T::*>(s.Field);
  }
  return false;
}

}  // namespace

// Checks every row during compilation. Without it, a row pairing stInt with a uint8_t member, for
// example, would still compile, as Field can hold either kind of pointer, and the mismatch would
// surface only when the field is used.
static_assert(std::all_of(std::begin(SettingsTable), std::end(SettingsTable), FieldFitsType));
static_assert(SettingsTable[0].Type == stMagic && SettingsTable[1].Type == stVersion,
              "a header begins with its magic and its version");

// This constant and SystemColors are set at compile time, so they are ready even for code that
// runs while other static objects are still being constructed.
const size_t SettingsTableSize = std::size(SettingsTable);
const std::span<const TSystemColor> SystemColors = SystemColorTable;

// Compares names exactly, case included, and returns nullptr for an unknown one, so callers must
// test the result. A found pointer leads into the static table: it stays valid for the whole run
// and must not be deleted.
const TSettingEntry* FindSetting(std::string_view name) {
  const auto* end = SettingsTable + SettingsTableSize;
  const auto* it =
      std::find_if(SettingsTable, end, [&](const TSettingEntry& s) { return name == s.Name; });
  return it == end ? nullptr : it;
}
