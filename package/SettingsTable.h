#pragma once
// The settings header as data: every field of the package object that the
// header stores, in stored order, with its encoding, its default, the format
// version that brings it and what a person may set it to. The reader, the
// writer and Reset walk this table, and so do the authoring tool's manifest,
// listing and help: a setting added here is added everywhere.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "UnitScreenSaverFile.h"

enum TSettingType : uint8_t {
  stMagic,       // int: a header begins with it; the writer stamps the default
  stVersion,     // int: gates the fields of later versions; the writer stamps the default
  stBool,        // stored as a byte: 0 no, anything else yes
  stByte,        // 0..255, with named values where the entry lists them
  stInt,         // signed 32 bits
  stColor,       // int: 0x00BBGGRR, or a system colour code (top bit set)
  stString,      // the reader keeps at most HeaderStringLimit bytes
  stFont,        // name, colour, character set, size in points, style flags
  stStyleCount,  // int, followed by that many entries of TransitionStyles
  stStyles,      // TransitionStyles: stored behind their count, not on their own
};

using TStyleArray = int32_t[MaxTransitionStyles];

using TSettingField = std::variant<uint8_t TScreenSaverFile::*, int32_t TScreenSaverFile::*,
                                   TColor TScreenSaverFile::*, std::string TScreenSaverFile::*,
                                   TFont TScreenSaverFile::*, TStyleArray TScreenSaverFile::*>;

struct TSettingEntry {
  const char* Name;
  TSettingType Type;
  TSettingField Field;
  int64_t Default = 0;  // numbers and colours; texts reset to empty, the font to TFont()
  int32_t Since = 0;    // the format version that brings the field; 0: every version
  bool KeptByReset = false;
  // What a person may set: the value (an entry's value for stStyles).
  int64_t Min = 0;
  int64_t Max = 0;
  std::span<const char* const> Values = {};  // names of the values 0, 1, ... where they have names
  const char* Help = "";
};

// Every field of the header, in stored order (the item lists follow them).
extern const TSettingEntry SettingsTable[];
extern const size_t SettingsTableSize;

// The entry of that name; null when there is none.
const TSettingEntry* FindSetting(std::string_view name);

// The system colour codes by name.
struct TSystemColor {
  const char* Name;
  TColor Code;
  const char* Help;
};
extern const std::span<const TSystemColor> SystemColors;
