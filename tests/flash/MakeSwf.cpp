// make_swf OUT VERSION FPS WIDTH HEIGHT STOP|LOOP RRGGBB... : one test movie
// for the shell tests, a stage-filling colour per frame.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SwfWriter.h"

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: make_swf OUT VERSION FPS WIDTH HEIGHT STOP|LOOP RRGGBB...\n");
    return 2;
  }
  TSwfDesign design;
  design.Version = uint8_t(std::atoi(argv[2]));
  design.FrameRate = uint8_t(std::atoi(argv[3]));
  design.Width = std::atoi(argv[4]);
  design.Height = std::atoi(argv[5]);
  design.StopAtEnd = std::string(argv[6]) == "STOP";
  design.Compressed = true;
  design.Frames.clear();
  for (int i = 7; i < argc; ++i)
    design.Frames.push_back(uint32_t(std::stoul(argv[i], nullptr, 16)));
  return WriteFile(argv[1], WriteSwf(design)) ? 0 : 1;
}
