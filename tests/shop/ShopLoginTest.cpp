// The shop login's page-loaded procedure with a scripted browser; the
// sold-orders check goes to the marketplace simulator.
#include "shop/ShopLogin.h"

#include <gtest/gtest.h>

#include "ShopSimulatorFixture.h"
#include "data/Charset.h"
#include "settings/Scrambler.h"
#include "settings/SettingsFiles.h"

namespace tovanu::test {
namespace {

using charset::Gbk;

// Each test sets the fake browser's address, HTML and cookies, calls OnPageLoaded and checks the
// view, the shared `cookie` and the settings file. A page that names the seller yields the shop
// name and logistics cookie, and sends the browser to the sold-items address. A load at that
// address yields the trade cookie, which is recorded and announced once the simulator accepts it.
class ScriptedBrowser : public ShopLoginBrowser {
public:
    std::string PageHtmlUtf8() override { return html; }
    std::string CurrentUrl() override { return url; }
    std::string CookieText() override { return cookies; }
    void Navigate(const std::string& to) override {
        navigations.push_back(to);
        // With the flag set, the new address is visible as soon as Navigate returns, so one
        // OnPageLoaded call can go on to the trade cookie. Without it a test sets `url` itself
        // before the next event.
        if (reportsNewUrlAtOnce) url = to;
    }

    std::string html, url, cookies;
    bool reportsNewUrlAtOnce = false;
    std::vector<std::string> navigations;
};

class ShopLoginTest : public ShopSimulatorTest {
protected:
    // The file holds scrambled values, so they are unscrambled with the same key before being
    // compared with plain text.
    std::string Stored(const std::string& key) {
        return UnscrambleText(settings.Read(ShopSectionName(), key), config::kScrambleKey);
    }

    // Must stay above `login`, which is constructed with it; the base's client, cookie, view and
    // run directory exist before either.
    ProfileFile settings{MainSettingsPath(runDirectory)};
    ShopLogin login{client, cookie, view, settings};
    ScriptedBrowser browser;
    void SetUp() override {
        ShopSimulatorTest::SetUp();
        // Keeps a working session's cookies for the browser to present, since several tests clear
        // `cookie` itself.
        seller = cookie.tradeCookie;
    }

    std::string seller;  // cookies of a live session of the simulator
};

const char kToolsPage[] =
    "<html><head><script>var AES_CONFIG = {};\n AES_CONFIG.appName = \"wuliu\";\n"
    " AES_CONFIG.username = \"\xE5\xB0\x8F\xE5\xBA\x97 A\";\n</script></head></html>";  // 小店 A

TEST_F(ShopLoginTest, CapturesBothCookiesWhenTheBrowserReportsTheNewAddressLate) {
    cookie = {};
    browser.url = login.StartUrl();
    browser.html = kToolsPage;
    // The extra pair makes the logistics capture differ from the later trade capture, so a mix-up
    // would show.
    browser.cookies = seller + "; only=logistics";
    login.OnPageLoaded(browser);
    EXPECT_EQ(view.shopName, "\xD0\xA1\xB5\xEA A");
    EXPECT_EQ(cookie.logisticsCookie, seller + "; only=logistics");
    EXPECT_EQ(browser.navigations, std::vector<std::string>{login.SoldItemsUrl()});
    EXPECT_EQ(Stored(kLogisticsCookieKey), cookie.logisticsCookie);
    EXPECT_EQ(Stored(ShopNameKeyName()), "\xD0\xA1\xB5\xEA A");
    // The browser still reports the start address after Navigate, so the trade step has to wait
    // for the next event.
    EXPECT_TRUE(cookie.tradeCookie.empty());
    EXPECT_TRUE(view.messages.empty());

    browser.url = "https://trade.taobao.com/trade/itemlist/list_sold_items.htm";
    browser.html = "<html><body>sold</body></html>";
    browser.cookies = seller;
    login.OnPageLoaded(browser);
    EXPECT_EQ(cookie.tradeCookie, seller);
    EXPECT_EQ(Stored(kTradeCookieKey), seller);
    EXPECT_EQ(view.messages, std::vector<std::string>{Gbk("登陆成功，请关闭对话框")});
}

TEST_F(ShopLoginTest, CapturesBothCookiesInOneEventWhenTheAddressChangesAtOnce) {
    browser.reportsNewUrlAtOnce = true;
    browser.url = login.StartUrl();
    browser.html = "<script>AES_CONFIG.username = seller;</script>";
    browser.cookies = seller;
    login.OnPageLoaded(browser);
    EXPECT_EQ(view.shopName, "seller") << "a name without quotes stands as it is";
    EXPECT_EQ(cookie.tradeCookie, seller);
    const std::vector<std::string> once{Gbk("登陆成功，请关闭对话框")};
    EXPECT_EQ(view.messages, once);
    // The sold-items page then finishes loading: no second message.
    browser.html = "<html><body>sold</body></html>";
    login.OnPageLoaded(browser);
    EXPECT_EQ(view.messages, once);
    // A new login window tells its own success.
    login.Begin();
    login.OnPageLoaded(browser);
    EXPECT_EQ(view.messages, std::vector<std::string>(2, once.front()));
}

// A window's login counts when the marketplace proves it, whether the
// cookies changed or not (a seller still logged in in the shop browser
// gets the same ones back); one whose session check fails does not count.
TEST_F(ShopLoginTest, ProvenLoginsCountWithTheSameCookiesOrNew) {
    const struct {
        const char* name;
        std::string held;     // the cookies before the window
        std::string browser;  // the cookies the login browser holds
        int successes;
    } cases[] = {
        {"same cookies as before", seller, seller, 1},
        {"new cookies", "", seller, 1},
        {"cookies of no session", seller, "stale=1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShopLogin fresh{client, cookie, view, settings};
        cookie = {c.held, c.held};
        fresh.Begin();
        browser.reportsNewUrlAtOnce = true;
        browser.url = fresh.StartUrl();
        browser.html = kToolsPage;
        browser.cookies = c.browser;
        fresh.OnPageLoaded(browser);
        fresh.OnPageLoaded(browser);  // the sold-items page loads once more
        EXPECT_EQ(fresh.Successes(), c.successes);
    }
}

TEST_F(ShopLoginTest, PagesThatDoNotNameTheSellerOnceChangeNothing) {
    cookie = {};
    // First no match, then two: the name must occur exactly once to count.
    for (const std::string& html :
         {std::string("<p>login</p>"),
          std::string("AES_CONFIG.username = \"a\"; AES_CONFIG.username = \"b\";")}) {
        browser.html = html;
        browser.url = login.StartUrl();
        browser.cookies = seller;
        login.OnPageLoaded(browser);
    }
    EXPECT_TRUE(view.shopName.empty());
    EXPECT_TRUE(cookie.logisticsCookie.empty());
    EXPECT_TRUE(browser.navigations.empty());
    // SetUp emptied the run directory, so a settings file here could come only from a write by the
    // login.
    EXPECT_FALSE(std::filesystem::exists(settings.Path()));
}

TEST_F(ShopLoginTest, OnlyTheExactSoldItemsAddressTakesTheTradeCookie) {
    cookie = {};
    browser.cookies = seller;
    // A query string is enough to make the address differ; a prefix match would wrongly take the
    // cookie.
    browser.url = login.SoldItemsUrl() + "?tab=1";
    login.OnPageLoaded(browser);
    EXPECT_TRUE(cookie.tradeCookie.empty());

    // A failed check keeps the captured cookie but records nothing.
    browser.url = login.SoldItemsUrl();
    browser.cookies = "cookie2=stale";
    login.OnPageLoaded(browser);
    EXPECT_EQ(cookie.tradeCookie, "cookie2=stale");
    EXPECT_TRUE(settings.Read(ShopSectionName(), kTradeCookieKey).empty());
    EXPECT_TRUE(view.messages.empty());
}

}  // namespace
}  // namespace tovanu::test
