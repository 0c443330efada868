// Start-up latency as the screen shows it. Paints the root window in a
// colour no program shows (magenta), starts a program and watches the middle
// line of the screen from the exec on:
//   window_ms      no pixel of the line is the root's any more (a window
//                  covers it, whatever its first frame shows);
//   background_ms  the whole line is the given colour (the window is on
//                  screen with its ground); absent when that never happens
//                  before the first picture shows;
//   transition_ms  with --transition: the line, all ground before, leaves
//                  that colour (the first picture's transition view is up);
//                  a window whose first frame is not the ground had it up
//                  from that frame.
// The same observation serves every program measured, so their times
// compare. A channel may be off by a few steps: a ground painted from a JPEG
// is.
//
// usage: startup_probe [--transition] [--timeout MS] RRGGBB -- PROGRAM [ARG...]
// prints: window_ms W [background_ms B] [transition_ms T]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Near(unsigned long a, unsigned long b) {
  for (int shift : {0, 8, 16}) {
    const long x = long(a >> shift) & 0xFF, y = long(b >> shift) & 0xFF;
    if (x - y > 3 || y - x > 3) return false;
  }
  return true;
}

constexpr unsigned long RootColour = 0xFF00FF;

// The middle line of the screen, one round trip to the server per look.
class TLine {
 public:
  explicit TLine(Display* display) : Dpy(display), Root(DefaultRootWindow(display)) {
    Width = unsigned(DisplayWidth(display, DefaultScreen(display)));
    Y = DisplayHeight(display, DefaultScreen(display)) / 2;
  }
  void PaintRoot() const {
    XSetWindowBackground(Dpy, Root, RootColour);
    XClearWindow(Dpy, Root);
    XSync(Dpy, False);
  }
  // The line's pixels as 0xRRGGBB.
  std::vector<unsigned long> Look() const {
    std::vector<unsigned long> pixels;
    if (XImage* image = XGetImage(Dpy, Root, 0, Y, Width, 1, AllPlanes, ZPixmap)) {
      for (unsigned x = 0; x < Width; ++x) pixels.push_back(XGetPixel(image, int(x), 0) & 0xFFFFFF);
      XDestroyImage(image);
    }
    return pixels;
  }

 private:
  Display* Dpy;
  Window Root;
  unsigned Width = 0;
  int Y = 0;
};

size_t CountNear(const std::vector<unsigned long>& pixels, unsigned long colour) {
  size_t n = 0;
  for (unsigned long p : pixels) n += Near(p, colour) ? 1 : 0;
  return n;
}

// Polls until done() or the timeout; false on the timeout.
template <typename TDone>
bool PollUntil(Clock::time_point start, double timeoutMs, TDone done) {
  while (!done()) {
    if (MsSince(start) > timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool transition = false;
  double timeoutMs = 20000;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--transition") == 0)
      transition = true;
    else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
      timeoutMs = std::atof(argv[++i]);
  }
  if (i + 2 >= argc || std::strcmp(argv[i + 1], "--") != 0) {
    std::fprintf(stderr,
                 "usage: startup_probe [--transition] [--timeout MS] RRGGBB -- PROGRAM [ARG...]\n");
    return 2;
  }
  const unsigned long colour = std::strtoul(argv[i], nullptr, 16);
  char** command = argv + i + 2;

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "startup_probe: no display\n");
    return 2;
  }
  const TLine line(display);
  line.PaintRoot();
  // A window of an earlier run still up would be taken for this one's.
  if (!PollUntil(Clock::now(), 5000, [&] {
        const auto pixels = line.Look();
        return !pixels.empty() && CountNear(pixels, RootColour) == pixels.size();
      })) {
    std::fprintf(stderr, "startup_probe: the screen is covered already\n");
    return 2;
  }

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(command[0], command);
    std::perror("startup_probe: exec");
    _exit(127);
  }
  int status = 0;
  bool gone = false;
  std::vector<unsigned long> pixels;
  // Polls until seen(pixels) or the program's end; the time in ms, or -1.
  auto when = [&](auto seen) {
    const bool ok = PollUntil(start, timeoutMs, [&] {
      gone = gone || waitpid(child, &status, WNOHANG) == child;
      if (gone) return true;
      pixels = line.Look();
      return !pixels.empty() && seen();
    });
    return ok && !gone ? MsSince(start) : -1.0;
  };
  const double windowMs = when([&] { return CountNear(pixels, RootColour) == 0; });
  const bool ground = windowMs >= 0 && CountNear(pixels, colour) == pixels.size();
  double backgroundMs = ground ? windowMs : -1, transitionMs = ground ? -1 : windowMs;
  if (ground && transition)
    transitionMs = when([&] { return CountNear(pixels, colour) < pixels.size(); });
  if (!gone) {
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
  XCloseDisplay(display);
  if (windowMs < 0 || (transition && transitionMs < 0)) {
    std::fprintf(stderr, "startup_probe: %s\n",
                 gone ? "the program ended before it was seen" : "timed out");
    return 1;
  }
  std::printf("window_ms %.1f", windowMs);
  if (backgroundMs >= 0) std::printf(" background_ms %.1f", backgroundMs);
  if (transition) std::printf(" transition_ms %.1f", transitionMs);
  std::printf("\n");
  return 0;
}
