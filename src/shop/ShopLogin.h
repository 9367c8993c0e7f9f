// The page-loaded procedure of the shop login window, without the window.
//
// The seller logs in inside the browser, which starts at the logistics
// host's tools page. A page that names the seller exactly once in
// "AES_CONFIG.username = ...;" gives the logistics cookie and the shop name;
// the browser then moves to the trade host's sold-items page, whose cookies
// become the trade cookie, proven by one sold-orders query. The cookies and
// the shop name are recorded scrambled in [店铺] of the main settings file.
#pragma once

#include <string>

#include "settings/ProfileFile.h"
#include "shop/ShopClient.h"
#include "shop/ShopCookie.h"
#include "shop/ShopLoginBrowser.h"
#include "shop/ShopView.h"

namespace tovanu {

class ShopLogin {
public:
    // `mainSettings` is RunDirectory/Config.ini.
    ShopLogin(ShopClient& client, ShopCookie& cookie, ShopView& view, ProfileFile mainSettings);

    // A new login window opens: its success is told once more.
    void Begin();
    // Where the browser starts: the logistics host's tools page.
    std::string StartUrl() const;
    // The trade host's sold-items page, compared exactly (no query).
    std::string SoldItemsUrl() const;

    // Runs on every finished page load of the login browser.
    void OnPageLoaded(ShopLoginBrowser& browser);

    static std::string SuccessText();

    // How many login windows ended in a proven login (once a window), the
    // cookies new or the same as before: a caller compares the counts before
    // and after a window to learn whether the seller logged in.
    int Successes() const { return successes_; }

private:
    ShopClient& client_;
    ShopCookie& cookie_;
    ShopView& view_;
    ProfileFile mainSettings_;
    bool succeeded_ = false;  // the success was told in this window
    int successes_ = 0;
};

}  // namespace tovanu
