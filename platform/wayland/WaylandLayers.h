#pragma once
// The show's windows as surfaces of the compositor's layer shell, where the
// compositor offers one (wlroots-based desktops, KDE): a layer surface of the
// overlay layer lies above every window and panel of its output, and the one
// of the show's own window takes the keyboard. Qt 6.4 has no public way to
// give a window that role, so Qt is told to give its windows no role of its
// own, and the role is given here on Qt's own connection, before the window
// shows its first frame. Elsewhere (GNOME, weston) nothing changes: the show
// stays a full-screen window of the desktop's shell.

#include <QtCore/QObject>
#include <map>
#include <memory>

class QScreen;
class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwp_idle_inhibit_manager_v1;

// Before the application object exists. True when the session's compositor
// offers the layer shell: Qt's windows then get no shell role of their own,
// and a TWaylandLayers must be made once the application object exists.
bool PrepareWaylandLayers();

class TWaylandLayers final : public QObject {
 public:
  // Null unless Qt runs on the wayland platform and the compositor's layer
  // shell could be bound on Qt's connection.
  static std::unique_ptr<TWaylandLayers> Create();
  ~TWaylandLayers() override;

  // Every top-level window shown from now on becomes a layer surface on its
  // own screen: a full-screen one covers that output, any other lies in its
  // middle. The windows that take no focus (Qt::WA_ShowWithoutActivating,
  // Qt::WindowDoesNotAcceptFocus) leave the keyboard to the others.
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The compositor's idle inhibitor on the windows that take the keyboard,
  // while held: the compositor's idle daemon waits (where the compositor
  // has the inhibitor; a show on layers is seen by no D-Bus idle service).
  void HoldIdle(bool hold);

  struct TLayer;

 private:
  TWaylandLayers(wl_display* display, wl_event_queue* queue, wl_registry* registry,
                 zwlr_layer_shell_v1* shell, zwp_idle_inhibit_manager_v1* idleInhibit);
  void Place(QWindow* window);
  void HoldIdleOn(TLayer& layer);
  void Forget(QWindow* window);
  void DispatchPending();

  wl_display* Display;
  wl_event_queue* Queue;
  wl_registry* Registry;
  zwlr_layer_shell_v1* Shell;
  zwp_idle_inhibit_manager_v1* IdleInhibit;  // null: the compositor has none
  bool IdleHeld = false;
  std::map<QWindow*, std::unique_ptr<TLayer>> Layers;
};
