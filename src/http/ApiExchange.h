// One exchange of the marketplace request routine (WinHttpApiRequest), hop
// by hop, for a driver that runs its transfers: WinHttpApiRequest runs one
// at a time, WinHttpApiBatch several at once on one multi handle.
//
// Start() sets the handle up; then for each hop PrepareHop() readies the
// transfer, the driver runs it on Easy(), and AfterTransfer() reads its
// end: true when a redirect is followed with another hop. Once Ended(),
// TakeResult() gives the body text and fills the options' out-fields. A
// failure ends the exchange with its status text (WinHttpApiStatus).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/CurlEasy.h"
#include "http/CurlEasyPool.h"
#include "http/CurlHeaderList.h"
#include "http/HttpUrl.h"
#include "http/ReplyCapture.h"
#include "http/WinHttpApiRequest.h"

namespace tovanu {

class ApiExchange {
public:
    // `options` must outlive the exchange.
    ApiExchange(std::string_view url, const WinHttpApiRequestOptions& options);
    ApiExchange(const ApiExchange&) = delete;
    ApiExchange& operator=(const ApiExchange&) = delete;

    // False when the exchange ended before anything could be sent.
    bool Start();
    // False when the exchange ended instead (headers, the whole-call time).
    bool PrepareHop();
    // After a hop's transfer ended with `result`; `cancelled` when a stop
    // of the running work cut it off or kept it from leaving. True when
    // another hop follows (PrepareHop, then its transfer).
    bool AfterTransfer(CURLcode result, bool cancelled);

    bool Ended() const { return ended_; }
    CurlEasy& Easy() const { return *lease_; }
    // The reply body as GBK text ("" for a failure); the out-fields filled.
    std::string TakeResult();

private:
    bool Fail(std::string text);
    void Finish();

    std::string url_;
    const WinHttpApiRequestOptions& options_;
    CurlEasyPool::Lease lease_;
    int method_ = 0;
    std::string methodName_;
    std::optional<HttpUrl> target_;
    HttpUrl current_;
    std::vector<std::string> lines_;
    std::chrono::steady_clock::time_point deadline_;
    bool serverCredentials_ = false;
    bool cookiesOn_ = false;
    bool sendBody_ = true;
    std::string redirectCookies_;
    CurlHeaderList headers_;
    ReplyCapture reply_{WinHttpApiRequestOptions::kMaxReplyBytes};
    int hop_ = 0;
    bool readFailed_ = false;
    bool ended_ = false;
    std::string result_;
};

}  // namespace tovanu
