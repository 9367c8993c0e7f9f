/*
 * Converts text between charsets through one iconv descriptor, which the constructor opens and the
 * destructor closes. Convert calls iconv in a loop, growing the output when it is full and writing
 * the replacement for each source unit that SkipLength measures. The descriptor keeps state
 * between calls, so two threads must not share a converter.
 */
#include "data/IconvConverter.h"

#include <cerrno>

namespace tovanu {

namespace {

std::size_t SkipLength(std::string_view rest, IconvConverter::SourceUnit unit) {
    switch (unit) {
        case IconvConverter::SourceUnit::Utf16Unit:
            // A lone last byte is skipped by itself, so the caller's inLeft cannot wrap below
            // zero.
            return rest.size() >= 2 ? 2 : rest.size();
        case IconvConverter::SourceUnit::Utf8Char: {
            // Skip the lead byte and its continuation bytes.
            std::size_t length = 1;
            // Stops at the first non-continuation byte: for E4 BD 41 the skip is 2, and the 41 is
            // still converted.
            while (length < rest.size() && length < 4 &&
                   (static_cast<unsigned char>(rest[length]) & 0xC0) == 0x80) {
                ++length;
            }
            return length;
        }
        case IconvConverter::SourceUnit::Byte:
            break;
    }
    return 1;
}

}  // namespace

IconvConverter::IconvConverter(const char* to, const char* from, SourceUnit unit)
    : handle_(iconv_open(to, from)), unit_(unit) {}

IconvConverter::~IconvConverter() {
    if (IsValid()) iconv_close(handle_);
}

std::string IconvConverter::Convert(std::string_view input, std::string_view replacement) {
    std::string out;
    if (!IsValid() || input.empty()) return out;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // reset shift state

    // A first guess, not a bound: 10 input bytes get 36.
    out.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) break;
        // iconv has already moved past what it converted, so the retry resumes there; outPtr is
        // recomputed because resizing may move the buffer.
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        // EILSEQ or EINVAL: replace one source unit and go on.
        const std::size_t skip = SkipLength(std::string_view(in, inLeft), unit_);
        in += skip;
        inLeft -= skip;
        if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

}  // namespace tovanu
