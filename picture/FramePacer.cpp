#include "FramePacer.h"

#include <algorithm>

void TFramePacer::Start(TTime now, TSpan duration, double refreshRate) {
  Begin = now;
  Duration = std::max(duration, TSpan::zero());
  SetRefreshRate(refreshRate);
}

void TFramePacer::SetRefreshRate(double refreshRate) {
  // Screens that report no rate, or a silly one, get the common 60 Hz.
  if (!(refreshRate >= 1 && refreshRate <= 1000)) refreshRate = 60;
  RefreshPeriod = std::chrono::duration_cast<TSpan>(std::chrono::duration<double>(1 / refreshRate));
}

double TFramePacer::ProgressAt(TTime now) const {
  if (Duration <= TSpan::zero() || now >= End()) return 1;
  if (now <= Begin) return 0;
  return std::chrono::duration<double>(now - Begin) / std::chrono::duration<double>(Duration);
}

TFramePacer::TTime TFramePacer::NextDeadline(TTime now) const {
  const auto passed = now < Begin ? 0 : (now - Begin) / RefreshPeriod;
  const TTime next = Begin + (passed + 1) * RefreshPeriod;
  // A refresh that falls just short of the end (the period is rounded) would
  // leave a last frame a hair's breadth after it: the end takes its place.
  return End() - next < RefreshPeriod / 2 ? End() : next;
}
