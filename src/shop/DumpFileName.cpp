/*
 * Builds a file name from a trade id by replacing unsuitable bytes one for one, then checking the
 * result against the reserved device names.
 */
#include "shop/DumpFileName.h"

#include <array>

#include "data/Text.h"

namespace tovanu {

std::string DumpFileName(std::string_view tradeId) {
    std::string name;
    name.reserve(tradeId.size() + 6);
    for (const char c : tradeId) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += safe ? c : '_';
    }
    static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
    // Windows ignores case in device names and reserves them even with an extension, so "con"
    // becomes "_con.html". "COM10" has five characters and gets no prefix.
    const std::string upper = text::ToUpperAscii(name);
    bool device = false;
    for (const std::string_view reserved : kDevices)
        device = device || upper == reserved;
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
        upper[3] >= '1' && upper[3] <= '9') {
        device = true;
    }
    return (device ? "_" : "") + name + ".html";
}

}  // namespace tovanu
