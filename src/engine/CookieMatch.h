// Which cookies a page address would be sent: domain, path and secure rules
// of RFC 6265, applied to the cookies the engine's store reports.
#pragma once

#include <QNetworkCookie>
#include <QString>
#include <QUrl>
#include <vector>

namespace tovanu::engine {

// A host-only cookie (domain without a leading dot) matches its own host
// only; a domain cookie (".example.com") matches that host and every host
// under it. The cookie path must be a path prefix of the address path at a
// "/" boundary; a secure cookie matches https addresses only; an expired
// cookie matches nothing.
bool CookieMatches(const QNetworkCookie& cookie, const QUrl& url);

// name=value of every matching cookie, the longest paths first and otherwise
// in the order given, joined by "; ".
QByteArray CookieTextFor(const std::vector<QNetworkCookie>& cookies, const QUrl& url);

// True when both are the same cookie slot: same name, domain and path.
bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b);

}  // namespace tovanu::engine
