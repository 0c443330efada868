// A pointer device for tests on wlroots compositors, which have none without
// hardware: while it exists the seat has a pointer, so the compositor's own
// commands (swaymsg seat - cursor ...) reach clients; it can also move and
// click by itself.
//   virtual_pointer ACTION...   ACTION: move DX DY | click | hold MS
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {
// Filled by OnGlobal during the first roundtrip in main; still null after it if the compositor
// does not offer the interface.
zwlr_virtual_pointer_manager_v1* Manager = nullptr;

// Called once for each global the compositor announces; only the matching one is bound, at version
// 1.
void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    Manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
// Does nothing but has to exist: libwayland aborts when an event meets a null listener entry.
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener Listener{OnGlobal, OnGlobalRemove};

// Milliseconds from a clock that never runs backwards. Cut to 32 bits, the value wraps after about
// 49.7 days.
uint32_t Now() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

int main(int argc, char** argv) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "virtual_pointer: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &Listener, nullptr);
  // Returns once the compositor has answered, so all its globals have been announced and Manager
  // can be judged.
  wl_display_roundtrip(display);
  if (!Manager) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no virtual pointers\n");
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(Manager, nullptr);
  // The device exists on the compositor's side before the first action is sent.
  wl_display_roundtrip(display);
  for (int i = 1; i < argc; ++i) {
    const std::string action = argv[i];
    // With fewer than two values left, move falls through to the unknown action branch.
    if (action == "move" && i + 2 < argc) {
      zwlr_virtual_pointer_v1_motion(pointer, Now(), wl_fixed_from_int(std::atoi(argv[i + 1])),
                                     wl_fixed_from_int(std::atoi(argv[i + 2])));
      // A frame closes a group of pointer events that belong together.
      zwlr_virtual_pointer_v1_frame(pointer);
      i += 2;
    } else if (action == "click") {
      // Press and release get a frame each, so clients see two separate steps.
      for (const uint32_t state :
           {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
        zwlr_virtual_pointer_v1_button(pointer, Now(), BTN_LEFT, state);
        zwlr_virtual_pointer_v1_frame(pointer);
      }
    } else if (action == "hold" && i + 1 < argc) {
      // Requests wait in a buffer until flushed; nothing would be sent during the sleep.
      wl_display_flush(display);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
    } else {
      std::fprintf(stderr, "virtual_pointer: unknown action \"%s\"\n", action.c_str());
      return 2;
    }
    // Each action has been handled by the compositor before the next begins or the connection
    // closes.
    wl_display_roundtrip(display);
  }
  wl_display_disconnect(display);
  return 0;
}
