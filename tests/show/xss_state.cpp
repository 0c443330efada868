// Prints the X server's screen-saver state: "on" (the saver is active),
// "off" (idle counting, not active) or "disabled". The end-to-end test reads
// it to see that the show held the saver off and let it go again.
// With --timeout SECONDS it first sets the server's idle timeout.

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xss_state: cannot open the display\n");
    return 2;
  }
  if (argc == 3 && std::strcmp(argv[1], "--timeout") == 0) {
    XSetScreenSaver(display, std::atoi(argv[2]), 0, DefaultBlanking, DefaultExposures);
    XSync(display, False);
  }
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  int rc = 2;
  if (info && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
    const char* state = info->state == ScreenSaverOn    ? "on"
                        : info->state == ScreenSaverOff ? "off"
                                                        : "disabled";
    std::printf("%s\n", state);
    rc = 0;
  }
  if (info) XFree(info);
  XCloseDisplay(display);
  return rc;
}
