// The settings as a person meets them: listed as numbers or readably, given
// on the command line by name and checked against their range, and
// explained by saverpack help settings. All of it from the package's table.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "SaverMaker.h"
#include "UnitGlobe.h"

namespace {

using json = nlohmann::ordered_json;

// The index of a name is its bit in the font's Style: FontJson and CheckedSetting both shift 1 by
// it, so bold with underline is 1 | 4 = 5. Another order here would change what stored styles read
// as.
constexpr const char* StyleNames[] = {"bold", "italic", "underline", "strikeout"};

// The table of system colours is searched first, by exact code; whatever it does not hold comes
// out as hex, so RGB(255, 128, 0) gives "#FF8000".
std::string ColorText(TColor color) {
  for (const TSystemColor& system : SystemColors)
    if (system.Code == color) return system.Name;
  // Seven characters and the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(color), GetGValue(color),
                GetBValue(color));
  return text;
}

json ReadableColor(TColor color) {
  // A system colour this system has no name for stays the stored number.
  if (IsSystemColor(color) && ColorText(color).front() == '#') return color;
  return ColorText(color);
}

// The plain form keeps Color and Style as the stored numbers. The readable one names them, and
// CheckedSetting can turn those names back into numbers.
json FontJson(const TFont& font, bool readable) {
  if (!readable)
    return json{{"Name", font.Name},
                {"Color", font.Color},
                {"Charset", font.Charset},
                {"Size", font.Size},
                {"Style", font.Style}};
  json style = json::array();
  // Only the four lowest bits have names; a higher bit set in Style does not show in the readable
  // form.
  for (int bit = 0; bit < 4; ++bit)
    if (font.Style & (1 << bit)) style.push_back(StyleNames[bit]);
  return json{{"Name", font.Name},
              {"Color", ReadableColor(font.Color)},
              {"Charset", font.Charset},
              {"Size", font.Size},
              {"Style", style}};
}

// The value is dumped as JSON, so a text appears in the message with its quotes and a font as the
// whole object.
[[noreturn]] void OutOfRange(const TSettingEntry& setting, const json& value,
                             const std::string& range) {
  throw ESaverPackError("settings." + std::string(setting.Name) + ": " + value.dump() +
                        " is not allowed; " + range);
}

std::string NumberRange(const TSettingEntry& setting) {
  if (setting.Type == stBool) return "true or false (1 or 0)";
  if (setting.Min == setting.Max) return "always " + std::to_string(setting.Min);
  return std::to_string(setting.Min) + " to " + std::to_string(setting.Max);
}

// Numbers each name by its place in Values, which is also the number stored for it: "0 first, 1
// second".
std::string ValuesText(const TSettingEntry& setting) {
  std::string text;
  for (size_t i = 0; i < setting.Values.size(); ++i)
    text += (i ? ", " : "") + std::to_string(i) + " " + setting.Values[i];
  return text;
}

std::string ColorRange() {
  std::string text = "a colour is \"#RRGGBB\", a number from 0 to 16777215";
  for (const TSystemColor& system : SystemColors) text += std::string(" or ") + system.Name;
  return text;
}

// A whole number within the setting's range; anything but a whole number is
// left to the manifest reader, which names what it expected.
void CheckNumber(const TSettingEntry& setting, const json& value) {
  if (!value.is_number_integer()) return;
  // A JSON number beyond the signed 64-bit range would wrap when read as int64_t:
  // 18446744073709551615 turns into -1 and would pass wherever Min is negative. Hence the unsigned
  // comparison first.
  const bool above = value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(setting.Max);
  if (above || value.get<int64_t>() < setting.Min || value.get<int64_t>() > setting.Max)
    OutOfRange(setting, value,
               setting.Values.empty() ? "it takes " + NumberRange(setting)
                                      : "it takes " + ValuesText(setting));
}

// Serves colour settings and the Color of a font alike. A system colour's name is compared without
// regard to case and becomes its code.
json CheckedColor(const TSettingEntry& setting, const json& value) {
  if (value.is_string()) {
    for (const TSystemColor& system : SystemColors)
      if (Lower(value.get<std::string>()) == Lower(system.Name)) return system.Code;
    return value;  // "#RRGGBB", or the reader's error
  }
  if (!value.is_number_integer()) return value;
  // The codes of system colours are let through before the range test, as they need not lie within
  // 0 to 0xFFFFFF.
  const bool system = std::any_of(SystemColors.begin(), SystemColors.end(),
                                  [&](const TSystemColor& c) { return value == json(c.Code); });
  if (!system && (value.get<int64_t>() < 0 || value.get<int64_t>() > 0xFFFFFF))
    OutOfRange(setting, value, ColorRange());
  return value;
}

// The text in lines of at most 80 characters, each after indent.
std::string Wrapped(const std::string& text, const std::string& indent) {
  std::string out, line = indent;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 is the space before the word: after 69 characters a word of 10 still fits (80), after
    // 70 it starts a new line. The first condition keeps a word too long for any line from leaving
    // an empty line before it; such a word stays whole.
    if (line.size() > indent.size() && line.size() + 1 + word.size() > 80) {
      out += line + "\n";
      line = indent;
    }
    line += (line.size() > indent.size() ? " " : "") + word;
    start = end + 1;
  }
  // The last line is still pending when the loop ends. An empty text gives the indent alone.
  return out + line + "\n";
}

}  // namespace

// Field is a variant of member pointers; the visit picks the one this setting has, and the
// member's C++ type then decides the JSON form.
nlohmann::ordered_json SettingJson(const TScreenSaverFile& file, const TSettingEntry& setting,
                                   bool readable) {
  return std::visit(
      [&](auto member) -> json {
        using TValue = std::remove_cvref_t<decltype(file.*member)>;
        const TValue& value = file.*member;
        if constexpr (std::is_same_v<TValue, TFont>) {
          return FontJson(value, readable);
        } else if constexpr (std::is_same_v<TValue, TStyleArray>) {
          int32_t styles[MaxTransitionStyles];
          int32_t count = 0;
          file.GetTransitionStyles(styles, count);
          // The count bounds the copy below, so it is held to the size of the array whatever the
          // file says.
          count = std::clamp<int32_t>(count, 0, MaxTransitionStyles);
          return json(std::vector<int32_t>(styles, styles + count));
        } else if constexpr (std::is_same_v<TValue, uint8_t>) {
          // Yes/no settings and named values share the type uint8_t; only the entry's Type tells
          // them apart. Any byte but 0 reads as true.
          if (readable && setting.Type == stBool) return value != 0;
          // A stored number past the last name stays a number, so a file with an unexpected value
          // can still be listed.
          if (readable && value < setting.Values.size()) return setting.Values[value];
          return value;
        } else if constexpr (std::is_same_v<TValue, TColor>) {
          return readable ? ReadableColor(value) : json(value);
        } else {
          return value;
        }
      },
      setting.Field);
}

nlohmann::json CheckedSetting(const TSettingEntry& setting, nlohmann::json value) {
  switch (setting.Type) {
    case stByte:
      // A name becomes its index in Values, in any case of letters: the second name gives 1.
      if (value.is_string())
        for (size_t i = 0; i < setting.Values.size(); ++i)
          if (Lower(value.get<std::string>()) == Lower(setting.Values[i])) return i;
      // Reached only when no name matched. Where the setting has no names, the text passes
      // CheckNumber untouched and is left to the manifest reader.
      if (value.is_string() && !setting.Values.empty())
        OutOfRange(setting, value, "it takes " + ValuesText(setting));
      CheckNumber(setting, value);
      break;
    case stBool:
      // JSON true and false are no integers and pass as they are; only numbers are held to the
      // range.
      CheckNumber(setting, value);
      break;
    case stMagic:
    case stVersion:
    case stInt:
    case stStyleCount:
      CheckNumber(setting, value);
      break;
    case stColor:
      return CheckedColor(setting, value);
    case stFont:
      // Only the keys present are looked at, so a font object with some of its keys passes.
      if (value.is_object() && value.contains("Color"))
        value["Color"] = CheckedColor(setting, value["Color"]);
      // A list of names becomes the bits: ["bold", "strikeout"] gives 1 | 8 = 9, an empty list 0,
      // and a name given twice counts once. Unlike other names, these must be in lower case. A
      // Style given as a number is left alone.
      if (value.is_object() && value.contains("Style") && value["Style"].is_array()) {
        int style = 0;
        for (const auto& name : value["Style"]) {
          const auto* it = std::find_if(
              std::begin(StyleNames), std::end(StyleNames),
              [&](const char* n) { return name.is_string() && name.get<std::string>() == n; });
          if (it == std::end(StyleNames))
            OutOfRange(setting, value, "its Style names are bold, italic, underline, strikeout");
          style |= 1 << (it - std::begin(StyleNames));
        }
        value["Style"] = style;
      }
      if (value.is_object() && value.contains("Size") && value["Size"].is_number_integer() &&
          value["Size"].get<int64_t>() < 1)
        OutOfRange(setting, value, "its Size is 1 point or more");
      break;
    case stStyles:
      // One number outside the range refuses the list, and the message shows all of it.
      if (value.is_array())
        for (const auto& style : value)
          if (style.is_number_integer() &&
              (style.get<int64_t>() < setting.Min || style.get<int64_t>() > setting.Max))
            OutOfRange(setting, value, "each effect number is " + NumberRange(setting));
      break;
    case stString:
      break;
  }
  return value;
}

std::string SettingsHelp() {
  // What a saver made from files starts from, and what a manifest starts from.
  TSingleFile made, package;
  // made gets the defaults for savers made from files, while package stays as constructed; the two
  // are compared setting by setting below.
  ApplySettings(made, MadeSaverDefaults());
  std::string text =
      "Settings, as --set KEY=VALUE, saverpack set and a manifest's \"settings\" name them.\n"
      "Each default is what a saver made from files gets; where a manifest starts from\n"
      "something else, that follows. Named values may be given by their names\n"
      "(CaptionLocation=\"Bottom Middle\"), colours as \"#RRGGBB\" or a system colour:\n";
  for (const TSystemColor& system : SystemColors)
    text += "  " + std::string(system.Name) + ": " + system.Help + "\n";
  text += "\n";
  for (size_t i = 0; i < SettingsTableSize; ++i) {
    const TSettingEntry& s = SettingsTable[i];
    std::string type;
    switch (s.Type) {
      case stMagic:
      case stVersion:
        type = "whole number, " + NumberRange(s);
        break;
      case stBool:
        type = "yes/no, " + NumberRange(s);
        break;
      case stByte:
        // With names, the range shown here is that of their numbers; the names themselves follow
        // in the help text.
        type = s.Values.empty() ? "whole number " + NumberRange(s) : "one of " + NumberRange(s);
        break;
      case stInt:
        // A Min of INT32_MIN is taken as no limit worth printing.
        type = s.Min == INT32_MIN ? "whole number" : "whole number " + NumberRange(s);
        break;
      case stColor:
        type = "colour";
        break;
      case stString:
        type = "text";
        break;
      case stFont:
        type = "font {Name, Color, Charset, Size, Style}";
        break;
      case stStyleCount:
        type = "whole number " + NumberRange(s);
        break;
      case stStyles:
        type = "list of whole numbers " + NumberRange(s);
        break;
    }
    // Both go through the readable listing, so defaults appear in the form the user sees
    // elsewhere, and they count as different only when they would print differently.
    const json madeValue = SettingJson(made, s, true);
    const json packageValue = SettingJson(package, s, true);
    text += "  " + std::string(s.Name) + "  " + type + "; default " + madeValue.dump();
    if (packageValue != madeValue) text += " (a manifest: " + packageValue.dump() + ")";
    text += "\n" + Wrapped(s.Values.empty() ? std::string(s.Help)
                                            : std::string(s.Help) + ": " + ValuesText(s),
                           "      ");
  }
  return text;
}
