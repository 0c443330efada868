// Watches, from outside a program, what reaches the X server: every X DAMAGE
// event on the screen, with the time it came and the processor time the
// program had used by then, and that processor time every 100 ms in
// between. scripts/trace-show reads the lines it prints:
//   d MICROSECONDS CPU_MICROSECONDS X Y WIDTH HEIGHT   (a damaged rectangle)
//   c MICROSECONDS CPU_MICROSECONDS                    (a sample)
// Times are CLOCK_MONOTONIC. It ends when the program has ended.
//
// usage: damage_watch PID

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

long long NowMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// User and system time of the whole process, threads that have ended
// included; -1 once it is gone.
long long CpuMicroseconds(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The command name may hold spaces; the fields after it are plain.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return (utime + stime) * 1000000 / sysconf(_SC_CLK_TCK);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: damage_watch PID\n");
    return 2;
  }
  const std::string pid = argv[1];
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "damage_watch: no display\n");
    return 1;
  }
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
    std::fprintf(stderr, "damage_watch: the server has no DAMAGE extension\n");
    return 1;
  }
  // Raw rectangles: an event for every drawing, nothing to acknowledge.
  XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  XFlush(display);
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  long long lastSample = 0;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != eventBase + XDamageNotify) continue;
      const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
      std::printf("d %lld %lld %d %d %d %d\n", NowMicroseconds(), CpuMicroseconds(pid),
                  damage.area.x, damage.area.y, damage.area.width, damage.area.height);
    }
    const long long now = NowMicroseconds();
    if (now - lastSample >= 100000) {
      const long long cpu = CpuMicroseconds(pid);
      if (cpu < 0) break;
      std::printf("c %lld %lld\n", now, cpu);
      std::fflush(stdout);
      lastSample = now;
    }
    poll(&connection, 1, 20);
  }
  XCloseDisplay(display);
  return 0;
}
