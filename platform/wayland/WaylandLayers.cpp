#include "WaylandLayers.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPlatformSurfaceEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <cstdio>
#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {

// No shell integration has this name: Qt then gives its windows a surface
// without a role, which the layer shell can take.
const char* const NoShellIntegration = "saver-layer-shell";
const char* const LayerScope = "saver";
constexpr uint32_t AllEdges =
    ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

QtMessageHandler QtHandler = nullptr;

// Qt reports the missing shell integration it was pointed at as a failure;
// here it is the point.
void QuietAboutShell(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const bool aboutShell =
      context.category && std::strcmp(context.category, "qt.qpa.wayland") == 0 &&
      (text.contains(NoShellIntegration) || text.startsWith("Loading shell integration failed"));
  if (aboutShell) return;
  if (QtHandler)
    QtHandler(type, context, text);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

struct TGlobals {
  bool LayersOffered = false;
  // Bound only when asked for.
  bool Bind = false;
  zwlr_layer_shell_v1* Shell = nullptr;
  zwp_idle_inhibit_manager_v1* IdleInhibit = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<TGlobals*>(data);
  const auto bind = [&](const wl_interface& wanted) {
    return std::strcmp(interface, wanted.name) == 0 && globals->Bind
               ? wl_registry_bind(registry, name, &wanted, 1)
               : nullptr;
  };
  if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    globals->LayersOffered = true;
    globals->Shell = static_cast<zwlr_layer_shell_v1*>(bind(zwlr_layer_shell_v1_interface));
  } else if (void* idle = bind(zwp_idle_inhibit_manager_v1_interface)) {
    globals->IdleInhibit = static_cast<zwp_idle_inhibit_manager_v1*>(idle);
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener{OnGlobal, OnGlobalRemove};

QPlatformNativeInterface* Native() { return QGuiApplication::platformNativeInterface(); }

QWidget* WidgetOf(QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window) return widget;
  return nullptr;
}

bool TakesKeyboard(QWindow* window) {
  if (window->flags() & Qt::WindowDoesNotAcceptFocus) return false;
  const QWidget* widget = WidgetOf(window);
  return !widget || !widget->testAttribute(Qt::WA_ShowWithoutActivating);
}

// A layer surface keeps the output it was made for: a window moved to
// another screen is shown again, on a new surface.
void ShowAgain(QWindow* window) {
  if (QWidget* widget = WidgetOf(window)) {
    widget->hide();
    widget->show();
  } else {
    window->hide();
    window->show();
  }
}

}  // namespace

struct TWaylandLayers::TLayer {
  QWindow* Window = nullptr;
  wl_surface* Surface = nullptr;
  QScreen* Screen = nullptr;
  zwlr_layer_surface_v1* Layer = nullptr;
  bool TakesKeyboard = false;
  zwp_idle_inhibitor_v1* IdleInhibitor = nullptr;
  bool Configured = false;
  bool Closed = false;
  ~TLayer() {
    if (IdleInhibitor) zwp_idle_inhibitor_v1_destroy(IdleInhibitor);
    if (Layer) zwlr_layer_surface_v1_destroy(Layer);
  }
};

namespace {

void OnConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width,
                 uint32_t height) {
  auto* layer = static_cast<TWaylandLayers::TLayer*>(data);
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  layer->Configured = true;
  const QSize size{int(width), int(height)};
  if (!size.isEmpty() && layer->Window->size() != size) layer->Window->resize(size);
}

void OnClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<TWaylandLayers::TLayer*>(data)->Closed = true;
}

const zwlr_layer_surface_v1_listener LayerListener{OnConfigure, OnClosed};

}  // namespace

bool PrepareWaylandLayers() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && !platform.startsWith("wayland")) return false;
  // A socket handed over in WAYLAND_SOCKET can be connected once only: it
  // stays Qt's.
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
    return false;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  TGlobals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &globals);
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!globals.LayersOffered) return false;
  qputenv("QT_WAYLAND_SHELL_INTEGRATION", NoShellIntegration);
  QtHandler = qInstallMessageHandler(QuietAboutShell);
  return true;
}

std::unique_ptr<TWaylandLayers> TWaylandLayers::Create() {
  if (!QGuiApplication::platformName().startsWith("wayland")) return nullptr;
  auto* display = static_cast<wl_display*>(Native()->nativeResourceForIntegration("wl_display"));
  if (!display) return nullptr;
  // A queue of our own: Qt dispatches its queue only, and what is waited for
  // here must not run Qt's handlers halfway through a show() call.
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_registry* registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  TGlobals globals;
  globals.Bind = true;
  wl_registry_add_listener(registry, &RegistryListener, &globals);
  wl_display_roundtrip_queue(display, queue);
  if (!globals.Shell) {
    std::fprintf(stderr,
                 "saver: the compositor's layer shell went away; the show cannot be shown\n");
    if (globals.IdleInhibit) zwp_idle_inhibit_manager_v1_destroy(globals.IdleInhibit);
    wl_registry_destroy(registry);
    wl_event_queue_destroy(queue);
    return nullptr;
  }
  return std::unique_ptr<TWaylandLayers>(
      new TWaylandLayers(display, queue, registry, globals.Shell, globals.IdleInhibit));
}

TWaylandLayers::TWaylandLayers(wl_display* display, wl_event_queue* queue, wl_registry* registry,
                               zwlr_layer_shell_v1* shell, zwp_idle_inhibit_manager_v1* idleInhibit)
    : Display(display), Queue(queue), Registry(registry), Shell(shell), IdleInhibit(idleInhibit) {
  qApp->installEventFilter(this);
  // Later configures (an output's new mode) arrive on our queue whenever
  // Qt has read from the connection.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
          &TWaylandLayers::DispatchPending);
}

TWaylandLayers::~TWaylandLayers() {
  Layers.clear();
  if (IdleInhibit) zwp_idle_inhibit_manager_v1_destroy(IdleInhibit);
  zwlr_layer_shell_v1_destroy(Shell);
  wl_registry_destroy(Registry);
  wl_display_flush(Display);
  wl_event_queue_destroy(Queue);
}

bool TWaylandLayers::eventFilter(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QWindow*>(watched);
  if (!window) return false;
  switch (event->type()) {
    // A window's surface is made with the window, or, after a hide, when it
    // is shown again: the expose comes before the first frame either way.
    case QEvent::Show:
    case QEvent::Expose:
      Place(window);
      break;
    // Qt's surface goes with a hide and with the native window; the layer
    // surface goes first.
    case QEvent::Hide:
      Forget(window);
      break;
    case QEvent::PlatformSurface:
      if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        Forget(window);
      break;
    default:
      break;
  }
  return false;
}

void TWaylandLayers::Place(QWindow* window) {
  // Child windows are parts of their parent's surface.
  if (!window->isTopLevel() || !window->isVisible()) return;
  auto* surface = static_cast<wl_surface*>(Native()->nativeResourceForWindow("surface", window));
  if (!surface) return;
  QScreen* screen = window->screen();
  const auto [entry, isNew] = Layers.try_emplace(window);
  if (isNew) {
    connect(window, &QWindow::screenChanged, this, [this, window] { Place(window); });
    connect(window, &QObject::destroyed, this, [this, window] { Layers.erase(window); });
  }
  std::unique_ptr<TLayer>& layer = entry->second;
  if (layer && layer->Surface == surface) {
    if (layer->Screen != screen) QTimer::singleShot(0, window, [window] { ShowAgain(window); });
    return;
  }
  layer = std::make_unique<TLayer>();
  layer->Window = window;
  layer->Surface = surface;
  layer->Screen = screen;
  auto* output = screen
                     ? static_cast<wl_output*>(Native()->nativeResourceForScreen("output", screen))
                     : nullptr;
  layer->Layer = zwlr_layer_shell_v1_get_layer_surface(
      Shell, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, LayerScope);
  zwlr_layer_surface_v1_add_listener(layer->Layer, &LayerListener, layer.get());
  if (window->windowStates() & Qt::WindowFullScreen) {
    zwlr_layer_surface_v1_set_anchor(layer->Layer, AllEdges);
    zwlr_layer_surface_v1_set_size(layer->Layer, 0, 0);
  } else {
    zwlr_layer_surface_v1_set_size(layer->Layer, uint32_t(window->width()),
                                   uint32_t(window->height()));
  }
  // Over the panels too, not beside them.
  zwlr_layer_surface_v1_set_exclusive_zone(layer->Layer, -1);
  layer->TakesKeyboard = TakesKeyboard(window);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer->Layer, layer->TakesKeyboard ? 1 : 0);
  if (IdleHeld) HoldIdleOn(*layer);
  wl_surface_commit(surface);
  // The first frame may follow only the configure, answered to this commit:
  // it is waited for here, before Qt paints.
  for (int round = 0; round < 3 && !layer->Configured && !layer->Closed; ++round)
    if (wl_display_roundtrip_queue(Display, Queue) < 0) break;
}

void TWaylandLayers::Forget(QWindow* window) {
  const auto entry = Layers.find(window);
  if (entry != Layers.end()) entry->second.reset();
}

void TWaylandLayers::HoldIdle(bool hold) {
  IdleHeld = hold;
  for (auto& [window, layer] : Layers) {
    if (!layer) continue;
    if (hold) {
      HoldIdleOn(*layer);
    } else if (layer->IdleInhibitor) {
      zwp_idle_inhibitor_v1_destroy(layer->IdleInhibitor);
      layer->IdleInhibitor = nullptr;
    }
  }
  wl_display_flush(Display);
}

void TWaylandLayers::HoldIdleOn(TLayer& layer) {
  // The window the user looks at holds it, as a video player's does.
  if (!IdleInhibit || !layer.TakesKeyboard || layer.IdleInhibitor) return;
  layer.IdleInhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(IdleInhibit, layer.Surface);
}

void TWaylandLayers::DispatchPending() { wl_display_dispatch_queue_pending(Display, Queue); }
