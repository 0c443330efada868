#include <malloc.h>

#include "SaverApp.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Every picture passes through buffers of megabytes (decoded, scaled,
  // composed, the transition's start and target). Once glibc has freed one
  // block that large it raises its mmap threshold above it, and from then on
  // serves such buffers from the threads' heaps, which fragment and keep
  // what is freed: a show of hours holds more and more memory that nobody
  // uses. A fixed threshold keeps each large buffer a mapping of its own,
  // given back when it is freed, for the price of faulting it in anew.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  return RunSaver(argc, argv);
}
