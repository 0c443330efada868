#pragma once
// The 127 transition effects: one table of (number, name, kernel). Every kernel
// has the same signature and knows nothing of threads, timers or windows.
// progress runs 0..1: at 0 the output is the start image, at 1 exactly the
// target. start, target and the frame of out have the same size; a kernel
// draws the rows of out's band and no others.

#include <cstdint>
#include <vector>

#include "Bitmap32.h"

using TEffectKernel = void (*)(const TBitmap32& start, const TBitmap32& target, double progress,
                               const TFrameBand& out);
// Builds what an effect keeps per frame size (a threshold map, say).
using TEffectPrepare = void (*)(int32_t width, int32_t height);

// Adds to out rectangles (they may overlap, and may reach outside the frame)
// that hold every pixel where the effect's frames of a width x height
// frame at progresses from and to differ. More is harmless, less is a fault.
using TEffectArea = void (*)(int32_t width, int32_t height, double from, double to,
                             std::vector<TRect>& out);

struct TEffect {
  int32_t Number;  // 1..127
  const char* Name;
  TEffectKernel Kernel;
  TEffectPrepare Prepare;  // nullptr: the effect keeps nothing per size
  TEffectArea Area;
};

constexpr int32_t EffectCount = 127;

// The table, indexed by number - 1.
const TEffect* EffectTable();
// The effect for a view style; styles above 127 map onto 1..127.
const TEffect& EffectForStyle(uint8_t style);
// Builds now what the style's effect keeps per frame size, which its first
// frame at that size would otherwise build: a few frames' time on a large
// screen. Any thread may call it; most effects keep nothing.
void PrepareTransition(uint8_t style, int32_t width, int32_t height);
// The part of a width x height frame where the style's frames at progresses
// from and to differ, rounded out to squares of 8 pixels (coarser ones where
// those would make more than a few dozen rectangles); empty when nothing
// differs. Cheap: worked out from the effect's geometry, never from pixels.
// The rectangles lie within the frame as bands, the form a window system
// takes as it is: disjoint, top to bottom and left to right, those of a band
// all as high as it, none touching its neighbour.
void ChangedArea(uint8_t style, int32_t width, int32_t height, double from, double to,
                 std::vector<TRect>& out);
// Renders one frame (style 0: the target whole) into out, which takes the
// size of start.
void RenderTransition(const TBitmap32& start, const TBitmap32& target, uint8_t style,
                      double progress, TBitmap32& out);
// Renders one frame into a frame of start's size, cut into as many bands
// drawn side by side on the threads of the shared slice pool.
void RenderTransition(const TBitmap32& start, const TBitmap32& target, uint8_t style,
                      double progress, const TFrameBand& out, int32_t slices = 1);
