/*
 * Draws a frame of a transition between two bitmaps at a given progress, and works out which part
 * of the frame differs between two progress values. Both jobs go through one table, whose rows
 * pair a drawing kernel with the function that lists its changed rectangles and, for some effects,
 * one that builds a map for the frame size. A style byte selects the row, except 0, which uses no
 * effect and shows the target at once. Drawing can be split into slices of rows handed to a shared
 * pool. Changed rectangles are rounded to a grid and merged into bands before the caller gets
 * them.
 */
#include "Effects.h"

#include "SlicePool.h"
#include "effects/EffectKit.h"
#include "effects/Kernels.h"

namespace {

using namespace fx;

// One row per effect: adding an effect is adding a row. The numbers are the
// ones the settings store, so rows are never reordered.
// Each row says next to its kernel what a frame can change (area).
#define AREA(area)                                                                            \
  [](int32_t w, int32_t h, [[maybe_unused]] double a, [[maybe_unused]] double b, TAreas& r) { \
    area;                                                                                     \
  }
// The call and area texts are pasted into lambdas without captures, so a table row can use only
// the parameter names: s and t are the start and target bitmaps, p the progress, o the band to
// draw; w and h are the frame size, a and b the earlier and later progress arguments, r the list
// that receives rectangles. The nullptr stands where MAPPED_EFFECT puts its map builder, and
// PrepareTransition tests for it.
#define EFFECT(number, name, call, area)                                                     \
  TEffect {                                                                                  \
    number, name,                                                                            \
        [](const TBitmap32& s, const TBitmap32& t, double p, const TFrameBand& o) { call; }, \
        nullptr, AREA(area)                                                                  \
  }
// An effect that keeps a map per frame size, and how to build it ahead.
#define MAPPED_EFFECT(number, name, call, map, area)                                         \
  TEffect {                                                                                  \
    number, name,                                                                            \
        [](const TBitmap32& s, const TBitmap32& t, double p, const TFrameBand& o) { call; }, \
        [](int32_t w, int32_t h) { map; }, AREA(area)                                        \
  }

// These are pixel words in the 0xFFRRGGBB layout of the bitmaps, not TColor values, so they go to
// the kernel without conversion.
constexpr uint32_t BlackPixel = 0xFF000000u, WhitePixel = 0xFFFFFFFFu;

// EffectForStyle finds a row by position, so the row numbered n must stand at index n - 1: effect
// 36 is Table[35]. The kernel and the area function of a row must get the same direction and shape
// arguments, or the reported area would not match the pixels drawn. Rows whose area is AddWhole
// report the full frame for every step. Rows using AddThresholdArea read the same map that their
// prepare function builds, with both progress values passed through Linear.
const TEffect Table[EffectCount] = {
    EFFECT(1, "Wipe right", Wipe(s, t, p, o, 1, 0), WipeArea(w, h, a, b, r, 1, 0)),
    EFFECT(2, "Wipe left", Wipe(s, t, p, o, -1, 0), WipeArea(w, h, a, b, r, -1, 0)),
    EFFECT(3, "Wipe down", Wipe(s, t, p, o, 0, 1), WipeArea(w, h, a, b, r, 0, 1)),
    EFFECT(4, "Wipe up", Wipe(s, t, p, o, 0, -1), WipeArea(w, h, a, b, r, 0, -1)),
    EFFECT(5, "Wipe down-right", Wipe(s, t, p, o, 1, 1), WipeArea(w, h, a, b, r, 1, 1)),
    EFFECT(6, "Wipe down-left", Wipe(s, t, p, o, -1, 1), WipeArea(w, h, a, b, r, -1, 1)),
    EFFECT(7, "Wipe up-right", Wipe(s, t, p, o, 1, -1), WipeArea(w, h, a, b, r, 1, -1)),
    EFFECT(8, "Wipe up-left", Wipe(s, t, p, o, -1, -1), WipeArea(w, h, a, b, r, -1, -1)),
    EFFECT(9, "Soft wipe right", SoftWipe(s, t, p, o, 1, 0), SoftWipeArea(w, h, a, b, r, 1, 0)),
    EFFECT(10, "Soft wipe left", SoftWipe(s, t, p, o, -1, 0), SoftWipeArea(w, h, a, b, r, -1, 0)),
    EFFECT(11, "Soft wipe down", SoftWipe(s, t, p, o, 0, 1), SoftWipeArea(w, h, a, b, r, 0, 1)),
    EFFECT(12, "Soft wipe up", SoftWipe(s, t, p, o, 0, -1), SoftWipeArea(w, h, a, b, r, 0, -1)),
    EFFECT(13, "Cover from left", Cover(s, t, p, o, 1, 0), CoverArea(w, h, a, b, r, 1, 0)),
    EFFECT(14, "Cover from right", Cover(s, t, p, o, -1, 0), CoverArea(w, h, a, b, r, -1, 0)),
    EFFECT(15, "Cover from top", Cover(s, t, p, o, 0, 1), CoverArea(w, h, a, b, r, 0, 1)),
    EFFECT(16, "Cover from bottom", Cover(s, t, p, o, 0, -1), CoverArea(w, h, a, b, r, 0, -1)),
    EFFECT(17, "Cover from top-left", Cover(s, t, p, o, 1, 1), CoverArea(w, h, a, b, r, 1, 1)),
    EFFECT(18, "Cover from top-right", Cover(s, t, p, o, -1, 1), CoverArea(w, h, a, b, r, -1, 1)),
    EFFECT(19, "Cover from bottom-left", Cover(s, t, p, o, 1, -1), CoverArea(w, h, a, b, r, 1, -1)),
    EFFECT(20, "Cover from bottom-right", Cover(s, t, p, o, -1, -1),
           CoverArea(w, h, a, b, r, -1, -1)),
    EFFECT(21, "Reveal right", Reveal(s, t, p, o, 1, 0), RevealArea(w, h, a, b, r, 1, 0)),
    EFFECT(22, "Reveal left", Reveal(s, t, p, o, -1, 0), RevealArea(w, h, a, b, r, -1, 0)),
    EFFECT(23, "Reveal down", Reveal(s, t, p, o, 0, 1), RevealArea(w, h, a, b, r, 0, 1)),
    EFFECT(24, "Reveal up", Reveal(s, t, p, o, 0, -1), RevealArea(w, h, a, b, r, 0, -1)),
    EFFECT(25, "Reveal down-right", Reveal(s, t, p, o, 1, 1), RevealArea(w, h, a, b, r, 1, 1)),
    EFFECT(26, "Reveal down-left", Reveal(s, t, p, o, -1, 1), RevealArea(w, h, a, b, r, -1, 1)),
    EFFECT(27, "Reveal up-right", Reveal(s, t, p, o, 1, -1), RevealArea(w, h, a, b, r, 1, -1)),
    EFFECT(28, "Reveal up-left", Reveal(s, t, p, o, -1, -1), RevealArea(w, h, a, b, r, -1, -1)),
    EFFECT(29, "Push right", Push(s, t, p, o, 1, 0), PushArea(w, h, a, b, r, 1, 0)),
    EFFECT(30, "Push left", Push(s, t, p, o, -1, 0), PushArea(w, h, a, b, r, -1, 0)),
    EFFECT(31, "Push down", Push(s, t, p, o, 0, 1), PushArea(w, h, a, b, r, 0, 1)),
    EFFECT(32, "Push up", Push(s, t, p, o, 0, -1), PushArea(w, h, a, b, r, 0, -1)),
    EFFECT(33, "Push down-right", Push(s, t, p, o, 1, 1), PushArea(w, h, a, b, r, 1, 1)),
    EFFECT(34, "Push down-left", Push(s, t, p, o, -1, 1), PushArea(w, h, a, b, r, -1, 1)),
    EFFECT(35, "Turning square", TurningSquare(s, t, p, o), TurningSquareArea(w, h, a, b, r)),
    MAPPED_EFFECT(36, "Burn", Burn(s, t, p, o), BurnMap(w, h),
                  AddThresholdArea(r, BurnMap(w, h), Linear(a), Linear(b))),
    EFFECT(37, "Barn doors open", BarnDoors(s, t, p, o, true, true),
           BarnDoorsArea(w, h, a, b, r, true, true)),
    EFFECT(38, "Barn doors close", BarnDoors(s, t, p, o, true, false),
           BarnDoorsArea(w, h, a, b, r, true, false)),
    EFFECT(39, "Split open", BarnDoors(s, t, p, o, false, true),
           BarnDoorsArea(w, h, a, b, r, false, true)),
    EFFECT(40, "Split close", BarnDoors(s, t, p, o, false, false),
           BarnDoorsArea(w, h, a, b, r, false, false)),
    EFFECT(41, "Doors slide open", SlidingDoors(s, t, p, o, false, true),
           SlidingDoorsArea(w, h, a, b, r, false, true)),
    EFFECT(42, "Doors slide shut", SlidingDoors(s, t, p, o, false, false),
           SlidingDoorsArea(w, h, a, b, r, false, false)),
    EFFECT(43, "Hatch slides open", SlidingDoors(s, t, p, o, true, true),
           SlidingDoorsArea(w, h, a, b, r, true, true)),
    EFFECT(44, "Hatch slides shut", SlidingDoors(s, t, p, o, true, false),
           SlidingDoorsArea(w, h, a, b, r, true, false)),
    EFFECT(45, "Quarters fly out", Quarters(s, t, p, o, true), QuartersArea(w, h, a, b, r, true)),
    EFFECT(46, "Quarters fly in", Quarters(s, t, p, o, false), QuartersArea(w, h, a, b, r, false)),
    EFFECT(47, "Box out", Box(s, t, p, o, 0, 0, false), BoxArea(w, h, a, b, r, 0, 0, false)),
    EFFECT(48, "Box in", Box(s, t, p, o, 0, 0, true), BoxArea(w, h, a, b, r, 0, 0, true)),
    EFFECT(49, "Box from top-left", Box(s, t, p, o, -1, -1, false),
           BoxArea(w, h, a, b, r, -1, -1, false)),
    EFFECT(50, "Box from top-right", Box(s, t, p, o, 1, -1, false),
           BoxArea(w, h, a, b, r, 1, -1, false)),
    EFFECT(51, "Box from bottom-left", Box(s, t, p, o, -1, 1, false),
           BoxArea(w, h, a, b, r, -1, 1, false)),
    EFFECT(52, "Box from bottom-right", Box(s, t, p, o, 1, 1, false),
           BoxArea(w, h, a, b, r, 1, 1, false)),
    EFFECT(53, "Iris out", Circle(s, t, p, o, 0, 0, false), CircleArea(w, h, a, b, r, 0, 0, false)),
    EFFECT(54, "Iris in", Circle(s, t, p, o, 0, 0, true), CircleArea(w, h, a, b, r, 0, 0, true)),
    EFFECT(55, "Oval out", Ellipse(s, t, p, o, false), EllipseArea(w, h, a, b, r, false)),
    EFFECT(56, "Oval in", Ellipse(s, t, p, o, true), EllipseArea(w, h, a, b, r, true)),
    EFFECT(57, "Circle from top-left", Circle(s, t, p, o, -1, -1, false),
           CircleArea(w, h, a, b, r, -1, -1, false)),
    EFFECT(58, "Circle from top-right", Circle(s, t, p, o, 1, -1, false),
           CircleArea(w, h, a, b, r, 1, -1, false)),
    EFFECT(59, "Circle from bottom-left", Circle(s, t, p, o, -1, 1, false),
           CircleArea(w, h, a, b, r, -1, 1, false)),
    EFFECT(60, "Circle from bottom-right", Circle(s, t, p, o, 1, 1, false),
           CircleArea(w, h, a, b, r, 1, 1, false)),
    EFFECT(61, "Diamond out", Diamond(s, t, p, o, false), DiamondArea(w, h, a, b, r, false)),
    EFFECT(62, "Diamond in", Diamond(s, t, p, o, true), DiamondArea(w, h, a, b, r, true)),
    EFFECT(63, "Cross out", Cross(s, t, p, o, false), CrossArea(w, h, a, b, r, false)),
    EFFECT(64, "Cross in", Cross(s, t, p, o, true), CrossArea(w, h, a, b, r, true)),
    EFFECT(65, "Star", Star(s, t, p, o), StarArea(w, h, a, b, r)),
    EFFECT(66, "Diagonal cross", DiagonalCross(s, t, p, o), DiagonalCrossArea(w, h, a, b, r)),
    EFFECT(67, "Clock", Clock(s, t, p, o, -Pi / 2, 1), ClockArea(w, h, a, b, r, -Pi / 2, 1)),
    EFFECT(68, "Clock backwards", Clock(s, t, p, o, -Pi / 2, -1),
           ClockArea(w, h, a, b, r, -Pi / 2, -1)),
    EFFECT(69, "Clock from six", Clock(s, t, p, o, Pi / 2, 1), ClockArea(w, h, a, b, r, Pi / 2, 1)),
    EFFECT(70, "Clock from nine", Clock(s, t, p, o, Pi, 1), ClockArea(w, h, a, b, r, Pi, 1)),
    EFFECT(71, "Fan down", Fan(s, t, p, o, -Pi / 2), FanArea(w, h, a, b, r, -Pi / 2)),
    EFFECT(72, "Fan up", Fan(s, t, p, o, Pi / 2), FanArea(w, h, a, b, r, Pi / 2)),
    EFFECT(73, "Windmill", Windmill(s, t, p, o, 4), WindmillArea(w, h, a, b, r, 4)),
    EFFECT(74, "Propeller", Windmill(s, t, p, o, 8), WindmillArea(w, h, a, b, r, 8)),
    EFFECT(75, "Sweep from top-left", CornerSweep(s, t, p, o, -1, -1),
           CornerSweepArea(w, h, a, b, r, -1, -1)),
    EFFECT(76, "Sweep from bottom-right", CornerSweep(s, t, p, o, 1, 1),
           CornerSweepArea(w, h, a, b, r, 1, 1)),
    EFFECT(77, "Wiper from top", Wiper(s, t, p, o, true), WiperArea(w, h, a, b, r, true)),
    EFFECT(78, "Wiper from bottom", Wiper(s, t, p, o, false), WiperArea(w, h, a, b, r, false)),
    EFFECT(79, "Blinds down", Blinds(s, t, p, o, true, 1), BlindsArea(w, h, a, b, r, true, 1)),
    EFFECT(80, "Blinds up", Blinds(s, t, p, o, true, -1), BlindsArea(w, h, a, b, r, true, -1)),
    EFFECT(81, "Shutters right", Blinds(s, t, p, o, false, 1), BlindsArea(w, h, a, b, r, false, 1)),
    EFFECT(82, "Shutters left", Blinds(s, t, p, o, false, -1),
           BlindsArea(w, h, a, b, r, false, -1)),
    EFFECT(83, "Blinds open", Blinds(s, t, p, o, true, 0), BlindsArea(w, h, a, b, r, true, 0)),
    EFFECT(84, "Shutters open", Blinds(s, t, p, o, false, 0), BlindsArea(w, h, a, b, r, false, 0)),
    EFFECT(85, "Cascade of rows", CascadeBands(s, t, p, o, true),
           CascadeBandsArea(w, h, a, b, r, true)),
    EFFECT(86, "Cascade of columns", CascadeBands(s, t, p, o, false),
           CascadeBandsArea(w, h, a, b, r, false)),
    EFFECT(87, "Comb of rows", Comb(s, t, p, o, true), CombArea(w, h, a, b, r, true)),
    EFFECT(88, "Comb of columns", Comb(s, t, p, o, false), CombArea(w, h, a, b, r, false)),
    EFFECT(89, "Interleaved rows", Interleave(s, t, p, o, true),
           InterleaveArea(w, h, a, b, r, true)),
    EFFECT(90, "Interleaved columns", Interleave(s, t, p, o, false),
           InterleaveArea(w, h, a, b, r, false)),
    EFFECT(91, "Checkerboard across", Checkerboard(s, t, p, o, 0),
           CheckerboardArea(w, h, a, b, r, 0)),
    EFFECT(92, "Checkerboard down", Checkerboard(s, t, p, o, 1),
           CheckerboardArea(w, h, a, b, r, 1)),
    EFFECT(93, "Checkerboard fade", Checkerboard(s, t, p, o, 2),
           CheckerboardArea(w, h, a, b, r, 2)),
    EFFECT(94, "Random tiles", RandomBlocks(s, t, p, o, 36, false),
           RandomBlocksArea(w, h, a, b, r, 36, false)),
    EFFECT(95, "Random large tiles", RandomBlocks(s, t, p, o, 120, false),
           RandomBlocksArea(w, h, a, b, r, 120, false)),
    EFFECT(96, "Random fading tiles", RandomBlocks(s, t, p, o, 72, true),
           RandomBlocksArea(w, h, a, b, r, 72, true)),
    EFFECT(97, "Random lines", RandomBars(s, t, p, o, true), RandomBarsArea(w, h, a, b, r, true)),
    MAPPED_EFFECT(98, "Random columns", RandomBars(s, t, p, o, false), ColumnsMap(w, h),
                  RandomBarsArea(w, h, a, b, r, false)),
    MAPPED_EFFECT(99, "Dissolve", Dissolve(s, t, p, o, 1), DissolveMap(w, h, 1),
                  AddThresholdArea(r, DissolveMap(w, h, 1), Linear(a), Linear(b))),
    MAPPED_EFFECT(100, "Coarse dissolve", Dissolve(s, t, p, o, 4), DissolveMap(w, h, 4),
                  AddThresholdArea(r, DissolveMap(w, h, 4), Linear(a), Linear(b))),
    EFFECT(101, "Pixelate", Pixelate(s, t, p, o, false), AddWhole(r, w, h)),
    EFFECT(102, "Mosaic blend", Pixelate(s, t, p, o, true), AddWhole(r, w, h)),
    EFFECT(103, "Cross fade", CrossFade(s, t, p, o), AddWhole(r, w, h)),
    EFFECT(104, "Fade through black", FadeThrough(s, t, p, o, BlackPixel), AddWhole(r, w, h)),
    EFFECT(105, "Fade through white", FadeThrough(s, t, p, o, WhitePixel), AddWhole(r, w, h)),
    EFFECT(106, "Soft wipe down-right", SoftWipe(s, t, p, o, 1, 1),
           SoftWipeArea(w, h, a, b, r, 1, 1)),
    EFFECT(107, "Zoom in", Zoom(s, t, p, o, 0, 0, true), ZoomArea(w, h, a, b, r, 0, 0, true)),
    EFFECT(108, "Zoom out", Zoom(s, t, p, o, 0, 0, false), ZoomArea(w, h, a, b, r, 0, 0, false)),
    EFFECT(109, "Zoom from top-left", Zoom(s, t, p, o, -1, -1, true),
           ZoomArea(w, h, a, b, r, -1, -1, true)),
    EFFECT(110, "Zoom from bottom-right", Zoom(s, t, p, o, 1, 1, true),
           ZoomArea(w, h, a, b, r, 1, 1, true)),
    EFFECT(111, "Stretch from left", Stretch(s, t, p, o, 1, 0), StretchArea(w, h, a, b, r, 1, 0)),
    EFFECT(112, "Stretch from top", Stretch(s, t, p, o, 0, 1), StretchArea(w, h, a, b, r, 0, 1)),
    EFFECT(113, "Stretch from middle", Stretch(s, t, p, o, 2, 0), StretchArea(w, h, a, b, r, 2, 0)),
    EFFECT(114, "Squeeze right", Squeeze(s, t, p, o, true), AddWhole(r, w, h)),
    EFFECT(115, "Squeeze down", Squeeze(s, t, p, o, false), AddWhole(r, w, h)),
    EFFECT(116, "Tile spiral in", BlockSpiral(s, t, p, o, false),
           BlockSpiralArea(w, h, a, b, r, false)),
    EFFECT(117, "Tile spiral out", BlockSpiral(s, t, p, o, true),
           BlockSpiralArea(w, h, a, b, r, true)),
    EFFECT(118, "Tile snake", BlockSnake(s, t, p, o), BlockSnakeArea(w, h, a, b, r)),
    EFFECT(119, "Tile wave", BlockWave(s, t, p, o, false), BlockWaveArea(w, h, a, b, r, false)),
    EFFECT(120, "Tile ripple", BlockWave(s, t, p, o, true), BlockWaveArea(w, h, a, b, r, true)),
    MAPPED_EFFECT(121, "Rain", Rain(s, t, p, o, true), RainMap(w, h, true),
                  AddThresholdArea(r, RainMap(w, h, true), Linear(a), Linear(b))),
    MAPPED_EFFECT(122, "Rising rain", Rain(s, t, p, o, false), RainMap(w, h, false),
                  AddThresholdArea(r, RainMap(w, h, false), Linear(a), Linear(b))),
    EFFECT(123, "Wave", WaveWipe(s, t, p, o, 0), WaveWipeArea(w, h, a, b, r, 0)),
    EFFECT(124, "Zig-zag", WaveWipe(s, t, p, o, 1), WaveWipeArea(w, h, a, b, r, 1)),
    EFFECT(125, "Circles", ShapeGrid(s, t, p, o, 0), ShapeGridArea(w, h, a, b, r, 0)),
    EFFECT(126, "Diamonds", ShapeGrid(s, t, p, o, 1), ShapeGridArea(w, h, a, b, r, 1)),
    MAPPED_EFFECT(127, "Spiral", Spiral(s, t, p, o), SpiralMap(w, h),
                  AddThresholdArea(r, SpiralMap(w, h), Linear(a), Linear(b))),
};

#undef AREA
#undef EFFECT
#undef MAPPED_EFFECT

// An area of more rectangles than this is rounded out to coarser squares:
// each rectangle costs the window system a request of its own.
constexpr size_t MostRectangles = 32;

// Rounds the rectangles out to squares of grid pixels, within the frame,
// and gives them back as bands: disjoint, top to bottom and left to right,
// every rectangle of a band as high as the band, none touching its
// neighbour. A window system takes such a list as it is, where overlapping
// ones would be merged one by one.
void ToBands(int32_t width, int32_t height, int32_t grid, const std::vector<TRect>& rects,
             std::vector<TRect>& out) {
  // Rounding up gives a partly filled last cell its own column or row: a width of 100 with grid 8
  // makes 13 columns, the last covering pixels 96 to 99.
  const int32_t cols = (width + grid - 1) / grid, rows = (height + grid - 1) / grid;
  // Keeping the vector between calls saves an allocation for each frame, and one per thread means
  // that simultaneous calls do not share cells.
  thread_local std::vector<uint8_t> cells;
  // Every cell is set to 0 again, so no mark from an earlier call or another grid size survives.
  cells.assign(size_t(cols) * size_t(rows), 0);
  for (const TRect& r : rects) {
    // Effects may report rectangles that reach past the frame; cutting them here keeps the cell
    // indexes below within the array.
    const int32_t left = std::max(r.Left, 0), top = std::max(r.Top, 0);
    const int32_t right = std::min(r.Right, width), bottom = std::min(r.Bottom, height);
    // A rectangle wholly outside the frame ends up with no width or height, and must be dropped
    // before its bounds are turned into cell numbers.
    if (right <= left || bottom <= top) continue;
    // Right and Bottom are exclusive, so the last cell is the one holding pixel Right - 1. With
    // grid 8, a span from 5 to 17 marks cells 0 to 2, while a span from 5 to 16 marks only cells 0
    // and 1.
    for (int32_t row = top / grid; row <= (bottom - 1) / grid; ++row)
      std::fill_n(cells.begin() + ptrdiff_t(row) * cols + left / grid,
                  (right - 1) / grid - left / grid + 1, uint8_t(1));
  }
  // Cleared only now, after rects has been read into the cells; the new bands replace whatever the
  // caller's list held.
  out.clear();
  // Both hold pairs of a first column and the column after the last, in cells: runs for the row
  // being scanned, band for the rows collected so far.
  std::vector<std::pair<int32_t, int32_t>> runs, band;
  int32_t bandTop = 0;
  // Writes the collected band as rectangles from bandTop down to bandBottom, which is exclusive.
  // Cells turn back into pixels here, and the far edges are cut at the frame because the last cell
  // may stick out: with width 100 and grid 8, column 13 would end at 104. An empty band writes
  // nothing, which is how unmarked rows leave a gap.
  auto close = [&](int32_t bandBottom) {
    for (const auto& [from, to] : band)
      out.push_back({from * grid, bandTop * grid, std::min(to * grid, width),
                     std::min(bandBottom * grid, height)});
  };
  // The loop goes one step past the last row. That extra step scans no cells and serves only to
  // close the band still open at the bottom.
  for (int32_t row = 0; row <= rows; ++row) {
    runs.clear();
    for (int32_t col = 0; row < rows && col < cols; ++col) {
      if (!cells[size_t(row) * cols + col]) continue;
      // A marked cell directly after the previous run extends it, so two runs in a row always have
      // at least one unmarked cell between them. Marks in columns 2, 3 and 5 give the runs 2 to 4
      // and 5 to 6.
      if (!runs.empty() && runs.back().second == col)
        ++runs.back().second;
      else
        runs.emplace_back(col, col + 1);
    }
    // Rows alike make one band.
    if (row < rows && runs == band) continue;
    // The row differs from the band, so the band ends just above it. On the first marked row the
    // band is still empty and nothing is written.
    close(row);
    // The runs of this row become the new band; the old ones land in runs, which is cleared at the
    // next step, so both vectors keep their memory.
    band.swap(runs);
    bandTop = row;
  }
}

}  // namespace

// Gives the first of EffectCount rows, in the order of their numbers.
const TEffect* EffectTable() { return Table; }

// Turns any style byte into a valid row, so callers need no range check. Styles 1 to 127 select
// the effect of the same number, and 200 becomes 199 % 127 + 1 = 73. Style 0 would yield effect 1,
// which is why the functions below deal with 0 before they call this.
const TEffect& EffectForStyle(uint8_t style) {
  // Styles 128..255 wrap round onto the effects: 128 is effect 1 again.
  const int32_t number = style == 0 ? 1 : (style - 1) % EffectCount + 1;
  // number lies between 1 and EffectCount here, so the index stays within the table.
  return Table[number - 1];
}

// Builds the map of a mapped effect before its first frame is wanted. The maps depend on the frame
// size, so width and height should be those of the frames to be drawn.
void PrepareTransition(uint8_t style, int32_t width, int32_t height) {
  // Style 0 draws with no kernel and so has no map, and an empty frame needs none.
  if (style == 0 || width <= 0 || height <= 0) return;
  // Prepare is null for the rows made with EFFECT, and then there is nothing to do.
  if (const TEffectPrepare prepare = EffectForStyle(style).Prepare) prepare(width, height);
}

// Lists what must be repainted when progress moves from one value to the other. The effect gives
// its own rectangles first, then ToBands turns them into a short list without overlaps. Rounding
// goes outward only, so the result can cover more than the effect reported but not less of the
// frame.
void ChangedArea(uint8_t style, int32_t width, int32_t height, double from, double to,
                 std::vector<TRect>& out) {
  // Done before the early return, so that an unchanged frame gives an empty list and not the
  // rectangles of an earlier call.
  out.clear();
  // RenderTransition limits progress in the same way, so a step from 1.0 to 1.2 draws the same
  // frame twice and counts as no change below.
  from = std::clamp(from, 0.0, 1.0);
  to = std::clamp(to, 0.0, 1.0);
  if (from == to || width <= 0 || height <= 0) return;
  // Without an effect the target fills the frame at any progress, so no smaller area can be named.
  if (style == 0)
    fx::AddWhole(out, width, height);
  else
    EffectForStyle(style).Area(width, height, from, to, out);
  // The effect's list is moved aside because ToBands writes into out while it still reads its
  // input. The original rectangles are also needed again for each coarser grid.
  const std::vector<TRect> rects = std::move(out);
  // Starts at squares of 8 pixels and doubles from there: 16, 32 and so on, while there are more
  // than MostRectangles bands. Each pass rounds the effect's own rectangles, not the previous
  // result. The loop ends at the latest when one square covers the whole frame, which leaves a
  // single rectangle.
  int32_t grid = 8;
  ToBands(width, height, grid, rects, out);
  while (out.size() > MostRectangles) ToBands(width, height, grid *= 2, rects, out);
}

// Draws the whole frame into a bitmap by way of the band version below.
void RenderTransition(const TBitmap32& start, const TBitmap32& target, uint8_t style,
                      double progress, TBitmap32& out) {
  // The size has to be settled before the band is made, since a TFrameBand keeps a bare pointer to
  // the pixels and would not follow a reallocation.
  fx::MatchSize(target, out);
  RenderTransition(start, target, style, progress, TFrameBand(out));
}

// Draws only the rows that out covers, on the calling thread when one slice is enough, otherwise
// through the shared pool. Each slice runs the same kernel with the same progress and differs only
// in its rows, so a kernel must draw a row the same way whatever band it belongs to.
void RenderTransition(const TBitmap32& start, const TBitmap32& target, uint8_t style,
                      double progress, const TFrameBand& out, int32_t slices) {
  progress = std::clamp(progress, 0.0, 1.0);
  // A null kernel marks style 0, which draw answers with a plain copy of the target.
  const TEffectKernel kernel = style == 0 ? nullptr : EffectForStyle(style).Kernel;
  auto draw = [&](const TFrameBand& band) {
    if (kernel) return kernel(start, target, progress, band);
    const int32_t top = band.Top();
    // Rows follow one another without padding in both places, so the whole band is copied as one
    // run: 270 rows of 1920 pixels are 518400 pixels. This needs a band exactly as wide as the
    // target.
    fx::CopyRow(target.Scanline(top), band.Scanline(top), target.Width() * (band.Bottom() - top));
  };
  // Counts the rows of this band, which may be fewer than the Height() of the frame.
  const int32_t height = out.Bottom() - out.Top();
  // No more slices than rows, so each slice gets at least one. The inner max keeps the upper limit
  // at 1 for an empty band, as std::clamp needs limits in ascending order.
  slices = std::clamp(slices, 1, std::max(1, height));
  // A single slice is drawn directly, without going through the pool.
  if (slices == 1) return draw(out);
  // The callback holds references to draw and the other locals, so they have to stay alive until
  // the last slice is done.
  TSlicePool::Shared().Run(slices, [&](int32_t i) {
    // Multiplying before dividing spreads the remainder: 10 rows in 3 slices are cut at 0, 3, 6
    // and 10. The end of slice i is computed just like the start of slice i + 1, so no row is left
    // out or drawn by two threads. Out.Top() is added because Rows expects row numbers of the
    // frame, not of the band.
    draw(out.Rows(out.Top() + height * i / slices, out.Top() + height * (i + 1) / slices));
  });
}
