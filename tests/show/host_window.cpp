// A stand-in for a program that hosts a screen saver (a settings preview, a
// screen-saver daemon): one plain window of a given place, size and colour.
// Prints the window's id once it is on screen and keeps it there until it is
// killed; its end takes the window with it.
// usage: host_window X Y WIDTH HEIGHT RRGGBB

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: host_window X Y WIDTH HEIGHT RRGGBB\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "host_window: cannot open the display\n");
    return 2;
  }
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), std::atoi(argv[1]),
                          std::atoi(argv[2]), unsigned(std::atoi(argv[3])),
                          unsigned(std::atoi(argv[4])), 0, 0, std::strtoul(argv[5], nullptr, 16));
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  for (XEvent event;;) XNextEvent(display, &event);
}
