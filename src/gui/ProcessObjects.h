// The process-wide state, created before the first window and released at
// exit in a fixed order: SiteDomain, the member-site client, GiftRecords,
// SenderRecords, the marketplace client, logisticsCookie, tradeCookie.
#pragma once

#include <string>
#include <vector>

namespace tovanu {

struct ProcessObjects {
    ProcessObjects() = default;
    ~ProcessObjects() { Release(); }
    ProcessObjects(const ProcessObjects&) = delete;
    ProcessObjects& operator=(const ProcessObjects&) = delete;

    // The exit cleanup, in the order above.
    void Release() {
        std::string().swap(siteDomain);
        std::vector<std::string>().swap(giftRecords);
        std::vector<std::string>().swap(senderRecords);
        std::string().swap(logisticsCookie);
        std::string().swap(tradeCookie);
    }

    std::string siteDomain;                  // GBK; bound at start-up
    std::vector<std::string> giftRecords;    // entry i (1-based) at index i - 1
    std::vector<std::string> senderRecords;  // entry i (1-based) at index i - 1
    std::string logisticsCookie;             // the shop session, held for the run
    std::string tradeCookie;
};

}  // namespace tovanu
