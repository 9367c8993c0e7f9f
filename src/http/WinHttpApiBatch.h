// Several marketplace requests at once on the calling thread: each is
// WinHttpApiRequest's exchange (the same headers, cookies, redirects,
// timeouts, whole-body rule and status texts), and up to kMaxInFlight of
// them run together on one libcurl multi handle, each on a connection of
// its own, as a browser fetches a page's parts.
//
// Replies are handed over in the requests' order, each once its exchange
// ended (a reply that came early waits for those before it); at most
// kMaxInFlight requests are ever ahead of the one handed over next. Before
// each request leaves, `mayStart` is asked; once it says no, nothing more
// leaves, and those under way still complete and are handed over. A
// handler that returns false ends the batch: the requests in flight are cut
// off (their connections closed) and nothing more leaves. A stop of the
// running work (CancelToken) cuts every request in flight off at the next
// waiting hook (about every 30 ms) and keeps later ones from leaving; each
// cut request is handed over with status 714. While replies are awaited,
// the waiting hook runs about every 30 ms and NetworkWait names the
// marketplace.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/WinHttpApiRequest.h"

namespace tovanu {

class NetworkWait;

struct WinHttpApiBatchRequest {
    std::string url;
    WinHttpApiRequestOptions options;
};

class ApiExchange;

class WinHttpApiBatch {
public:
    static constexpr std::size_t kMaxInFlight = 4;
    // Called with a request's index and its reply body as WinHttpApiRequest
    // returns it (its options' out-fields filled); false: send no more.
    using Handler = std::function<bool(std::size_t index, std::string body)>;
    using Gate = std::function<bool()>;

    // Runs `requests` (which must outlive the call); returns how many were
    // handed over.
    static std::size_t Run(const std::vector<WinHttpApiBatchRequest>& requests,
                           const Handler& onReply, const Gate& mayStart = {},
                           std::size_t maxInFlight = kMaxInFlight);

    WinHttpApiBatch(const WinHttpApiBatch&) = delete;
    WinHttpApiBatch& operator=(const WinHttpApiBatch&) = delete;
    // Unfinished transfers leave the multi handle, their connections closed.
    ~WinHttpApiBatch();

private:
    WinHttpApiBatch(const std::vector<WinHttpApiBatchRequest>& requests, CURLM* multi,
                    std::size_t most);

    // Starts requests while fewer than `most` are ahead of the next one to
    // hand over and the gate lets them.
    void Fill(const Gate& mayStart);
    // Hands over, in order, every reply whose exchange ended; false once
    // the handler asked for no more.
    bool HandOver(const Handler& onReply, const Gate& mayStart);
    bool Done() const { return handed_ >= next_; }
    // Drives the transfers once: ended hops are read, redirects go on.
    bool Drive(NetworkWait& wait);
    // Waits for the network no longer than `waitMs`.
    bool Poll(int waitMs);
    // Ends every transfer under way: as cut by a stop (714), or, without
    // one, as a transport failure.
    void CutAll(bool byStop);
    void Launch(std::size_t i);
    void AddHop(std::size_t i);
    void Remove(std::size_t i);
    std::size_t Loop(const Handler& onReply, const Gate& mayStart);

    const std::vector<WinHttpApiBatchRequest>& requests_;
    CURLM* multi_;
    std::size_t most_;
    std::vector<std::unique_ptr<ApiExchange>> exchanges_;
    std::vector<bool> added_;
    std::vector<curl_off_t> heard_;
    std::size_t next_ = 0;    // the next request to start
    std::size_t handed_ = 0;  // the next reply to hand over
    bool gateClosed_ = false;
};

}  // namespace tovanu
