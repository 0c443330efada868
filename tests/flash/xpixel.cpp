// xpixel X Y [X Y ...]: prints the root window's colour at each point as
// "R,G,B", one line each. Reading a few pixels costs the X server next to
// nothing, unlike a whole screenshot, so sampling does not slow the show.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display || argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: xpixel X Y [X Y ...] (on $DISPLAY)\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  for (int i = 1; i + 1 < argc; i += 2) {
    XImage* image = XGetImage(display, root, std::atoi(argv[i]), std::atoi(argv[i + 1]), 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return 1;
    const unsigned long p = XGetPixel(image, 0, 0);
    std::printf("%lu,%lu,%lu\n", (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return 0;
}
