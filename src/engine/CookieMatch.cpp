/*
 * Decides which cookies go with an address and builds the header text from them. CookieMatches
 * checks the secure flag and expiry, then domain and path; CookieTextFor filters with it, sorts
 * and joins. No state is kept, but expiry is read against the current clock.
 */
#include "CookieMatch.h"

#include <QDateTime>
#include <algorithm>

namespace tovanu::engine {

namespace {

bool DomainMatches(const QString& cookieDomain, const QString& host) {
    if (cookieDomain.isEmpty() || host.isEmpty()) return false;
    if (!cookieDomain.startsWith(u'.')) return host.compare(cookieDomain, Qt::CaseInsensitive) == 0;
    const QString bare = cookieDomain.mid(1);
    if (host.compare(bare, Qt::CaseInsensitive) == 0) return true;
    // The comparison keeps the leading dot, so ".example.com" takes "a.example.com" but not
    // "badexample.com".
    return host.endsWith(cookieDomain, Qt::CaseInsensitive);
}

bool PathMatches(QString cookiePath, QString requestPath) {
    if (requestPath.isEmpty()) requestPath = QStringLiteral("/");
    if (cookiePath.isEmpty()) cookiePath = QStringLiteral("/");
    if (requestPath == cookiePath) return true;
    if (!requestPath.startsWith(cookiePath)) return false;
    // "/docs" covers "/docs/a" but not "/docsearch". The request path is longer than the cookie
    // path by now, so at() stays in range.
    return cookiePath.endsWith(u'/') || requestPath.at(cookiePath.size()) == u'/';
}

}  // namespace

bool CookieMatches(const QNetworkCookie& cookie, const QUrl& url) {
    if (cookie.isSecure() &&
        url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    // Session cookies carry no expiry date, so the date is compared only for the others.
    if (!cookie.isSessionCookie() && cookie.expirationDate() <= QDateTime::currentDateTimeUtc()) {
        return false;
    }
    return DomainMatches(cookie.domain(), url.host()) &&
           PathMatches(cookie.path(), url.path(QUrl::FullyEncoded));
}

QByteArray CookieTextFor(const std::vector<QNetworkCookie>& cookies, const QUrl& url) {
    std::vector<const QNetworkCookie*> matching;
    for (const auto& cookie : cookies) {
        if (CookieMatches(cookie, url)) matching.push_back(&cookie);
    }
    // A stable sort keeps the given order among equal path lengths. It moves pointers into
    // `cookies`, not the cookies.
    std::stable_sort(matching.begin(), matching.end(), [](const auto* a, const auto* b) {
        return a->path().size() > b->path().size();
    });
    QByteArray text;
    for (const auto* cookie : matching) {
        if (!text.isEmpty()) text += "; ";
        // A cookie set without a name is sent as its value alone.
        if (!cookie->name().isEmpty()) text += cookie->name() + '=';
        text += cookie->value();
    }
    return text;
}

// Value, expiry and flags are left out, so a cookie with a changed value still counts as the same
// one.
bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
    return a.name() == b.name() && a.domain().compare(b.domain(), Qt::CaseInsensitive) == 0 &&
           a.path() == b.path();
}

}  // namespace tovanu::engine
