// CrackHttpUrl on arbitrary text (redirect targets come from servers): a URL
// that splits has a host, a port in range and an object name starting with
// "/", and the URL made for libcurl carries no raw space or control byte.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/HttpUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = tovanu::CrackHttpUrl(text);
    if (!url) return 0;
    if (url->host.empty() || url->port < 1 || url->port > 65535 || url->objectName.empty() ||
        url->objectName.front() != '/') {
        std::abort();
    }
    const std::string forCurl = url->ForCurl();
    // Everything after scheme and host: the port and the object name.
    for (std::size_t i = (url->secure ? 8 : 7) + url->host.size(); i < forCurl.size(); ++i) {
        const auto byte = static_cast<unsigned char>(forCurl[i]);
        if (byte <= 0x20 || byte == 0x7F) std::abort();
    }
    const auto again = tovanu::CrackHttpUrl(forCurl);
    if (!again || again->secure != url->secure || again->port != url->port) std::abort();
    return 0;
}
