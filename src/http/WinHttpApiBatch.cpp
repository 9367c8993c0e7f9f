#include "http/WinHttpApiBatch.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "data/CancelToken.h"
#include "data/Charset.h"
#include "data/Events.h"
#include "data/NetworkWait.h"
#include "http/ApiExchange.h"

namespace tovanu {

namespace {

constexpr auto kPumpInterval = std::chrono::milliseconds(30);

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// One request after the other, each a WinHttpApiRequest of its own.
void OneByOne(const std::vector<WinHttpApiBatchRequest>& requests,
              const WinHttpApiBatch::Handler& onReply, const WinHttpApiBatch::Gate& mayStart) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (mayStart && !mayStart()) break;
        if (!onReply(i, WinHttpApiRequest(requests[i].url, requests[i].options))) break;
    }
}

}  // namespace

WinHttpApiBatch::WinHttpApiBatch(const std::vector<WinHttpApiBatchRequest>& requests, CURLM* multi,
                                 std::size_t most)
    : requests_(requests),
      multi_(multi),
      most_(most),
      exchanges_(requests.size()),
      added_(requests.size(), false),
      heard_(requests.size(), 0) {}

WinHttpApiBatch::~WinHttpApiBatch() {
    for (std::size_t i = handed_; i < next_; ++i) {
        if (added_[i]) Remove(i);
    }
}

void WinHttpApiBatch::Fill(const Gate& mayStart) {
    while (!gateClosed_ && next_ < requests_.size() && next_ < handed_ + most_) {
        if (mayStart && !mayStart()) {
            gateClosed_ = true;
            break;
        }
        Launch(next_++);
    }
}

bool WinHttpApiBatch::HandOver(const Handler& onReply, const Gate& mayStart) {
    while (handed_ < next_ && exchanges_[handed_]->Ended()) {
        std::string body = exchanges_[handed_]->TakeResult();
        // Its handle goes back to the pool for the next request.
        exchanges_[handed_].reset();
        if (!onReply(handed_++, std::move(body))) return false;
        Fill(mayStart);
    }
    return true;
}

bool WinHttpApiBatch::Drive(NetworkWait& wait) {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) return false;
    for (std::size_t i = handed_; i < next_; ++i) {
        if (!added_[i]) continue;
        if (const curl_off_t now = exchanges_[i]->Easy().BytesHeard(); now != heard_[i]) {
            heard_[i] = now;
            wait.Heard();
        }
    }
    // The messages are read before any handle leaves, which frees them.
    std::vector<std::pair<CURL*, CURLcode>> ended;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE)
            ended.emplace_back(message->easy_handle, message->data.result);
    }
    for (const auto& [easy, result] : ended) {
        for (std::size_t i = handed_; i < next_; ++i) {
            if (!added_[i] || exchanges_[i]->Easy().get() != easy) continue;
            Remove(i);
            const bool cut = result == CURLE_ABORTED_BY_CALLBACK && CancelToken::CurrentCancelled();
            if (exchanges_[i]->AfterTransfer(result, cut)) AddHop(i);
            break;
        }
    }
    return true;
}

bool WinHttpApiBatch::Poll(int waitMs) {
    return curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr) == CURLM_OK;
}

void WinHttpApiBatch::CutAll(bool byStop) {
    for (std::size_t i = handed_; i < next_; ++i) {
        if (!added_[i]) continue;
        Remove(i);
        exchanges_[i]->AfterTransfer(CURLE_ABORTED_BY_CALLBACK, byStop);
    }
}

void WinHttpApiBatch::Launch(std::size_t i) {
    exchanges_[i] = std::make_unique<ApiExchange>(requests_[i].url, requests_[i].options);
    if (exchanges_[i]->Start()) AddHop(i);
}

void WinHttpApiBatch::AddHop(std::size_t i) {
    ApiExchange& exchange = *exchanges_[i];
    if (!exchange.PrepareHop()) return;
    // Nothing leaves once the running work was stopped.
    if (CancelToken::CurrentCancelled()) {
        exchange.AfterTransfer(CURLE_ABORTED_BY_CALLBACK, true);
        return;
    }
    if (!exchange.Easy().BeginTransfer() ||
        curl_multi_add_handle(multi_, exchange.Easy().get()) != CURLM_OK) {
        exchange.AfterTransfer(CURLE_FAILED_INIT, false);
        return;
    }
    added_[i] = true;
    heard_[i] = 0;
}

void WinHttpApiBatch::Remove(std::size_t i) {
    curl_multi_remove_handle(multi_, exchanges_[i]->Easy().get());
    added_[i] = false;
}

std::size_t WinHttpApiBatch::Loop(const Handler& onReply, const Gate& mayStart) {
    NetworkWait wait(charset::Gbk("淘宝"));
    Fill(mayStart);
    auto lastPump = std::chrono::steady_clock::now();
    for (;;) {
        if (!HandOver(onReply, mayStart) || Done()) break;
        if (!Drive(wait)) {
            CutAll(false);
            continue;
        }
        if (!HandOver(onReply, mayStart) || Done()) break;
        // Wait no longer than until the next pump is due, so the window
        // never goes much more than one interval without one.
        const auto due = lastPump + kPumpInterval - std::chrono::steady_clock::now();
        const int waitMs = static_cast<int>(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(due).count(), 0,
            kPumpInterval.count()));
        if (!Poll(waitMs)) {
            CutAll(false);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPump >= kPumpInterval) {
            lastPump = now;
            PumpEventsWhileWaiting();
            // Every transfer under way leaves the multi handle, its connection closed.
            if (CancelToken::CurrentCancelled()) CutAll(true);
        }
    }
    return handed_;
}

std::size_t WinHttpApiBatch::Run(const std::vector<WinHttpApiBatchRequest>& requests,
                                 const Handler& onReply, const Gate& mayStart,
                                 std::size_t maxInFlight) {
    const std::size_t most = std::clamp<std::size_t>(maxInFlight, 1, kMaxInFlight);
    std::size_t handed = 0;
    const Handler counted = [&](std::size_t index, std::string body) {
        ++handed;
        return onReply(index, std::move(body));
    };
    try {
        std::unique_ptr<CURLM, MultiDeleter> multi(CurlIsUsable() ? curl_multi_init() : nullptr);
        if (!multi || most == 1) {
            OneByOne(requests, counted, mayStart);
            return handed;
        }
        // Never more connections to one host than requests at once.
        curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(most));
        WinHttpApiBatch batch(requests, multi.get(), most);
        return batch.Loop(counted, mayStart);
    } catch (const std::exception&) {
        // Out of memory: the requests not handed over count as unanswered.
        return handed;
    }
}

}  // namespace tovanu
