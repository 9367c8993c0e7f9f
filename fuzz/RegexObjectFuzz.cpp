// RegexObject over an arbitrary pattern and subject: no crash or hang, and the
// match list agrees with the subject.
//
// Input: one byte of option bits, then the pattern and the subject separated
// by the first zero byte. Sizes are capped like the routine's own use (a
// short pattern over the head of a page).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/RegexObject.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto zero = input.find('\0');
    const std::string_view pattern = input.substr(0, std::min<std::size_t>(zero, 256));
    const std::string_view subject =
        zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1, 4096);

    tovanu::RegexObject regex(20'000);
    const bool ran = regex.Execute(pattern, subject, flags & 1, flags & 2, flags & 4, flags & 8);
    const int count = regex.GetMatchCount();
    if (!ran) {
        Check(count == 0 && regex.GetSubMatchCount() == 0);
        return 0;
    }
    if (!(flags & 4)) Check(count <= 1);

    std::size_t removed = 0;
    std::size_t previousEnd = 0;
    for (int i = 1; i <= count; ++i) {
        std::size_t position = subject.size() + 1;
        const std::string text = regex.GetMatchText(i, &position);
        Check(position <= subject.size() && subject.substr(position, text.size()) == text);
        Check(position >= previousEnd);
        previousEnd = position + text.size();
        removed += text.size();
        for (int group = 1; group <= regex.GetSubMatchCount(); ++group) {
            std::size_t groupPosition = subject.size() + 1;
            const std::string groupText = regex.GetSubMatchText(i, group, &groupPosition);
            if (groupPosition <= subject.size()) {
                Check(subject.substr(groupPosition, groupText.size()) == groupText);
            } else {
                Check(groupText.empty());
            }
        }
    }
    // Putting every match back gives the subject; removing them drops their bytes.
    Check(regex.Replace("$&") == subject);
    Check(regex.Replace("").size() == subject.size() - removed);
    regex.Replace("$1$2$$$9");
    return 0;
}
