/*
 * Sorts what libcurl delivers during a transfer into a header block and a body. Each status line
 * starts both afresh, so the last reply is what remains. OnBody fills body_ first and may go on in
 * blocks_; Body() joins them in that order. Both callbacks return the full length to go on and 0
 * to make libcurl stop, and they catch exceptions because none may pass through libcurl's C code.
 */
#include "http/ReplyCapture.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>

#include "data/Text.h"

namespace tovanu {

namespace {
// Up-front room for a body of announced length; beyond it the body grows as it comes.
constexpr curl_off_t kMaxReserve = 512LL * 1024 * 1024;
// A body of unknown length grows as a string up to this size, then in blocks.
constexpr std::size_t kSmallBody = 1024 * 1024;
}  // namespace

std::string& ReplyCapture::Body() {
    if (!blocks_.Empty()) blocks_.MoveInto(body_);
    return body_;
}

// The handle keeps a plain pointer to this object, which must therefore stay at its address until
// the transfer is over.
bool ReplyCapture::Install(CurlEasy& easy) {
    easy_ = easy.get();
    return easy.Set(CURLOPT_HEADERFUNCTION, &ReplyCapture::OnHeader) == CURLE_OK &&
           easy.Set(CURLOPT_HEADERDATA, this) == CURLE_OK &&
           easy.Set(CURLOPT_WRITEFUNCTION, &ReplyCapture::OnBody) == CURLE_OK &&
           easy.Set(CURLOPT_WRITEDATA, this) == CURLE_OK;
}

std::size_t ReplyCapture::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& capture = *static_cast<ReplyCapture*>(self);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    try {
        if (text::StartsWith(line, "HTTP/")) {
            // A new reply: a redirect hop or an interim 1xx came before it.
            capture.headers_.clear();
            capture.body_.clear();
            capture.blocks_.Clear();
            capture.announced_ = false;
            capture.complete_ = false;
        } else if (capture.complete_) {
            return length;  // trailer fields after a chunked body
        }
        if (capture.headers_.size() + line.size() + 2 > kMaxHeaderBlock) {
            capture.aborted_ = true;
            return 0;
        }
        capture.headers_.append(line).append("\r\n");
        if (line.empty()) {
            long code = 0;
            curl_easy_getinfo(capture.easy_, CURLINFO_RESPONSE_CODE, &code);
            // An interim 100 leaves complete_ false, so the lines after it are not taken for
            // trailers. Code 0, libcurl's value for no known status, counts as final.
            capture.complete_ = code >= 200 || code == 0;
        }
    } catch (const std::exception&) {
        capture.aborted_ = true;
        return 0;
    }
    return length;
}

std::size_t ReplyCapture::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& capture = *static_cast<ReplyCapture*>(self);
    const std::size_t length = size * count;
    try {
        // Only while nothing is held is the announced length looked up; libcurl gives -1 when
        // there is none.
        if (capture.body_.empty() && capture.blocks_.Empty()) {
            curl_off_t announced = -1;
            curl_easy_getinfo(capture.easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0 && static_cast<std::uint64_t>(announced) > capture.maxBody_) {
                capture.aborted_ = capture.tooLarge_ = true;
                return 0;
            }
            capture.announced_ = announced > 0;
            if (announced > 0) {
                capture.body_.reserve(static_cast<std::size_t>(std::min(announced, kMaxReserve)));
            }
        }
        const std::size_t held = capture.body_.size() + capture.blocks_.Size();
        // Held bytes never exceed maxBody_, so the subtraction cannot wrap, while held + length
        // might. With a limit of 100 and 90 held, a piece of 20 is refused because only 10 fit.
        if (length > capture.maxBody_ - held) {
            capture.aborted_ = capture.tooLarge_ = true;
            return 0;
        }
        // Once a piece has gone to the blocks, held stays above kSmallBody, so no later piece
        // returns to the string and the order is kept.
        if (capture.announced_ || held + length <= kSmallBody) {
            capture.body_.append(data, length);
        } else if (!capture.blocks_.Append(std::string_view(data, length))) {
            capture.aborted_ = true;
            return 0;
        }
    } catch (const std::exception&) {
        capture.aborted_ = true;
        return 0;  // out of memory: libcurl ends the transfer with a write error
    }
    return length;
}

}  // namespace tovanu
