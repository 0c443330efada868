#pragma once
// Test-side encoder of the settings header, written from the header table
// independently of the product's writer, so each can check the other and
// tests can build headers the writer never makes (old versions, damage).

#include <cstdint>
#include <string>
#include <vector>

struct THeaderBytes {
  std::vector<uint8_t> Bytes;

  THeaderBytes& Raw32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  THeaderBytes& Int(int32_t v) { return Raw32(~uint32_t(v)); }
  THeaderBytes& Byte(uint8_t v) { return Int(v); }
  THeaderBytes& Str(const std::string& s) {
    Raw32(uint32_t(s.size()));
    for (char c : s) Bytes.push_back(uint8_t(~uint8_t(c)));
    return *this;
  }
};

struct TTestItem {
  uint8_t Kind = 1;
  std::string Caption, MediaFile, MediaExt;
  int32_t Location = -2, Size = 0, Width = 0, Height = 0, Extra = 0;
};

// A header of the given version with recognisable values in every field.
// Fields present only from a version are left out below it, as in the format.
inline THeaderBytes MakeHeader(int32_t version, const std::vector<TTestItem>& media = {},
                               const std::vector<TTestItem>& music = {},
                               const std::string& noteText = "note", int32_t styleCount = 3) {
  const bool v10001 = uint32_t(version) >= 0x10001u;
  const bool v10005 = uint32_t(version) >= 0x10005u;
  THeaderBytes h;
  h.Int(int32_t(0xFFEEFFEE)).Int(version);
  h.Str("Title").Str("Author").Str("(c)").Str("http://w").Str("m@x");
  h.Byte(1).Byte(1).Byte(5);                                    // mouse, key, caption place
  h.Str("Font").Int(0x123456).Int(2).Int(14).Int(1 | 8);        // font: bold + strikeout
  h.Byte(1).Int(33);                                            // MediaPlayOrder, ImageInterval
  for (int i = 0; i < 11; ++i) h.Byte(uint8_t(i + 2));          // ImageEnlargeFit..MusicPlayOrder
  h.Int(44).Byte(1).Byte(1).Byte(2);                            // MusicInterval..BackgroundStyle
  h.Int(0x0A0B0C).Byte(7).Int(0x111111).Int(0x222222).Byte(1);  // colours and extras
  h.Str("bg.jpg").Int(100).Int(200).Byte(3);                    // background picture
  h.Int(55).Byte(1);                                            // TransitionExtra, TransitionOrder
  h.Int(styleCount);
  for (int32_t i = 0; i < styleCount; ++i) h.Int(1000 + i);
  h.Str(noteText).Str("banner.png");
  h.Str("r1").Str("r2").Str("r3").Str("r4");
  h.Byte(11).Byte(1).Byte(1);                           // ReservedByte1, ShowOptionPage, ShowBanner
  for (int i = 0; i < 5; ++i) h.Byte(uint8_t(20 + i));  // ReservedByte2..6
  h.Int(-77).Int(300).Int(400);                         // ReservedInt, BannerImageSize, -Offset
  h.Str("extra.bin").Byte(9).Int(500).Int(600);
  if (v10001) h.Byte(42);  // ReservedByte7
  if (v10005) h.Str("extra text");
  for (const auto* list : {&media, &music}) {
    h.Int(int32_t(list->size()));
    for (const TTestItem& it : *list) {
      h.Byte(it.Kind).Str(it.Caption).Str(it.MediaFile);
      if (v10001) h.Str(it.MediaExt);
      h.Int(it.Location).Int(it.Size).Int(it.Width).Int(it.Height).Int(it.Extra);
    }
  }
  return h;
}
