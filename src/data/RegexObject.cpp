/*
 * Compiles a pattern with PCRE2, runs it over a subject byte by byte and keeps the offsets of what
 * it found. Execute takes compiled code from a per-thread cache, searches in a loop and stores one
 * list of spans per match. The text queries and Replace run no search of their own: they cut
 * pieces out of subject_ by those spans. subject_, matches_ and groupCount_ therefore belong to
 * the same run and must change together.
 */
#include "data/RegexObject.h"

// Must come before the include: pcre2.h uses it to map generic names such as pcre2_match to the
// 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <limits>
#include <memory>
#include <unordered_map>

#include "data/Text.h"

namespace tovanu {

namespace {

// "#引号" in GBK: stands for a double quote in quote-marker patterns.
constexpr std::string_view kQuoteMarker = "#\xD2\xFD\xBA\xC5";

// Nesting of backtracking frames and the memory they may take (KiB).
constexpr std::uint32_t kDepthLimit = 100'000;
// PCRE2 counts this limit in KiB, so 64 * 1024 allows 64 MiB.
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;

// These deleters hand each object back to PCRE2's own free function, so the early returns in
// Execute release whatever was created before them.
struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, CompileContextDeleter>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// PCRE2 wants unsigned code units. No terminating zero is needed, since the callers pass the
// length too.
PCRE2_SPTR Bytes(std::string_view text) {
    return reinterpret_cast<PCRE2_SPTR>(text.data());
}

// Patterns compiled on this thread, by options and pattern: most callers run
// the same few patterns over and over. Compiled code is never changed by a
// match, so one entry serves every run.
class CompiledPatterns {
public:
    // The cache owns the returned code. A later Get may clear the map, so the pointer must not be
    // kept across calls; Execute fetches it once per run. A pattern that fails to compile gives
    // nullptr and is not remembered.
    const pcre2_code* Get(const std::string& pattern, std::uint32_t options) {
        // The options go in front as a fixed number of raw bytes, so no separator is needed and
        // the same pattern with other flags gets its own entry.
        std::string key(reinterpret_cast<const char*>(&options), sizeof options);
        key += pattern;
        if (auto found = codes_.find(key); found != codes_.end()) return found->second.get();
        // Created on the first miss and reused afterwards. Setting LF here makes line handling
        // independent of the newline default PCRE2 was built with.
        if (!context_) {
            context_.reset(pcre2_compile_context_create(nullptr));
            if (!context_) return nullptr;
            pcre2_set_newline(context_.get(), PCRE2_NEWLINE_LF);
        }
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        CodePtr code(pcre2_compile(Bytes(pattern), pattern.size(), options, &errorCode,
                                   &errorOffset, context_.get()));
        if (!code) return nullptr;
        // A bound on what the cache holds: patterns built from changing text
        // must not grow it without end.
        if (codes_.size() >= kMaxEntries) codes_.clear();
        return codes_.emplace(std::move(key), std::move(code)).first->second.get();
    }

private:
    // With 64 entries stored, the next new pattern that compiles empties the map and goes in
    // alone.
    static constexpr std::size_t kMaxEntries = 64;
    CompileContextPtr context_;
    std::unordered_map<std::string, CodePtr> codes_;
};

const pcre2_code* Compile(const std::string& pattern, std::uint32_t options) {
    // One cache per thread needs no lock, but the code it returns must not outlive the thread.
    thread_local CompiledPatterns patterns;
    return patterns.Get(pattern, options);
}

}  // namespace

bool RegexObject::Execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                          bool multiline, bool global, bool quoteMarker) {
    // Cleared before anything can fail, so a false return leaves no matches from an earlier run to
    // be read.
    matches_.clear();
    groupCount_ = 0;
    pattern_ = quoteMarker ? text::ReplaceAll(pattern, kQuoteMarker, "\"") : std::string(pattern);
    subject_ = std::string(subject);

    // The limits sit in this context and not in the compiled code, so objects with different match
    // limits can share a cache entry.
    MatchContextPtr matchContext(pcre2_match_context_create(nullptr));
    if (!matchContext) return false;
    pcre2_set_match_limit(matchContext.get(), matchLimit_);
    pcre2_set_depth_limit(matchContext.get(), kDepthLimit);
    pcre2_set_heap_limit(matchContext.get(), kHeapLimitKib);

    // Byte mode (the subject is GBK), with the ECMAScript meanings of \u, \x,
    // unset back-references, "^", "$" and the empty class.
    std::uint32_t options = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_ALT_BSUX |
                            PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY |
                            PCRE2_ALT_CIRCUMFLEX | PCRE2_ALLOW_EMPTY_CLASS;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;

    const pcre2_code* code = Compile(pattern_, options);
    if (!code) return false;
    // Sized from the pattern: one offset pair for the whole match and one per group, which keeps
    // the ovector reads below in range.
    MatchDataPtr matchData(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!matchData) return false;

    std::uint32_t captureCount = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captureCount);
    groupCount_ = static_cast<int>(captureCount);

    // Points into matchData, which each search overwrites, so offsets have to be copied into a
    // Match before the next round.
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.get());
    std::size_t start = 0;
    // The end offset itself is searched too, so an empty match there counts: "x*" over "ab"
    // matches at 0, 1 and 2, then start becomes 3 and the loop ends.
    while (start <= subject_.size()) {
        // Passes the whole subject plus an offset instead of a shortened text, so lookbehind, "\b"
        // and "^" still see what precedes start.
        const int rc = pcre2_match(code, Bytes(subject_), subject_.size(), start, 0,
                                   matchData.get(), matchContext.get());
        // No match, or a limit or other error: the run ends with what it has.
        if (rc < 0) break;
        const std::size_t matchStart = ovector[0];
        const std::size_t matchEnd = ovector[1];
        if (matchStart > matchEnd) break;  // \K moved the start past the end

        Match match;
        match.spans.reserve(captureCount + 1);
        for (std::uint32_t group = 0; group <= captureCount; ++group) {
            const PCRE2_SIZE from = ovector[2 * group];
            const PCRE2_SIZE to = ovector[2 * group + 1];
            // An unset group still gets an entry, so that the index in spans equals the group
            // number. For "(a)|(b)" over "b", group 1 is unset and group 2 is 0 to 1.
            if (from == PCRE2_UNSET || to == PCRE2_UNSET || from > to) {
                match.spans.emplace_back(kUnset, kUnset);
            } else {
                match.spans.emplace_back(from, to);
            }
        }
        matches_.push_back(std::move(match));

        if (!global) break;
        // After an empty match the next search starts one byte further on.
        start = matchEnd > matchStart ? matchEnd : matchEnd + 1;
    }
    return true;
}

// Does the range checks for both text getters. The test for index below 1 must precede the
// subtraction, which would wrap for 0. The pointer is good until the next Execute.
const std::pair<std::size_t, std::size_t>* RegexObject::Span(int index, int group) const {
    if (index < 1 || static_cast<std::size_t>(index) > matches_.size()) return nullptr;
    if (group < 0 || group > groupCount_) return nullptr;
    const auto& span = matches_[static_cast<std::size_t>(index) - 1].spans[group];
    return span.first == kUnset ? nullptr : &span;
}

std::string RegexObject::GetSubMatchText(int matchIndex, int groupIndex,
                                         std::size_t* position) const {
    // Span would accept group 0 as the whole match, so it is turned away here. A group that
    // matched empty text also gives "", but it does set the position.
    if (groupIndex < 1) return {};
    const auto* span = Span(matchIndex, groupIndex);
    if (!span) return {};
    if (position) *position = span->first;
    return subject_.substr(span->first, span->second - span->first);
}

std::string RegexObject::GetMatchText(int index, std::size_t* position) const {
    const auto* span = Span(index, 0);
    if (!span) return {};
    if (position) *position = span->first;
    return subject_.substr(span->first, span->second - span->first);
}

int RegexObject::GetMatchCount() const {
    // Clamps before the cast, as a size_t count may exceed what int can hold.
    constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(matches_.size() < kMax ? matches_.size() : kMax);
}

int RegexObject::GetSubMatchCount() const {
    // groupCount_ comes from the pattern and is set even when nothing matched, hence the check.
    return matches_.empty() ? 0 : groupCount_;
}

// Copies the gap before each match, then the expanded replacement, then the tail. Subject "a1b2"
// with pattern "(\d)" and replacement "<$1>" gives "a<1>b<2>". Without matches the subject comes
// back unchanged.
std::string RegexObject::Replace(std::string_view replacement) const {
    std::string out;
    out.reserve(subject_.size());
    std::size_t copied = 0;
    for (const auto& match : matches_) {
        const auto [matchStart, matchEnd] = match.spans[0];
        if (matchStart < copied) continue;  // matches never overlap; stay safe if one did
        out.append(subject_, copied, matchStart - copied);
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            // A "$" in last place is literal; testing for it here also keeps the read of the next
            // character in bounds.
            if (c != '$' || i + 1 == replacement.size()) {
                out += c;
                continue;
            }
            const char next = replacement[i + 1];
            if (next == '$') {
                out += '$';
                ++i;
            } else if (next == '&') {
                out.append(subject_, matchStart, matchEnd - matchStart);
                ++i;
            } else if (next >= '1' && next <= '9' && next - '0' <= groupCount_) {
                // Only one digit is read, so "$12" means group 1 followed by "2". A digit above
                // the group count does not get here: with one group, "$2" stays as written.
                const auto [from, to] = match.spans[static_cast<std::size_t>(next - '0')];
                // An unset group adds nothing, yet its "$n" is still consumed.
                if (from != kUnset) out.append(subject_, from, to - from);
                ++i;
            } else {
                out += c;  // not a substitution: "$" stays literal
            }
        }
        copied = matchEnd;
    }
    out.append(subject_, copied);
    return out;
}

}  // namespace tovanu
