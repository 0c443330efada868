#pragma once
// What the show window's source files share among themselves: the controls'
// state numbers and the guard for clean-up steps.

#include <cstdint>

namespace show {

constexpr int32_t PlayStateStopped = 0;
constexpr int32_t PlayStatePlaying = 2;
constexpr int32_t RealStatePlaying = 3;
constexpr int32_t OpenStateOpen = 6;
constexpr int32_t FlashReadyComplete = 4;

// The pause between two music pieces, in timer milliseconds.
int MusicPauseMs(int32_t seconds);

// For the clean-up steps after a failure, which must not fail in turn.
template <typename TStep>
void Quietly(TStep step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace show
