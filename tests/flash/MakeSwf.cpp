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
  TSwfSpec spec;
  spec.Version = uint8_t(std::atoi(argv[2]));
  spec.FrameRate = uint8_t(std::atoi(argv[3]));
  spec.Width = std::atoi(argv[4]);
  spec.Height = std::atoi(argv[5]);
  spec.StopAtEnd = std::string(argv[6]) == "STOP";
  spec.Compressed = true;
  spec.Frames.clear();
  for (int i = 7; i < argc; ++i) spec.Frames.push_back(uint32_t(std::stoul(argv[i], nullptr, 16)));
  return WriteFile(argv[1], WriteSwf(spec)) ? 0 : 1;
}
