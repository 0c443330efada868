/*
 * Follows the size and the end of a window over a private xcb connection. The constructor
 * connects, picks the window, asks for its structure events and reads its size and place;
 * afterwards the owner waits on Fd and calls ReadEvents. The place is read once and not followed,
 * and Gone, once set, stays set.
 */
#include "X11HostWindow.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string Hex(uint64_t id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
  return text;
}
}  // namespace

TX11HostWindow::TX11HostWindow(uint64_t window) {
  int screenNumber = 0;
  Connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(Connection)) {
    // xcb_connect returns an object even on failure, and that too must be released. The destructor
    // does not run when a constructor throws, so each failing path disconnects by itself.
    xcb_disconnect(Connection);
    Connection = nullptr;
    throw EHostWindowError("cannot connect to the X display");
  }
  if (window == 0) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    // With the display name :0.1 screenNumber is 1, so one step reaches the second screen.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    window = it.data->root;
  }
  Window = window;
  const auto id = static_cast<xcb_window_t>(window);
  // Events first, size second: a resize in between is then not missed.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // The checked form waits for the server's verdict, so a bad window id shows up here and not
  // later among the events.
  xcb_generic_error_t* error = xcb_request_check(
      Connection, xcb_change_window_attributes_checked(Connection, id, XCB_CW_EVENT_MASK, &mask));
  xcb_get_geometry_reply_t* geometry =
      error ? nullptr
            : xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, id), &error);
  std::free(error);
  if (!geometry) {
    xcb_disconnect(Connection);
    Connection = nullptr;
    throw EHostWindowError("there is no window " + Hex(window) + " on this display");
  }
  W = geometry->width;
  H = geometry->height;
  // The window's corner (0, 0) in root coordinates, which counts in any parents it is nested in; X
  // and Y stay 0 if this fails.
  if (xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
          Connection, xcb_translate_coordinates(Connection, id, geometry->root, 0, 0), nullptr)) {
    X = place->dst_x;
    Y = place->dst_y;
    std::free(place);
  }
  std::free(geometry);
}

TX11HostWindow::~TX11HostWindow() {
  if (Connection) xcb_disconnect(Connection);
}

int TX11HostWindow::Fd() const { return xcb_get_file_descriptor(Connection); }

bool TX11HostWindow::ReadEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(Connection)) {
    // The top bit marks events another client sent with SendEvent; masked off, both kinds are
    // handled alike.
    switch (event->response_type & 0x7F) {
      case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (configure->window == Window) {
          W = configure->width;
          H = configure->height;
        }
        break;
      }
      case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == Window) Gone = true;
        break;
      default:
        break;
    }
    std::free(event);
  }
  // A null event means an empty queue or a broken connection; this tells them apart.
  if (xcb_connection_has_error(Connection)) Gone = true;
  return !Gone;
}
