#pragma once
// When the frames of a transition are due and how far each one has come. A
// frame is due at every refresh of the screen; its progress follows from the
// time since the transition began, so a transition lasts as long at any
// refresh rate, and a view too slow for its screen skips refreshes instead
// of stretching the transition. Times come from the caller, so a test can
// run a transition on a clock of its own.

#include <chrono>

class TFramePacer {
 public:
  using TTime = std::chrono::steady_clock::time_point;
  using TSpan = std::chrono::steady_clock::duration;

  // A transition of the given length from now, on a screen of refreshRate
  // frames a second (none given: 60).
  void Start(TTime now, TSpan duration, double refreshRate);
  // The screen may change its rate, or the view its screen, on the way.
  void SetRefreshRate(double refreshRate);

  // How far a frame shown at now has come: 0 at the start, 1 at the end.
  double ProgressAt(TTime now) const;
  bool FinishedAt(TTime now) const { return now >= End(); }
  // The first refresh after now, the end at the latest: when the next frame
  // is due. Refreshes a late frame has missed are skipped, not made up.
  TTime NextDeadline(TTime now) const;
  TTime End() const { return Begin + Duration; }
  TSpan Period() const { return RefreshPeriod; }

 private:
  TTime Begin{};
  TSpan Duration{};
  TSpan RefreshPeriod = std::chrono::microseconds(16667);
};
