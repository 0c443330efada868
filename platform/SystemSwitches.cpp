/*
 * Turns the desktop's idle handling off and on again, and reads and moves the mouse pointer.
 * Switching off tries the session bus, then the X server under X11, then the compositor's
 * callback, whether or not the earlier ones worked. The cookie flag and the X11 object record
 * which of the first two took hold, so switching on releases just those.
 */
#include "SystemSwitches.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusReply>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include "X11ScreenSaver.h"

namespace {
const char* const ServiceName = "org.freedesktop.ScreenSaver";
const char* const ObjectPath = "/org/freedesktop/ScreenSaver";
// A desktop that does not answer must not hold the show up.
constexpr int DBusTimeoutMs = 1000;

// Null when there is no session bus or the service name has no owner on it; callers then skip the
// call.
std::unique_ptr<QDBusInterface> ScreenSaverService() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(ServiceName).value())
    return nullptr;
  auto service = std::make_unique<QDBusInterface>(ServiceName, ObjectPath, ServiceName, bus);
  service->setTimeout(DBusTimeoutMs);
  return service;
}
}  // namespace

TSystemScreenSaverSwitch::TSystemScreenSaverSwitch() = default;

TSystemScreenSaverSwitch::~TSystemScreenSaverSwitch() {
  // This may call CompositorIdle, so whatever that callback uses must outlive this object.
  if (Inhibited) SetActive(true);
}

void TSystemScreenSaverSwitch::SetActive(bool active) {
  if (!active) {
    if (Inhibited) return;
    // Set even if the attempts below fail, so a repeated call does not inhibit twice and the
    // matching SetActive(true) still releases the compositor.
    Inhibited = true;
    if (auto service = ScreenSaverService()) {
      const QDBusReply<uint> reply =
          service->call("Inhibit", QGuiApplication::applicationName(), "Screen saver show running");
      if (reply.isValid()) {
        InhibitCookie = reply.value();
        HasCookie = true;
      }
    }
    if (QGuiApplication::platformName() == "xcb") {
      X11 = std::make_unique<TX11ScreenSaverSuspend>();
      // Kept only if the suspension took hold.
      if (!X11->Suspend(true)) X11.reset();
    }
    if (CompositorIdle) CompositorIdle(true);
    return;
  }
  if (!Inhibited) return;
  Inhibited = false;
  if (HasCookie) {
    HasCookie = false;
    if (auto service = ScreenSaverService()) service->call("UnInhibit", InhibitCookie);
  }
  if (X11) {
    X11->Suspend(false);
    X11.reset();
  }
  if (CompositorIdle) CompositorIdle(false);
}

TPoint TSystemPointer::Pos() const {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

void TSystemPointer::SetPos(TPoint pos) {
  // Wayland lets no client move the pointer: the show leaves it where it is.
  if (QGuiApplication::platformName().startsWith("wayland")) return;
  QCursor::setPos(pos.X, pos.Y);
}
