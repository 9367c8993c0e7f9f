// One JSON value (the root) with queries and updates by path.
//
// Text in and out is GBK: parsed text is decoded from GBK (so a non-ASCII
// character may come as GBK bytes or as a \u escape), and every text result
// is encoded back, with "?" for what GBK cannot hold. Numbers are doubles.
// U+2400 inside a text value stands for a backslash: SetValue stores each
// backslash that way and every text that leaves the document turns it back.
//
// Paths: "" is the root; "info.username" and "list[2]" walk members and
// array elements; "[0]" subscripts the root. A path that cannot be read is a
// missing value. No operation throws: failures give the empty result.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tovanu {

class JsonDocument {
public:
    // Kinds reported by GetType.
    enum Type { kMissing = 0, kBoolean = 1, kNumber = 2, kObject = 4, kArray = 5, kText = 6 };

    // Deepest nesting of arrays and objects that a document holds; deeper
    // text does not parse and deeper updates are refused.
    static constexpr int kMaxDepth = 512;

    // A new document holds an empty object.
    JsonDocument();
    ~JsonDocument();
    JsonDocument(const JsonDocument& other);
    JsonDocument& operator=(const JsonDocument& other);
    JsonDocument(JsonDocument&& other) noexcept;
    JsonDocument& operator=(JsonDocument&& other) noexcept;

    // Replaces the root by the value read from `text`. True when that value is
    // present and not null; "" leaves no root, invalid JSON leaves null.
    bool Parse(std::string_view text);
    // The value rendered as a script renders it: "" for null and missing,
    // "[object Object]", array elements joined by commas.
    std::string GetText(std::string_view path) const;
    // Number of elements of the array at the path, otherwise 0.
    int GetCount(std::string_view path) const;
    // A new document holding a copy of the value; no root when it is missing.
    JsonDocument GetObject(std::string_view path) const;
    // A new document holding a copy of element `index` of the array at the
    // path; no root when there is no such element.
    JsonDocument GetArrayItem(int index, std::string_view path = {}) const;
    // The root as compact JSON: "null" for a null root, "" for none.
    std::string ToJson() const;

    // The root becomes an empty object.
    bool Clear();
    // Present and not null.
    bool Exists(std::string_view path) const;
    int GetType(std::string_view path) const;
    // The value as compact JSON, "" when missing.
    std::string GetJson(std::string_view path) const;
    // Element `index` as JSON (asJson), or as text when it is a text (else "").
    std::string GetArrayItemText(int index, std::string_view path, bool asJson) const;
    // The value as a script converts it to a number; 0 when missing or not a number.
    double GetNumber(std::string_view path) const;
    // Names of the object's members in order; empty for anything else.
    int GetMemberNames(std::string_view path, std::vector<std::string>& names) const;
    // Texts, numbers and booleans inside the object or array, rendered as by
    // GetText; with `recursive`, nested containers are walked depth first.
    int GetLeafValues(std::string_view path, bool recursive,
                      std::vector<std::string>& values) const;

    // Sets the value at the path to the text `value` (backslashes held as
    // U+2400), or with `asJson` to the parsed JSON, merged into an object
    // already there. The parent of the value must exist.
    bool SetValue(std::string_view path, std::string_view value, bool asJson);
    bool SetNumber(std::string_view path, double number);
    // Adds the value to the array at the path (which becomes an empty array
    // first when it is anything else), at the end or at the front.
    bool Append(std::string_view value, std::string_view path, bool asJson, bool atFront);
    bool SetArrayItem(int index, std::string_view path, std::string_view value, bool asJson);
    bool RemoveArrayItem(int index, std::string_view path);
    // Deletes the member; true also when it was absent.
    bool Remove(std::string_view path);

private:
    using Value = nlohmann::ordered_json;

    // Absent root when null.
    std::unique_ptr<Value> root_;
};

}  // namespace tovanu
