// The parts of an http or https URL that a request needs, and the URL that
// libcurl is given for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovanu {

struct HttpUrl {
    bool secure = false;
    std::string host;  // as written, IPv6 addresses with their brackets
    int port = 80;
    std::string objectName;  // path and query, starting with "/"

    // scheme://host:port/object for libcurl. Spaces and control bytes of the
    // object name are percent-encoded (libcurl refuses them raw); every other
    // byte goes on the wire as it is.
    std::string ForCurl() const;
    // Same scheme, host (ASCII case-insensitive) and port.
    bool SameOrigin(const HttpUrl& other) const;
};

// Splits an absolute http or https URL the way the platform's URL cracker
// does: the scheme (case-insensitive) is required; user information is
// dropped; the port defaults by scheme and must lie in 1..65535; the object
// name is the path followed by the query, or "/" (query dropped) when the
// path is empty. std::nullopt when the URL cannot be split.
std::optional<HttpUrl> CrackHttpUrl(std::string_view url);

}  // namespace tovanu
