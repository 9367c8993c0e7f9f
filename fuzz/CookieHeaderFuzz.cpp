// Cookie and header utilities over arbitrary pieces of input: no crash, and
// the invariants the request routines rely on hold.
//
// Input: a header block, a kept cookie text, a header name and two markers,
// separated by zero bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/Text.h"
#include "http/CookieUtils.h"
#include "http/HeaderUtils.h"

namespace {

std::vector<std::string> Pieces(std::string_view input, std::size_t count) {
    std::vector<std::string> pieces;
    while (pieces.size() + 1 < count) {
        const auto zero = input.find('\0');
        if (zero == std::string_view::npos) break;
        pieces.emplace_back(input.substr(0, zero));
        input.remove_prefix(zero + 1);
    }
    pieces.emplace_back(input);
    pieces.resize(count);
    return pieces;
}

bool HasGbkLeadByte(std::string_view text) {
    for (const char c : text) {
        if (tovanu::text::IsGbkLeadByte(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovanu;
    const auto pieces = Pieces(std::string_view(reinterpret_cast<const char*>(data), size), 5);
    const std::string& block = pieces[0];
    const std::string& kept = pieces[1];
    const std::string& name = pieces[2];

    // Names normalise once and for all; no trailing CR LF (a lone GBK lead
    // byte may swallow the CR of a line break, so only checked without them).
    const std::string normalized = NormalizeHeaderNames(block);
    Check(NormalizeHeaderNames(normalized) == normalized);
    if (!HasGbkLeadByte(block)) Check(!text::EndsWith(normalized, "\r\n"));

    // Only lines that start "Set-Cookie: " contribute.
    const std::string collected = CollectReplyCookies(block);
    if (text::Find(block, "Set-Cookie: ") == text::kNotFound) Check(collected.empty());

    for (const std::string& incoming : {collected, pieces[3]}) {
        std::string current = kept;
        const std::string merged = MergeCookies(current, incoming);
        Check(merged == current);
        for (const auto& item : text::Split(merged, "; ")) {
            Check(!text::EndsWith(item, "=deleted"));
        }
        // No item twice (an empty reply item may leave a trailing "; ").
        auto items = text::Split(merged, "; ");
        std::sort(items.begin(), items.end());
        Check(std::adjacent_find(items.begin(), items.end()) == items.end());
        CookieName(merged);
    }

    const std::string value = HeaderValueByName(block, name);
    if (!value.empty()) Check(block.find(name + ": " + value) != std::string::npos);

    const std::string between = TextBetween(block, pieces[3], pieces[4]);
    if (!between.empty()) {
        const std::string quote = "#\xD2\xFD\xBA\xC5";
        const std::string start = text::ReplaceAll(pieces[3], quote, "\"");
        const std::string end = text::ReplaceAll(pieces[4], quote, "\"");
        Check(block.find(start + between + end) != std::string::npos);
    }

    HeaderLineName(block);
    HeaderLineValue(block);
    TextAfterLast(block, name);
    TextBefore(block, name);
    Check(Base64Encode(name).size() == (name.size() + 2) / 3 * 4);
    return 0;
}
