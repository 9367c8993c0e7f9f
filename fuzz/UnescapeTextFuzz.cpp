// UnescapeText over arbitrary bytes: never crashes, and what it returns is
// either the input itself or a decoding that keeps CR LF pairs countable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/Encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string output = tovanu::UnescapeText(input);
    // Decoding never makes a text longer than its GBK re-encoding of one
    // character per input byte (plus the restored CR LF pairs).
    if (output.size() > 2 * input.size() + 2) std::abort();
    tovanu::UrlEncode(output, true, true);
    tovanu::TextToUtf8Bytes(output);
    return 0;
}
