/*
 * Declares the functions that draw one frame of a transition from picture s to picture t at
 * progress p into the frame band o, and the functions that report where two such frames can
 * differ. Choices such as direction, anchor corner or orientation come as trailing arguments, so
 * one function serves several numbered effects. A drawing function and its Area partner work from
 * the same geometry: easing, rounding and sizes have to agree, or the reported rectangles miss
 * pixels that changed. An Area function appends to its TAreas and takes only the frame's size,
 * since the answer doesn't depend on picture content.
 */
#pragma once
// The effect families; the table in Effects.cpp turns each variant into a
// numbered effect. dx and dy give the direction of motion (-1, 0 or 1).

#include <cstdint>

#include "Bitmap32.h"
#include "EffectKit.h"

namespace fx {

using TIn = const TBitmap32&;
using TOut = const TFrameBand&;

// Edges
void Wipe(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy);
void SoftWipe(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy);
void BarnDoors(TIn s, TIn t, double p, TOut o, bool vertical, bool open);
void Blinds(TIn s, TIn t, double p, TOut o, bool horizontal, int32_t dir);
void CascadeBands(TIn s, TIn t, double p, TOut o, bool horizontal);
void Interleave(TIn s, TIn t, double p, TOut o, bool rows);
void Checkerboard(TIn s, TIn t, double p, TOut o, int32_t variant);
void WaveWipe(TIn s, TIn t, double p, TOut o, int32_t variant);

// Moving pictures
void Cover(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy);
// The reverse of Cover: the target lies still underneath and the start picture slides off it along
// (dx, dy).
void Reveal(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy);
// Both pictures travel together along (dx, dy), the target entering from the side opposite to the
// motion. With dx = 1 it starts one width to the left and ends at 0.
void Push(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy);
// vertical means the halves move up and down, so the cut is horizontal. With open the start
// picture parts over the target; without it the target's halves close over the start picture.
void SlidingDoors(TIn s, TIn t, double p, TOut o, bool vertical, bool open);
void Quarters(TIn s, TIn t, double p, TOut o, bool out);
// With rows the teeth are horizontal strips that move sideways; otherwise they are columns that
// move up and down.
void Comb(TIn s, TIn t, double p, TOut o, bool rows);

// Shapes
void Box(TIn s, TIn t, double p, TOut o, int32_t cornerX, int32_t cornerY, bool in);
// cornerX and cornerY are -1, 0 or 1 and put the centre at the near edge, the middle or the far
// edge of each axis; (0, 0) is the picture's centre. With in the circle starts at full size and
// shrinks, and the part outside it is drawn.
void Circle(TIn s, TIn t, double p, TOut o, int32_t cornerX, int32_t cornerY, bool in);
void Ellipse(TIn s, TIn t, double p, TOut o, bool in);
void Diamond(TIn s, TIn t, double p, TOut o, bool in);
void Cross(TIn s, TIn t, double p, TOut o, bool in);
void DiagonalCross(TIn s, TIn t, double p, TOut o);
void Star(TIn s, TIn t, double p, TOut o);
// The square makes a quarter turn while it grows and ends parallel to the picture's edges.
void TurningSquare(TIn s, TIn t, double p, TOut o);
// Mode 0 gives circles; every other value gives diamonds.
void ShapeGrid(TIn s, TIn t, double p, TOut o, int32_t mode);

// Sweeps
void Clock(TIn s, TIn t, double p, TOut o, double startAngle, int32_t turn);
void Fan(TIn s, TIn t, double p, TOut o, double axisAngle);
void Windmill(TIn s, TIn t, double p, TOut o, int32_t blades);
void CornerSweep(TIn s, TIn t, double p, TOut o, int32_t cornerX, int32_t cornerY);
void Wiper(TIn s, TIn t, double p, TOut o, bool top);

// Blocks, maps and pixels
void RandomBlocks(TIn s, TIn t, double p, TOut o, int32_t size, bool fade);
void RandomBars(TIn s, TIn t, double p, TOut o, bool horizontal);
void BlockSpiral(TIn s, TIn t, double p, TOut o, bool outward);
void BlockSnake(TIn s, TIn t, double p, TOut o);
void BlockWave(TIn s, TIn t, double p, TOut o, bool fromCentre);
void Dissolve(TIn s, TIn t, double p, TOut o, int32_t grain);
void Spiral(TIn s, TIn t, double p, TOut o);
void Rain(TIn s, TIn t, double p, TOut o, bool down);
void Burn(TIn s, TIn t, double p, TOut o);
// The maps those of them keep per frame size; the first use at a size builds
// it, which takes a few frames' time on a large screen.
const TThresholdMap& ColumnsMap(int32_t w, int32_t h);
const TThresholdMap& DissolveMap(int32_t w, int32_t h, int32_t grain);
const TThresholdMap& SpiralMap(int32_t w, int32_t h);
const TThresholdMap& RainMap(int32_t w, int32_t h, bool down);
const TThresholdMap& BurnMap(int32_t w, int32_t h);

// Whole-picture
void CrossFade(TIn s, TIn t, double p, TOut o);
void FadeThrough(TIn s, TIn t, double p, TOut o, uint32_t pixel);
void Pixelate(TIn s, TIn t, double p, TOut o, bool fade);
void Zoom(TIn s, TIn t, double p, TOut o, int32_t cornerX, int32_t cornerY, bool in);
void Stretch(TIn s, TIn t, double p, TOut o, int32_t dx, int32_t dy);
void Squeeze(TIn s, TIn t, double p, TOut o, bool horizontal);

// Where each family's frames at progresses a and b can differ, for a frame
// of w x h; the arguments after o are the kernel's own. The effects that
// change everything at every frame (fades, pixelation, squeezes) have none:
// their rows in the table name the whole frame.
void WipeArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy);
void SoftWipeArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy);
void BarnDoorsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool vertical, bool open);
void BlindsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool horizontal, int32_t dir);
void CascadeBandsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool horizontal);
void InterleaveArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool rows);
void CheckerboardArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t variant);
void WaveWipeArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t variant);
void CoverArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy);
void RevealArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy);
// Reports the whole frame or nothing, because both pictures shift by the same offset.
void PushArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy);
void SlidingDoorsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool vertical,
                      bool open);
void QuartersArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool out);
void CombArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool rows);
// Reports only the frame between the two boxes, unless the smaller one is too thin to be worth
// leaving out. Equal boxes add nothing, and growing or shrinking makes no difference to the shape
// of the result.
void BoxArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t cornerX, int32_t cornerY,
             bool in);
void CircleArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t cornerX,
                int32_t cornerY, bool in);
void EllipseArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool in);
void DiamondArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool in);
void CrossArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool in);
void DiagonalCrossArea(int32_t w, int32_t h, double a, double b, TAreas& o);
void StarArea(int32_t w, int32_t h, double a, double b, TAreas& o);
void TurningSquareArea(int32_t w, int32_t h, double a, double b, TAreas& o);
// mode has no effect on the result; it is there so that the trailing arguments match ShapeGrid's.
void ShapeGridArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t mode);
void ClockArea(int32_t w, int32_t h, double a, double b, TAreas& o, double startAngle,
               int32_t turn);
void FanArea(int32_t w, int32_t h, double a, double b, TAreas& o, double axisAngle);
void WindmillArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t blades);
void CornerSweepArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t cornerX,
                     int32_t cornerY);
void WiperArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool top);
void RandomBlocksArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t size, bool fade);
void RandomBarsArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool horizontal);
void BlockSpiralArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool outward);
void BlockSnakeArea(int32_t w, int32_t h, double a, double b, TAreas& o);
void BlockWaveArea(int32_t w, int32_t h, double a, double b, TAreas& o, bool fromCentre);
void ZoomArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t cornerX, int32_t cornerY,
              bool in);
void StretchArea(int32_t w, int32_t h, double a, double b, TAreas& o, int32_t dx, int32_t dy);

}  // namespace fx
