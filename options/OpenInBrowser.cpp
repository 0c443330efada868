/*
 * Turns a stored address into a web or mail URL and passes it to UrlOpener; an address that gives
 * no usable URL comes out empty and stops in Hand.
 */
#include "OpenInBrowser.h"

#include <QDesktopServices>
#include <QString>

std::function<void(const QUrl& url)> UrlOpener = [](const QUrl& url) {
  QDesktopServices::openUrl(url);
};

QUrl BrowserUrl(const std::string& address) {
  QString text = QString::fromStdString(address).trimmed();
  if (text.isEmpty()) return {};
  // A bare host with a port, such as host:8080, would otherwise parse with "host" as its scheme.
  if (!text.contains(QLatin1String("://"))) text.prepend(QLatin1String("http://"));
  QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) return {};
  return url;
}

QUrl MailUrl(const std::string& address) {
  const QString text = QString::fromStdString(address).trimmed();
  if (text.isEmpty()) return {};
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(text, QUrl::DecodedMode);
  return url;
}

// True means the opener was called, not that a program opened the URL.
static bool Hand(const QUrl& url) {
  if (url.isEmpty() || !UrlOpener) return false;
  UrlOpener(url);
  return true;
}

bool OpenInBrowser(const std::string& address) { return Hand(BrowserUrl(address)); }

bool OpenMail(const std::string& address) { return Hand(MailUrl(address)); }
