/*
 * Pins down which stored cookies go with a request and how they are written into one text.
 * CookieMatches decides for a single cookie and URL by host, path and the secure flag, and a table
 * of pairs covers it. CookieTextFor takes a whole list, drops cookies that have expired or do not
 * match, sorts the rest and joins them with "; ". The cookies come from a small helper that gives
 * them all the value "v", so the expected texts differ by name alone.
 */
#include "CookieMatch.h"

#include <gtest/gtest.h>
#include <QDateTime>

namespace tovanu::engine {
namespace {

// Sets no expiration date, which makes a session cookie; a test about expiry has to add the date
// itself.
QNetworkCookie Cookie(const char* name, const char* domain, const char* path, bool secure = false) {
    QNetworkCookie cookie(name, "v");
    cookie.setDomain(QString::fromLatin1(domain));
    cookie.setPath(QString::fromLatin1(path));
    cookie.setSecure(secure);
    return cookie;
}

TEST(CookieMatch, DomainPathAndSecureRules) {
    struct Case {
        QNetworkCookie cookie;
        const char* url;
        bool matches;
    } cases[] = {
        {Cookie("a", "shop.example", "/"), "http://shop.example/x", true},
        {Cookie("a", "shop.example", "/"), "http://SHOP.example/x", true},
        // Host-only: not for other hosts under it.
        {Cookie("a", "shop.example", "/"), "http://www.shop.example/", false},
        {Cookie("a", ".shop.example", "/"), "http://www.shop.example/", true},
        {Cookie("a", ".shop.example", "/"), "http://shop.example/", true},
        {Cookie("a", ".shop.example", "/"), "http://badshop.example/", false},
        {Cookie("a", "shop.example", "/"), "http://example/", false},
        // Path prefix at a "/" boundary.
        {Cookie("a", "h", "/trade"), "http://h/trade", true},
        {Cookie("a", "h", "/trade"), "http://h/trade/list.htm", true},
        {Cookie("a", "h", "/trade"), "http://h/trademark", false},
        {Cookie("a", "h", "/trade/"), "http://h/trade/x", true},
        {Cookie("a", "h", "/trade/"), "http://h/trade", false},
        {Cookie("a", "h", "/"), "http://h", true},
        // Secure cookies on https only.
        {Cookie("a", "h", "/", true), "http://h/", false},
        {Cookie("a", "h", "/", true), "https://h/", true},
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the streamed cookie and URL
        // tell which row failed.
        EXPECT_EQ(CookieMatches(c.cookie, QUrl(QString::fromLatin1(c.url))), c.matches)
            << c.cookie.toRawForm().toStdString() << " / " << c.url;
    }
}

TEST(CookieMatch, ExpiredCookiesAreLeftOut) {
    QNetworkCookie old = Cookie("old", "h", "/");
    // A minute in the past and an hour ahead leave enough margin that the time the test takes
    // cannot change the result.
    old.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-60));
    QNetworkCookie fresh = Cookie("fresh", "h", "/");
    fresh.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600));
    EXPECT_EQ(CookieTextFor({old, fresh}, QUrl("http://h/")), "fresh=v");
}

TEST(CookieMatch, TextPutsLongerPathsFirstAndKeepsOrderOtherwise) {
    std::vector<QNetworkCookie> cookies{Cookie("b", "h", "/"), Cookie("deep", "h", "/a/b"),
                                        Cookie("a", "h", "/"), Cookie("mid", "h", "/a"),
                                        Cookie("other", "x", "/")};
    // With no name, the cookie appears as its bare value, without a leading "=".
    QNetworkCookie nameless("", "bare");
    nameless.setDomain("h");
    nameless.setPath("/");
    cookies.push_back(nameless);
    // Path lengths 4, 2 and 1 put deep before mid before the rest. The three cookies on "/" tie
    // and stay in list order, so b precedes a; other belongs to host x and drops out.
    EXPECT_EQ(CookieTextFor(cookies, QUrl("http://h/a/b/c")), "deep=v; mid=v; b=v; a=v; bare");
    EXPECT_EQ(CookieTextFor(cookies, QUrl("http://none/")), "");
}

}  // namespace
}  // namespace tovanu::engine
