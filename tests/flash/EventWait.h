#pragma once
// Waiting that keeps the event loop running the whole time. QTest's waits
// sleep between rounds, and the Flash module serves the engine's files from
// the main thread one piece per round: under them the engine takes seconds
// longer to start than in the real player.

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <functional>

inline bool WaitFor(const std::function<bool()>& done, int ms) {
  if (done()) return true;
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || clock.elapsed() >= ms) loop.quit();
  });
  poll.start();
  loop.exec();
  return done();
}

inline void Wait(int ms) {
  WaitFor([] { return false; }, ms);
}
