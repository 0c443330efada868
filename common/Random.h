#pragma once
// The process-wide random generator: seeded once when the show window is
// created, shared by the sequencer, the transition choice and the placement
// routines. Tests seed it to get repeatable runs.

#include <cstdint>

void Randomize();  // seed from the clock
void RandomSeed(uint32_t seed);
// Uniform integer in 0 .. range - 1; 0 when range <= 0.
int32_t Random(int32_t range);
