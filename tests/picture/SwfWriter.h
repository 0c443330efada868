#pragma once
// Test movies written from the file format: each frame fills the whole stage
// with one solid colour, so a screenshot tells which frame is on screen.

#include <cstdint>
#include <string>
#include <vector>

struct TSwfDesign {
  uint8_t Version = 8;
  int32_t Width = 200;  // stage in pixels
  int32_t Height = 150;
  uint8_t FrameRate = 12;
  std::vector<uint32_t> Frames = {0xFF0000};  // one 0xRRGGBB colour per frame
  bool StopAtEnd = false;                     // a stop action in the last frame
  bool Compressed = false;                    // zlib ("CWS")
  bool ActionScript3 = false;                 // the FileAttributes flag (version 9 and later)
  uint32_t Background = 0x000000;
  std::string FirstFrameActions;  // ActionScript byte code run in frame 1 (with its end)
};

std::string WriteSwf(const TSwfDesign& design);

// The LZMA form ("ZWS") of an uncompressed movie.
std::string LzmaSwf(const std::string& fws);

// Writes bytes to path; false when the file cannot be written.
bool WriteFile(const std::string& path, const std::string& bytes);
