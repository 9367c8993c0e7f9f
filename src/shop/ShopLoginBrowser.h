// What the shop login needs of its embedded browser.
#pragma once

#include <string>

namespace tovanu {

class ShopLoginBrowser {
public:
    virtual ~ShopLoginBrowser() = default;

    // The outer HTML of the current page's html element, in UTF-8.
    virtual std::string PageHtmlUtf8() = 0;
    // The address the browser shows now (before or after a requested
    // navigation has loaded, as the browser reports it).
    virtual std::string CurrentUrl() = 0;
    // The browser's cookie text for the current page ("name=value; ..."),
    // GBK.
    virtual std::string CookieText() = 0;
    virtual void Navigate(const std::string& url) = 0;
};

}  // namespace tovanu
