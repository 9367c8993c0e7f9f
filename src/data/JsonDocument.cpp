#include "data/JsonDocument.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "data/Charset.h"
#include "data/NumberText.h"

namespace tovanu {

namespace {

using Json = nlohmann::ordered_json;

// U+2400 SYMBOL FOR NULL, the stand-in for a backslash inside text values.
constexpr std::string_view kBackslashStandIn = "\xE2\x90\x80";

// Runs `body`, turning any exception (memory exhaustion, a library error)
// into `fallback`.
template <class Result, class Body>
Result NoThrow(Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// True when no byte has its high bit set; eight bytes at a time.
bool IsAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; left > 0; ++p, --left) {
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    }
    return true;
}

// Position of the first byte at or after `from` with its high bit set, or
// the size of the text.
std::size_t FindNonAscii(std::string_view text, std::size_t from) {
    const std::size_t size = text.size();
    while (from + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + from, 8);
        if (word & 0x8080808080808080ULL) break;
        from += 8;
    }
    while (from < size && static_cast<unsigned char>(text[from]) < 0x80) {
        ++from;
    }
    return from;
}

// GBK text decoded to UTF-8. Only the stretches that hold non-ASCII bytes go
// through the converter; ASCII between them is copied. A stretch ends at a
// byte below 0x40, which can never be the second byte of a GBK character, so
// the result is the same as decoding the whole text at once.
std::string DecodeGbk(std::string_view gbk) {
    constexpr std::size_t kJoinGap = 32;  // ASCII gap that still joins two stretches
    const std::size_t size = gbk.size();
    std::string out;
    out.reserve(size + size / 2);
    std::size_t copied = 0;
    for (std::size_t start = FindNonAscii(gbk, 0); start < size;) {
        std::size_t end = start;
        for (;;) {
            while (end < size && static_cast<unsigned char>(gbk[end]) >= 0x40) {
                ++end;
            }
            const std::size_t window = std::min(size, end + kJoinGap);
            const std::size_t next = FindNonAscii(gbk.substr(0, window), end);
            if (next == window) break;
            end = next;
        }
        out.append(gbk.substr(copied, start - copied));
        out += charset::GbkToUtf8(gbk.substr(start, end - start));
        copied = end;
        start = FindNonAscii(gbk, end);
    }
    out.append(gbk.substr(copied));
    return out;
}

// UTF-8 form of GBK text; ASCII text is used as it stands.
class Utf8Text {
public:
    explicit Utf8Text(std::string_view gbk) {
        if (IsAscii(gbk)) {
            view_ = gbk;
        } else {
            storage_ = DecodeGbk(gbk);
            view_ = storage_;
        }
    }
    std::string_view view() const { return view_; }

private:
    std::string storage_;
    std::string_view view_;
};

// Text leaving the document: U+2400 becomes a backslash, then GBK.
std::string ToGbkText(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    if (utf8.find(kBackslashStandIn) == std::string_view::npos) return charset::Utf8ToGbk(utf8);
    std::string replaced;
    replaced.reserve(utf8.size());
    std::size_t at = 0;
    for (std::size_t found; (found = utf8.find(kBackslashStandIn, at)) != std::string_view::npos;
         at = found + kBackslashStandIn.size()) {
        replaced.append(utf8.substr(at, found - at));
        replaced += '\\';
    }
    replaced.append(utf8.substr(at));
    return charset::Utf8ToGbk(replaced);
}

// A text value as SetValue stores it: UTF-8 with each backslash as U+2400.
Json StoredText(std::string_view gbk) {
    const Utf8Text utf8(gbk);
    std::string stored;
    stored.reserve(utf8.view().size());
    for (char c : utf8.view()) {
        if (c == '\\') {
            stored += kBackslashStandIn;
        } else {
            stored += c;
        }
    }
    return Json(std::move(stored));
}

// Builds a value from parser events, refusing nesting deeper than
// JsonDocument::kMaxDepth so that no later walk can run out of stack. The
// members of an open object are gathered in a reused list and moved into the
// object once it closes, which saves the object's repeated regrowth.
// Numbers of a text that read as an infinity: their places among the
// text's numbers, ascending, each with its sign (true: negative).
using Infinities = std::vector<std::pair<std::size_t, bool>>;

class DomBuilder {
public:
    DomBuilder(Json& root, const Infinities& infinities) : root_(root), infinities_(infinities) {}

    int deepest() const { return deepest_; }

    bool null() { return Put(nullptr) != nullptr; }
    bool boolean(bool value) { return Put(value) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return PutNumber(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return PutNumber(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) {
        return PutNumber(Json(value));
    }
    bool string(Json::string_t& value) { return Put(std::move(value)) != nullptr; }
    bool binary(Json::binary_t& value) { return Put(Json::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t) { return Open(Json::value_t::object); }
    bool start_array(std::size_t) { return Open(Json::value_t::array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(Json::string_t& name) {
        // A repeated name overwrites the earlier value where it stands.
        auto& members = pending_[open_.size() - 1];
        for (auto& member : members) {
            if (member.first == name) {
                member_ = &member.second;
                return true;
            }
        }
        members.emplace_back(std::move(name), Json());
        member_ = &members.back().second;
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

private:
    using Member = std::pair<Json::string_t, Json>;

    bool PutNumber(Json&& value) {
        const std::size_t place = numbers_++;
        if (nextInfinity_ < infinities_.size() && infinities_[nextInfinity_].first == place) {
            const bool negative = infinities_[nextInfinity_++].second;
            const double infinity = std::numeric_limits<double>::infinity();
            return Put(Json(negative ? -infinity : infinity)) != nullptr;
        }
        return Put(std::move(value)) != nullptr;
    }

    Json* Put(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool Open(Json::value_t type) {
        if (static_cast<int>(open_.size()) >= JsonDocument::kMaxDepth) return false;
        open_.push_back(Put(Json(type)));
        if (pending_.size() < open_.size()) pending_.emplace_back();
        deepest_ = std::max(deepest_, static_cast<int>(open_.size()));
        return true;
    }
    bool Close() {
        Json& container = *open_.back();
        auto& members = pending_[open_.size() - 1];
        if (container.is_object()) {
            auto& object = container.get_ref<Json::object_t&>();
            object.reserve(members.size());
            for (auto& member : members) {
                object.emplace_back(std::move(member.first), std::move(member.second));
            }
            members.clear();
        }
        open_.pop_back();
        return true;
    }

    Json& root_;
    const Infinities& infinities_;
    std::size_t nextInfinity_ = 0;
    std::size_t numbers_ = 0;
    std::vector<Json*> open_;  // the containers being filled, innermost last
    // Members gathered for the open object at each depth. A deque, so that
    // adding a depth moves no list whose elements are being filled.
    std::deque<std::vector<Member>> pending_;
    Json* member_ = nullptr;
    int deepest_ = 0;
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of the \u escape at `at` (the backslash), or -1.
long EscapedUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (!IsHexDigit(text[i])) return -1;
        unit = unit * 16 + (text[i] <= '9' ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
    }
    return unit;
}

bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// True for a number token too large in magnitude for a double (not for one
// too small, which reads as 0 as it should).
bool Overflows(std::string_view token) {
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc::result_out_of_range) return false;
    // Out of range either way: the decimal exponent of the first significant digit decides.
    const std::size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        for (const char c : digits) {
            if (c < '0' || c > '9') break;
            exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
        }
        if (negative) exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;
    const long long shift = first < point ? static_cast<long long>(point - first) - 1
                                          : -static_cast<long long>(first - point);
    return exponent + shift > 0;
}

// The text rewritten so that the parser reads it as the script engine does:
// a number beyond the range of a double becomes 0, and its place goes to
// `infinities` (it reads as an infinity); a \u escape of an unpaired
// surrogate becomes "?", the character that it gives in GBK. nullopt when
// the text holds neither.
std::optional<std::string> Repaired(std::string_view utf8, Infinities& infinities) {
    std::string out;
    bool changed = false;
    bool inString = false;
    std::size_t numbers = 0;
    std::size_t copied = 0;
    const auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
        if (!changed) out.reserve(utf8.size());
        changed = true;
        out.append(utf8.substr(copied, from - copied)).append(with);
        copied = to;
    };
    for (std::size_t at = 0; at < utf8.size();) {
        const char c = utf8[at];
        if (inString) {
            if (c == '"') inString = false;
            if (c != '\\') {
                ++at;
                continue;
            }
            const long unit = EscapedUnit(utf8, at);
            if (unit < 0xD800 || unit > 0xDFFF) {
                at += 2;  // any other escape, or a broken one the parser refuses
                continue;
            }
            const long low = unit <= 0xDBFF ? EscapedUnit(utf8, at + 6) : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                at += 12;
                continue;
            }
            replace(at, at + 6, "?");
            at += 6;
            continue;
        }
        if (c == '"') {
            inString = true;
            ++at;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < utf8.size() && IsNumberByte(utf8[end]))
            ++end;
        if (Overflows(utf8.substr(at, end - at))) {
            infinities.emplace_back(numbers, c == '-');
            replace(at, end, "0");
        }
        ++numbers;
        at = end;
    }
    if (!changed) return std::nullopt;
    out.append(utf8.substr(copied));
    return out;
}

// Parses UTF-8 JSON. False for invalid or too deeply nested text; `depth`
// is the deepest nesting of arrays and objects.
bool ParseUtf8(std::string_view utf8, Json& value, int& depth) {
    const auto parse = [&value, &depth](std::string_view text, const Infinities& infinities) {
        DomBuilder builder(value, infinities);
        const bool parsed = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                            Json::input_format_t::json, true, false);
        depth = builder.deepest();
        return parsed;
    };
    if (parse(utf8, {})) return true;
    // Numbers out of range and lone surrogates, which the parser refuses,
    // are read as the script engine reads them.
    Infinities infinities;
    const std::optional<std::string> repaired = Repaired(utf8, infinities);
    return repaired && parse(*repaired, infinities);
}

// A value given to an update: parsed JSON or a stored text.
bool MakeValue(std::string_view gbk, bool asJson, Json& value, int& depth) {
    if (!asJson) {
        value = StoredText(gbk);
        depth = 0;
        return true;
    }
    const Utf8Text utf8(gbk);
    return ParseUtf8(utf8.view(), value, depth);
}

double NumberOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return static_cast<double>(value.get_ref<const Json::number_integer_t&>());
        case Json::value_t::number_unsigned:
            return static_cast<double>(value.get_ref<const Json::number_unsigned_t&>());
        case Json::value_t::number_float:
            return value.get_ref<const Json::number_float_t&>();
        default:
            return 0;
    }
}

// ---- Paths ----

struct Step {
    bool isIndex = false;
    std::string_view name;
    std::size_t index = 0;
};

// Splits a path into steps: names joined by "." and "[n]" subscripts; a
// path that starts with "[" subscripts the root.
class PathReader {
public:
    enum class Result { kStep, kEnd, kBad };

    explicit PathReader(std::string_view path)
        : begin_(path.data()), at_(path.data()), end_(path.data() + path.size()) {}

    Result Next(Step& step) {
        const char* p = at_;
        if (p == end_) return Result::kEnd;
        if (*p == '[') {
            const char* const digits = ++p;
            std::size_t index = 0;
            for (; p != end_ && static_cast<unsigned char>(*p - '0') < 10; ++p) {
                index = index * 10 + (*p - '0');
            }
            // More digits than an index can hold: out of range, whatever they say.
            if (p - digits > kMaxIndexDigits) index = std::numeric_limits<std::size_t>::max();
            if (p == digits || p == end_ || *p != ']') return Result::kBad;
            step.isIndex = true;
            step.index = index;
            at_ = p + 1;
            return Result::kStep;
        }
        if (p != begin_ && *p++ != '.') return Result::kBad;
        const char* const name = p;
        while (p != end_ && !kIsDelimiter[static_cast<unsigned char>(*p)]) {
            ++p;
        }
        if (p == name) return Result::kBad;
        step.isIndex = false;
        step.name = std::string_view(name, p - name);
        at_ = p;
        return Result::kStep;
    }

private:
    static constexpr std::ptrdiff_t kMaxIndexDigits = 18;
    static constexpr auto kIsDelimiter = [] {
        std::array<bool, 256> table{};
        table['.'] = table['['] = table[']'] = true;
        return table;
    }();
    const char* begin_;
    const char* at_;
    const char* end_;
};

Json* Member(Json& object, std::string_view name) {
    for (auto& member : object.get_ref<Json::object_t&>()) {
        const std::string& key = member.first;
        if (key.size() == name.size() &&
            (name.empty() ||
             (key[0] == name[0] && std::memcmp(key.data(), name.data(), name.size()) == 0))) {
            return &member.second;
        }
    }
    return nullptr;
}

Json* Child(Json* node, const Step& step) {
    if (step.isIndex) {
        if (!node->is_array()) return nullptr;
        auto& elements = node->get_ref<Json::array_t&>();
        return step.index < elements.size() ? &elements[step.index] : nullptr;
    }
    return node->is_object() ? Member(*node, step.name) : nullptr;
}

// The value at the path, or nullptr when it is missing.
Json* Find(Json* root, std::string_view gbkPath) {
    if (root == nullptr) return nullptr;
    const Utf8Text path(gbkPath);
    PathReader reader(path.view());
    Json* node = root;
    for (Step step;;) {
        switch (reader.Next(step)) {
            case PathReader::Result::kEnd:
                return node;
            case PathReader::Result::kBad:
                return nullptr;
            case PathReader::Result::kStep:
                node = Child(node, step);
                if (node == nullptr) return nullptr;
        }
    }
}

// Where an update lands: the existing parent of the last step, or the root
// itself for the empty path. `depth` is the number of steps.
struct Target {
    bool isRoot = true;
    Json* parent = nullptr;
    Step last;
    std::string pathStorage;  // keeps `last.name` alive
    int depth = 0;
};

bool FindTarget(Json* root, std::string_view gbkPath, Target& target) {
    const Utf8Text path(gbkPath);
    target.pathStorage.assign(path.view());
    PathReader reader(target.pathStorage);
    Json* node = root;
    for (Step step;;) {
        switch (reader.Next(step)) {
            case PathReader::Result::kEnd:
                target.parent = node;
                return true;
            case PathReader::Result::kBad:
                return false;
            case PathReader::Result::kStep:
                if (!target.isRoot) {
                    node = Child(node, target.last);
                } else if (node == nullptr) {
                    return false;
                }
                if (node == nullptr) return false;
                target.isRoot = false;
                target.last = step;
                ++target.depth;
        }
    }
}

// The slot the last step names: an existing element, or a member that is
// created (as null) when absent.
Json* Slot(const Target& target) {
    Json& parent = *target.parent;
    if (target.last.isIndex) {
        if (!parent.is_array() || target.last.index >= parent.size()) return nullptr;
        return &parent[target.last.index];
    }
    if (!parent.is_object()) return nullptr;
    if (Json* member = Member(parent, target.last.name)) return member;
    return &parent[std::string(target.last.name)];
}

// Merges `source` into the object `target`: absent, text and boolean members
// (and, by choice, numbers and nulls) are replaced; objects merge by the same
// rule; an array given an array gets its elements appended; any other pairing
// is replaced. A source that is not an object replaces the target.
void Merge(Json& target, Json&& source) {
    if (!target.is_object() || !source.is_object()) {
        target = std::move(source);
        return;
    }
    for (auto& member : source.get_ref<Json::object_t&>()) {
        Json* existing = Member(target, member.first);
        if (existing == nullptr) {
            target[member.first] = std::move(member.second);
        } else if (existing->is_object() && member.second.is_object()) {
            Merge(*existing, std::move(member.second));
        } else if (existing->is_array() && member.second.is_array()) {
            for (auto& element : member.second) {
                existing->push_back(std::move(element));
            }
        } else {
            *existing = std::move(member.second);
        }
    }
}

// ---- Rendering ----

// GetText rendering, in UTF-8 (before the U+2400 replacement).
void AppendRendered(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::string:
            out += value.get_ref<const std::string&>();
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            AppendNumberText(out, NumberOf(value));
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::object:
            out += "[object Object]";
            break;
        case Json::value_t::array: {
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                AppendRendered(element, out);
            }
            break;
        }
        default:
            break;
    }
}

std::string Rendered(const Json& value) {
    if (value.is_string()) return ToGbkText(value.get_ref<const std::string&>());
    std::string utf8;
    AppendRendered(value, utf8);
    return ToGbkText(utf8);
}

// True for the characters that compact JSON writes as \u escapes.
bool NeedsUnicodeEscape(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) ||
           c == 0x70F || c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF0 && c <= 0xFFFF);
}

// Writes a quoted JSON text. U+2400 goes out as a bare backslash.
void WriteString(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        // Plain ASCII runs are copied at once.
        const auto* run = p;
        while (p < end && *p >= 0x20 && *p < 0x7F && *p != '"' && *p != '\\') {
            ++p;
        }
        out.append(reinterpret_cast<const char*>(run), p - run);
        if (p == end) break;

        const unsigned char lead = *p;
        char32_t c = lead;
        int length = 1;
        if (lead >= 0xC0 && lead < 0xE0 && end - p >= 2) {
            c = ((lead & 0x1F) << 6) | (p[1] & 0x3F);
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && end - p >= 3) {
            c = ((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            length = 3;
        } else if (lead >= 0xF0 && end - p >= 4) {
            c = 0x10000;  // beyond the escape table: copied as it is
            length = 4;
        } else if (lead >= 0x80) {
            c = 0x10000;  // stray byte (not from the parser); the GBK step makes it "?"
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case 0x2400:
                out += '\\';
                break;
            default:
                if (NeedsUnicodeEscape(c)) {
                    const char escape[] = {'\\',
                                           'u',
                                           kHex[(c >> 12) & 0xF],
                                           kHex[(c >> 8) & 0xF],
                                           kHex[(c >> 4) & 0xF],
                                           kHex[c & 0xF]};
                    out.append(escape, sizeof escape);
                } else {
                    out.append(reinterpret_cast<const char*>(p), length);
                }
        }
        p += length;
    }
    out += '"';
}

void WriteJson(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& member : value.get_ref<const Json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                WriteString(member.first, out);
                out += ':';
                WriteJson(member.second, out);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                WriteJson(element, out);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            WriteString(value.get_ref<const std::string&>(), out);
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            const double number = NumberOf(value);
            if (std::isfinite(number)) {
                AppendNumberText(out, number);
            } else {
                out += "null";
            }
            break;
        }
        default:
            out += "null";
            break;
    }
}

// Compact JSON of the value, in GBK; "" for a missing value.
std::string JsonText(const Json* value) {
    if (value == nullptr) return {};
    std::string utf8;
    WriteJson(*value, utf8);
    return charset::Utf8ToGbk(utf8);
}

// Leaf values of a container, depth first when `recursive`.
void CollectLeaves(const Json& container, bool recursive, std::vector<std::string>& values) {
    for (const auto& element : container) {
        if (element.is_structured()) {
            if (recursive) CollectLeaves(element, true, values);
        } else if (!element.is_null()) {
            values.push_back(Rendered(element));
        }
    }
}

}  // namespace

JsonDocument::JsonDocument() : root_(std::make_unique<Value>(Value::object())) {}

JsonDocument::~JsonDocument() = default;

JsonDocument::JsonDocument(const JsonDocument& other)
    : root_(other.root_ ? std::make_unique<Value>(*other.root_) : nullptr) {}

JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
    if (this != &other) root_ = other.root_ ? std::make_unique<Value>(*other.root_) : nullptr;
    return *this;
}

JsonDocument::JsonDocument(JsonDocument&& other) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept = default;

bool JsonDocument::Parse(std::string_view text) {
    root_.reset();
    if (text.empty()) return false;
    return NoThrow(false, [&] {
        root_ = std::make_unique<Value>();
        const Utf8Text utf8(text);
        Value value;
        int depth = 0;
        if (!ParseUtf8(utf8.view(), value, depth)) return false;
        *root_ = std::move(value);
        return !root_->is_null();
    });
}

std::string JsonDocument::GetText(std::string_view path) const {
    return NoThrow(std::string(), [&] {
        const Value* value = Find(root_.get(), path);
        return value ? Rendered(*value) : std::string();
    });
}

int JsonDocument::GetCount(std::string_view path) const {
    return NoThrow(0, [&] {
        const Value* value = Find(root_.get(), path);
        if (value == nullptr || !value->is_array()) return 0;
        return static_cast<int>(
            std::min<std::size_t>(value->size(), std::numeric_limits<int>::max()));
    });
}

JsonDocument JsonDocument::GetObject(std::string_view path) const {
    JsonDocument copy;
    copy.root_.reset();
    NoThrow(false, [&] {
        // Copied through text, as the value would be written out and read back.
        return copy.Parse(JsonText(Find(root_.get(), path)));
    });
    return copy;
}

JsonDocument JsonDocument::GetArrayItem(int index, std::string_view path) const {
    JsonDocument copy;
    copy.root_.reset();
    NoThrow(false, [&] {
        const Value* array = Find(root_.get(), path);
        if (array == nullptr || !array->is_array() || index < 0 ||
            static_cast<std::size_t>(index) >= array->size()) {
            return false;
        }
        return copy.Parse(JsonText(&(*array)[index]));
    });
    return copy;
}

std::string JsonDocument::ToJson() const {
    return NoThrow(std::string(), [&] { return JsonText(root_.get()); });
}

bool JsonDocument::Clear() {
    return NoThrow(false, [&] {
        root_ = std::make_unique<Value>(Value::object());
        return true;
    });
}

bool JsonDocument::Exists(std::string_view path) const {
    return NoThrow(false, [&] {
        const Value* value = Find(root_.get(), path);
        return value != nullptr && !value->is_null();
    });
}

int JsonDocument::GetType(std::string_view path) const {
    return NoThrow(static_cast<int>(kMissing), [&]() -> int {
        const Value* value = Find(root_.get(), path);
        if (value == nullptr) return kMissing;
        switch (value->type()) {
            case Value::value_t::null:
                return kMissing;
            case Value::value_t::boolean:
                return kBoolean;
            case Value::value_t::number_integer:
            case Value::value_t::number_unsigned:
            case Value::value_t::number_float:
                return kNumber;
            case Value::value_t::object:
                return kObject;
            case Value::value_t::array:
                return kArray;
            case Value::value_t::string:
                return kText;
            default:
                return -1;
        }
    });
}

std::string JsonDocument::GetJson(std::string_view path) const {
    return NoThrow(std::string(), [&] { return JsonText(Find(root_.get(), path)); });
}

std::string JsonDocument::GetArrayItemText(int index, std::string_view path, bool asJson) const {
    return NoThrow(std::string(), [&] {
        const Value* array = Find(root_.get(), path);
        if (array == nullptr || !array->is_array() || index < 0 ||
            static_cast<std::size_t>(index) >= array->size()) {
            return std::string();
        }
        const Value& element = (*array)[index];
        if (asJson) return JsonText(&element);
        return element.is_string() ? ToGbkText(element.get_ref<const std::string&>())
                                   : std::string();
    });
}

double JsonDocument::GetNumber(std::string_view path) const {
    return NoThrow(0.0, [&] {
        const Value* value = Find(root_.get(), path);
        if (value == nullptr) return 0.0;
        double number = 0;
        switch (value->type()) {
            case Value::value_t::number_integer:
            case Value::value_t::number_unsigned:
            case Value::value_t::number_float:
                number = NumberOf(*value);
                break;
            case Value::value_t::boolean:
                number = value->get<bool>() ? 1 : 0;
                break;
            case Value::value_t::string:
                number = TextToNumber(value->get_ref<const std::string&>());
                break;
            case Value::value_t::array: {
                // A script reads an array as its joined text.
                std::string joined;
                AppendRendered(*value, joined);
                number = TextToNumber(joined);
                break;
            }
            default:
                break;
        }
        return std::isnan(number) ? 0.0 : number;
    });
}

int JsonDocument::GetMemberNames(std::string_view path, std::vector<std::string>& names) const {
    return NoThrow(0, [&] {
        names.clear();
        const Value* value = Find(root_.get(), path);
        if (value == nullptr || !value->is_object()) return 0;
        for (const auto& member : value->get_ref<const Value::object_t&>()) {
            names.push_back(ToGbkText(member.first));
        }
        return static_cast<int>(names.size());
    });
}

int JsonDocument::GetLeafValues(std::string_view path, bool recursive,
                                std::vector<std::string>& values) const {
    return NoThrow(0, [&] {
        values.clear();
        const Value* value = Find(root_.get(), path);
        if (value == nullptr || !value->is_structured()) return 0;
        CollectLeaves(*value, recursive, values);
        return static_cast<int>(values.size());
    });
}

bool JsonDocument::SetValue(std::string_view path, std::string_view value, bool asJson) {
    return NoThrow(false, [&] {
        Value newValue;
        int valueDepth = 0;
        if (!MakeValue(value, asJson, newValue, valueDepth)) return false;
        Target target;
        if (!FindTarget(root_.get(), path, target)) return false;
        if (target.depth + valueDepth > kMaxDepth) return false;
        if (target.isRoot) {
            if (root_ && asJson) {
                Merge(*root_, std::move(newValue));
            } else {
                root_ = std::make_unique<Value>(std::move(newValue));
            }
            return true;
        }
        Value* slot = Slot(target);
        if (slot == nullptr) return false;
        if (asJson) {
            Merge(*slot, std::move(newValue));
        } else {
            *slot = std::move(newValue);
        }
        return true;
    });
}

bool JsonDocument::SetNumber(std::string_view path, double number) {
    return NoThrow(false, [&] {
        Target target;
        if (!FindTarget(root_.get(), path, target)) return false;
        if (target.isRoot) {
            root_ = std::make_unique<Value>(number);
            return true;
        }
        Value* slot = Slot(target);
        if (slot == nullptr) return false;
        *slot = number;
        return true;
    });
}

bool JsonDocument::Append(std::string_view value, std::string_view path, bool asJson,
                          bool atFront) {
    return NoThrow(false, [&] {
        Value newValue;
        int valueDepth = 0;
        if (!MakeValue(value, asJson, newValue, valueDepth)) return false;
        Target target;
        if (!FindTarget(root_.get(), path, target)) return false;
        if (target.depth + 1 + valueDepth > kMaxDepth) return false;
        Value* array = nullptr;
        if (target.isRoot) {
            if (!root_) root_ = std::make_unique<Value>();
            array = root_.get();
        } else {
            array = Slot(target);
            if (array == nullptr) return false;
        }
        if (!array->is_array()) *array = Value::array();
        auto& elements = array->get_ref<Value::array_t&>();
        if (atFront) {
            elements.insert(elements.begin(), std::move(newValue));
        } else {
            elements.push_back(std::move(newValue));
        }
        return true;
    });
}

bool JsonDocument::SetArrayItem(int index, std::string_view path, std::string_view value,
                                bool asJson) {
    return NoThrow(false, [&] {
        Value newValue;
        int valueDepth = 0;
        if (!MakeValue(value, asJson, newValue, valueDepth)) return false;
        Target target;
        if (!FindTarget(root_.get(), path, target)) return false;
        if (target.depth + 1 + valueDepth > kMaxDepth) return false;
        Value* array = target.isRoot ? target.parent : Child(target.parent, target.last);
        if (array == nullptr || !array->is_array() || index < 0 ||
            static_cast<std::size_t>(index) >= array->size()) {
            return false;
        }
        (*array)[index] = std::move(newValue);
        return true;
    });
}

bool JsonDocument::RemoveArrayItem(int index, std::string_view path) {
    return NoThrow(false, [&] {
        Value* array = Find(root_.get(), path);
        if (array == nullptr || !array->is_array() || index < 0 ||
            static_cast<std::size_t>(index) >= array->size()) {
            return false;
        }
        array->erase(static_cast<std::size_t>(index));
        return true;
    });
}

bool JsonDocument::Remove(std::string_view path) {
    return NoThrow(false, [&] {
        Target target;
        if (!FindTarget(root_.get(), path, target) || target.isRoot) return false;
        Value& parent = *target.parent;
        if (target.last.isIndex) {
            // Deleting an element leaves a hole, which reads as null.
            if (!parent.is_array()) return false;
            if (target.last.index < parent.size()) parent[target.last.index] = nullptr;
            return true;
        }
        if (!parent.is_object()) return false;
        parent.erase(std::string(target.last.name));
        return true;
    });
}

}  // namespace tovanu
