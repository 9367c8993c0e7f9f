// The fields of an application/x-www-form-urlencoded body, decoded the way a
// PHP site decodes $_POST: "+" is a space, %XX is a byte, a malformed escape
// stays as it is, a field without "=" has the empty value and a repeated
// name keeps its last value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovanu::sim {

class FormFields {
public:
    FormFields() = default;
    static FormFields Parse(std::string_view body);

    // The decoded value, or nullopt when the body has no such field.
    std::optional<std::string> Get(std::string_view name) const;
    // The decoded value, or the empty text.
    std::string Value(std::string_view name) const { return Get(name).value_or(std::string()); }
    bool Has(std::string_view name) const { return Get(name).has_value(); }

    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

    // One value decoded by the same rules.
    static std::string Decode(std::string_view value);

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace tovanu::sim
