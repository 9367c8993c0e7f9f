// Collects one reply from libcurl: the raw header block and the body.
//
// The header block is the last reply's (a redirect or a 100 Continue starts
// it anew): the status line first, then one header per line, every line
// ending in CRLF, closed by the empty line. The body restarts with it too.
// A header block larger than kMaxHeaderBlock, and a body larger than the
// limit given to the constructor (announced or as it arrives), abort the
// transfer, so a server that never ends its reply cannot grow memory
// without bound.
#pragma once

#include <cstddef>
#include <string>

#include "http/CurlEasy.h"
#include "http/MappedBlocks.h"

namespace tovanu {

class ReplyCapture {
public:
    static constexpr std::size_t kMaxHeaderBlock = 256 * 1024;

    explicit ReplyCapture(std::size_t maxBody) : maxBody_(maxBody) {}

    // Points the header and body callbacks of `easy` at this object.
    bool Install(CurlEasy& easy);

    // True once the empty line that ends a final (non-1xx) reply's headers arrived.
    bool HeadersComplete() const { return complete_; }
    const std::string& HeaderBlock() const { return headers_; }
    // The body; a body of unknown length arrives in blocks and is put
    // together here, one block at a time, so it never stands twice in memory.
    std::string& Body();
    // True when the transfer was cut short by a size cap or memory.
    bool Aborted() const { return aborted_; }
    // True when the body was larger than the limit.
    bool TooLarge() const { return tooLarge_; }

private:
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);

    std::size_t maxBody_;
    CURL* easy_ = nullptr;
    std::string headers_;
    std::string body_;  // a body of announced length, or the blocks joined
    // The rest of a body without an announced length once it outgrew
    // kSmallBody: no block doubles in size, and each is freed once joined.
    MappedBlocks blocks_;
    bool announced_ = false;  // the reply announced its length
    bool complete_ = false;
    bool aborted_ = false;
    bool tooLarge_ = false;
};

}  // namespace tovanu
