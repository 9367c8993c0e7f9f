// Unscrambles arbitrary stored values and checks that scrambling any text
// and unscrambling it gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/Scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view key = tovanu::config::kScrambleKey;

    (void)tovanu::UnscrambleText(input, key);
    // With the right tail every input decodes, one byte per two characters.
    const std::string tailed = std::string(input) + tovanu::CheckTail(key);
    if (tovanu::UnscrambleText(tailed, key).size() != (size + 1) / 2) std::abort();

    if (tovanu::UnscrambleText(tovanu::ScrambleText(input, key), key) != input) std::abort();
    return 0;
}
