/*
 * Checks the text helpers that split strings, choose a name for a downloaded file and build form
 * bodies for orders and logins, comparing whole results for literal inputs with no shared state.
 */
#include "workspace/DownloadName.h"

#include <gtest/gtest.h>

#include "workspace/OrderRequest.h"

namespace tovanu {
namespace {

using Pieces = std::vector<std::string>;

TEST(DownloadName, SplitNonEmpty) {
    // The third argument caps the number of pieces and the rest is dropped: the last piece is "b",
    // not "b=c".
    EXPECT_EQ(SplitNonEmpty("a=b=c", "=", 2), (Pieces{"a", "b"}));
    EXPECT_EQ(SplitNonEmpty("a=b", "=", 2), (Pieces{"a", "b"}));
    EXPECT_EQ(SplitNonEmpty("a==b=", "="), (Pieces{"a", "b"}));
    EXPECT_EQ(SplitNonEmpty("a,b", ""), (Pieces{"a", "b"}));
    EXPECT_EQ(SplitNonEmpty("", "="), Pieces{});
}

// In these cases the header's name is used, quotes and later parameters included, when
// Content-Disposition is the last header; otherwise the URL's last non-empty segment is, with its
// query.
TEST(DownloadName, ProposedName) {
    struct Case {
        const char* headers;
        const char* url;
        const char* name;
    } cases[] = {
        {"Content-Type: x\r\nContent-Disposition: attachment; filename=orders.xls\r\n\r\n",
         "http://s/Order/export.xls", "orders.xls"},
        {"Content-Disposition: attachment; filename=orders.xls\r\nServer: y\r\n\r\n",
         "http://s/Order/export.xls", "export.xls"},
        {"Server: y\r\n\r\n", "http://s/export.php?type=1", "export.php?type=1"},
        {"Content-Disposition: attachment; filename=\"a b.xls\"; x=1\r\n\r\n", "http://s/e",
         "\"a b.xls\"; x=1"},
        {"", "http://s/dir/", "dir"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        EXPECT_EQ(ProposedDownloadName(c.headers, c.url), c.name);
    }
    EXPECT_EQ(LastUrlSegment("http://s/a/b?c=/d"), "d");
}

TEST(OrderRequest, OrderBodyAndMemberCentreLoginBody) {
    // The receipt loses its leading space, but its closing CRLF must survive as %0D%0A.
    EXPECT_EQ(BuildOrderBody(R"({"item_id":"7","lipin":"x"})", R"({"address_id":12})",
                             " a,1,p c d s,9\r\n"),
              "type_id=7&delivery=12&receipt=a%2C1%2Cp%20c%20d%20s%2C9%0D%0A");
    EXPECT_EQ(MemberCentreLoginBody("demo", "demo123"), "username=demo&password=demo123");
    EXPECT_EQ(MemberCentreLoginBody("d-e.f", "a&b+c%d=e f"),
              "username=d-e.f&password=a%26b%2Bc%25d%3De%20f");
    // The same character as UTF-8 bytes and as GBK bytes must give the same UTF-8
    // percent-encoding.
    EXPECT_EQ(MemberCentreLoginBody("\xE4\xB8\xAD", "\xD6\xD0"),
              "username=%E4%B8%AD&password=%E4%B8%AD");
}

}  // namespace
}  // namespace tovanu
