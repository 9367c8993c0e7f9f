/*
 * Splits an http or https URL into its parts and builds the URL for libcurl from them.
 * CrackHttpUrl first ends the authority at "/", "?" or "#", then drops user information and
 * separates the port, so an "@" or ":" further on is never taken for part of the authority.
 */
#include "http/HttpUrl.h"

#include <charconv>

#include "data/Text.h"

namespace tovanu {

namespace {

std::optional<int> ParsePort(std::string_view digits) {
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars stops without an error at the first byte that is no digit, so the end check is
    // what rejects "80x".
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

std::string HttpUrl::ForCurl() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = secure ? "https://" : "http://";
    url += host;
    url += ':';
    url += std::to_string(port);
    for (const char c : objectName) {
        // Where char is signed, a byte above 0x7F would be negative and pass the test for control
        // bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        } else {
            url += c;
        }
    }
    return url;
}

bool HttpUrl::SameOrigin(const HttpUrl& other) const {
    return secure == other.secure && port == other.port && text::EqualsIgnoreCase(host, other.host);
}

std::optional<HttpUrl> CrackHttpUrl(std::string_view url) {
    HttpUrl result;
    std::string_view rest;
    if (text::StartsWith(url, "http://", true)) {
        rest = url.substr(7);
    } else if (text::StartsWith(url, "https://", true)) {
        rest = url.substr(8);
        result.secure = true;
    } else {
        return std::nullopt;
    }
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view tail = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view portText;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // A colon inside IPv6 brackets starts no port: in "[::1]" the last one comes before "]", while
    // in "[::1]:81" it comes after and splits off "81".
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    }
    if (host.empty()) return std::nullopt;
    result.host = std::string(host);
    // A bare trailing colon, as in "host:", also gets the default port.
    if (portText.empty()) {
        result.port = result.secure ? 443 : 80;
    } else if (const auto port = ParsePort(portText)) {
        result.port = *port;
    } else {
        return std::nullopt;
    }
    const std::size_t queryStart = tail.find_first_of("?#");
    const std::string_view path = tail.substr(0, queryStart);
    result.objectName = path.empty() ? "/" : std::string(tail);
    return result;
}

}  // namespace tovanu
