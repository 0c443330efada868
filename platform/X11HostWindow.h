#pragma once
// The window a host program (a screen-saver daemon, a settings preview) gives
// the show to draw into. It is watched on an X connection of our own, so its
// size changes and its end reach us whatever Qt selects on it. Kept apart
// from every Qt source, like the screen-saver suspension.

#include <cstdint>
#include <stdexcept>

struct xcb_connection_t;

class EHostWindowError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TX11HostWindow {
 public:
  // window 0 is the root window of the default screen. Raises
  // EHostWindowError when there is no display or no such window.
  explicit TX11HostWindow(uint64_t window);
  ~TX11HostWindow();
  TX11HostWindow(const TX11HostWindow&) = delete;
  TX11HostWindow& operator=(const TX11HostWindow&) = delete;

  uint64_t Id() const { return Window; }
  int Width() const { return W; }
  int Height() const { return H; }
  // Where the window sat on the screen when opened: a host's windows on
  // several monitors each have their own place.
  int ScreenX() const { return X; }
  int ScreenY() const { return Y; }
  // Readable when the server has sent something: call ReadEvents then.
  int Fd() const;
  // Takes what the server sent; false once the window is gone (or the
  // connection with it).
  bool ReadEvents();

 private:
  xcb_connection_t* Connection = nullptr;
  uint64_t Window = 0;
  int W = 0, H = 0, X = 0, Y = 0;
  bool Gone = false;
};
