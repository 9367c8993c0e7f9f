#include "shop/ShopLogin.h"

#include <algorithm>

#include "data/Charset.h"
#include "settings/Scrambler.h"
#include "settings/SettingsFiles.h"
#include "shop/CollectBetween.h"

namespace tovanu {

ShopLogin::ShopLogin(ShopClient& client, ShopCookie& cookie, ShopView& view,
                     ProfileFile mainSettings)
    : client_(client), cookie_(cookie), view_(view), mainSettings_(std::move(mainSettings)) {}

void ShopLogin::Begin() {
    succeeded_ = false;
}

std::string ShopLogin::StartUrl() const {
    return client_.Hosts().LogisticsOrigin() + "/user/logis_tools.htm";
}

std::string ShopLogin::SoldItemsUrl() const {
    return client_.Hosts().TradeOrigin() + "/trade/itemlist/list_sold_items.htm";
}

std::string ShopLogin::SuccessText() {
    return charset::Gbk("登陆成功，请关闭对话框");
}

void ShopLogin::OnPageLoaded(ShopLoginBrowser& browser) {
    const std::string html = charset::Utf8ToGbk(browser.PageHtmlUtf8());
    // Two pieces are enough to tell "exactly one" from "more".
    CollectOptions firstTwo;
    firstTwo.maxResults = 2;
    const std::vector<std::string> names =
        CollectBetween(html, "AES_CONFIG.username = ", ";", firstTwo);
    if (names.size() == 1) {
        cookie_.logisticsCookie = browser.CookieText();
        std::string name = names.front();
        std::erase(name, '"');
        view_.SetShopName(name);
        mainSettings_.Write(ShopSectionName(), kLogisticsCookieKey,
                            ScrambleText(cookie_.logisticsCookie, config::kScrambleKey));
        mainSettings_.Write(ShopSectionName(), ShopNameKeyName(),
                            ScrambleText(view_.ShopName(), config::kScrambleKey));
        browser.Navigate(SoldItemsUrl());
    }
    if (browser.CurrentUrl() == SoldItemsUrl()) {
        // Taken before the check and kept whatever its outcome.
        cookie_.tradeCookie = browser.CookieText();
        if (client_.CheckSession()) {
            mainSettings_.Write(ShopSectionName(), kTradeCookieKey,
                                ScrambleText(cookie_.tradeCookie, config::kScrambleKey));
            // The sold-items page may finish loading more than once (the
            // address seen at once, then its load): one message a login.
            if (!succeeded_) {
                view_.ShowMessage(SuccessText());
                ++successes_;
            }
            succeeded_ = true;
        }
    }
}

}  // namespace tovanu
