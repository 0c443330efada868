#pragma once
// The About page's links. The addresses come from a package, so they are
// handed to the desktop as URLs (never through a shell or a command line),
// and only web and mail addresses are opened.

#include <QUrl>
#include <functional>
#include <string>

// The web address for a stored web-site text: http and https are taken as
// they stand, a text without a scheme is taken as a host and gets "http://".
// Anything else (another scheme, an empty or unreadable text) gives an empty
// URL.
QUrl BrowserUrl(const std::string& address);

// "mailto:" + address, with the address kept as one path: a "?" or "&" in it
// cannot add header fields (subject, attachments, ...) to the new mail.
// An empty address gives an empty URL.
QUrl MailUrl(const std::string& address);

// Hands the URL to the desktop's default program for it; tests replace it.
extern std::function<void(const QUrl& url)> UrlOpener;

// Both return whether an address was handed on.
bool OpenInBrowser(const std::string& address);
bool OpenMail(const std::string& address);
