/*
 * Turns a urlencoded body into a list of decoded name and value pairs. Parse splits at "&" and at
 * the first "=" before it decodes, so an encoded separator stays part of its name or value;
 * lookups then scan the stored list by name.
 */
#include "sim/FormFields.h"

#include <unordered_map>

namespace tovanu::sim {

namespace {

// Returns -1 for anything but a hex digit, which is how Decode recognises a malformed escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string FormFields::Decode(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < value.size() && HexValue(value[i + 1]) >= 0 &&
                   HexValue(value[i + 2]) >= 0) {
            // "%4A" gives 4 * 16 + 10 = 74, the letter J.
            out += static_cast<char>(HexValue(value[i + 1]) * 16 + HexValue(value[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

FormFields FormFields::Parse(std::string_view body) {
    FormFields form;
    std::unordered_map<std::string, std::size_t> index;
    std::size_t start = 0;
    // A body ending in "&" gets one more round with start at its size; the empty item found there
    // is skipped.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view item = body.substr(start, end - start);
        if (!item.empty()) {
            const std::size_t equals = item.find('=');
            std::string name = Decode(item.substr(0, equals));
            std::string value =
                equals == std::string_view::npos ? std::string() : Decode(item.substr(equals + 1));
            if (!name.empty()) {
                const auto [at, added] = index.try_emplace(name, form.fields_.size());
                if (added) {
                    form.fields_.emplace_back(std::move(name), std::move(value));
                } else {
                    // A repeated name keeps its first place in the list: "a=1&b=2&a=3" gives a=3,
                    // then b=2.
                    form.fields_[at->second].second = std::move(value);
                }
            }
        }
        start = end + 1;
    }
    return form;
}

std::optional<std::string> FormFields::Get(std::string_view name) const {
    for (const auto& field : fields_) {
        if (field.first == name) return field.second;
    }
    return std::nullopt;
}

}  // namespace tovanu::sim
