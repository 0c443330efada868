#pragma once
// A timer with the show's rules: Enabled and Interval are separate, setting
// an interval never starts the timer, and an interval of 0 never fires.
// Handlers switch their own timer off first; only the event that ends the
// item switches it on again.

#include <QtCore/QTimer>
#include <functional>

class TTimer {
 public:
  explicit TTimer(QObject* parent) : Timer(parent) {
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }

  bool Enabled() const { return IsEnabled; }
  void SetEnabled(bool enabled) {
    IsEnabled = enabled;
    Update();
  }
  int Interval() const { return Timer.interval(); }
  // A running timer counts the new interval from now.
  void SetInterval(int ms) {
    Timer.setInterval(ms);
    Update();
  }

  std::function<void()> OnTimer;

 private:
  void Update() {
    if (IsEnabled && Timer.interval() > 0)
      Timer.start();
    else
      Timer.stop();
  }

  QTimer Timer;
  bool IsEnabled = false;
};
