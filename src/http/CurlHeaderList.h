// RAII owner of a libcurl header list (curl_slist).
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace tovanu {

class CurlHeaderList {
public:
    // Adds one header line to send as it is. A line whose value is blank is
    // sent as an empty header (libcurl would otherwise read "Name:" as "do
    // not send Name"). False when the line cannot be stored, and for a line
    // holding CR, LF or NUL, which would reach the wire as a header line of
    // its own or cut the line short.
    bool Add(std::string_view line);
    // Keeps libcurl from sending its own default header `name` (Accept,
    // Expect, Content-Type ...). A line of the same name added with Add()
    // is still sent.
    bool RemoveDefault(std::string_view name);

    curl_slist* get() const { return list_.get(); }
    bool empty() const { return list_ == nullptr; }

private:
    bool Append(const std::string& line);

    struct Deleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, Deleter> list_;
};

}  // namespace tovanu
