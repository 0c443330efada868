#pragma once
// The authoring tool's two commands and the one table of settings they share,
// so a manifest key and a listed key can never drift apart.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>

#include "UnitScreenSaverFile.h"

// A manifest or input problem; the message names the key or file.
class ESaverPackError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Settings that need more than one member or an array.
enum TSpecialSetting { ssCaptionFont, ssTransitionStyleCount, ssTransitionStyles };

using TSettingField =
    std::variant<uint8_t TScreenSaverFile::*, int32_t TScreenSaverFile::*,
                 TColor TScreenSaverFile::*, std::string TScreenSaverFile::*, TSpecialSetting>;

struct TSettingEntry {
  const char* Name;
  TSettingField Field;
};

// Every setting and reserved header field, in declaration order.
extern const TSettingEntry SettingsTable[];
extern const size_t SettingsTableSize;

struct TCreateOptions {
  std::string OutPath;
  std::string PlayerPath;
  std::string ManifestPath;
  bool Progress = false;  // a progress line for large embedded files
};

// Writes OUT = player + embedded files + header + HeaderOffset + TrailerMagic.
// OUT only appears when everything succeeded.
void CreatePackage(const TCreateOptions& options);

// The listing of FILE; raises ESaverPackError when FILE cannot be read at all.
nlohmann::ordered_json ListPackage(const std::string& path);
