// The process-wide state, created before the first window in the order
// member-site client, GiftRecords, SenderRecords, marketplace client, and
// released at exit in the order SiteDomain, member-site client, GiftRecords,
// SenderRecords, marketplace client, logisticsCookie, tradeCookie.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "member/MemberApi.h"
#include "shop/ShopClient.h"
#include "shop/ShopCookie.h"

namespace tovanu {

class ProcessObjects {
public:
    // `runDirectory` holds config/tmp, where the marketplace client keeps its
    // consignment replies.
    explicit ProcessObjects(const std::filesystem::path& runDirectory = {});
    // The exit cleanup: Release().
    ~ProcessObjects();
    ProcessObjects(const ProcessObjects&) = delete;
    ProcessObjects& operator=(const ProcessObjects&) = delete;

    // Releases everything in the order above; safe to call again.
    void Release();

    std::string siteDomain;                  // GBK; bound at start-up
    std::unique_ptr<MemberApi> memberApi;    // the single member-site client
    std::vector<std::string> giftRecords;    // entry i (1-based) at index i - 1
    std::vector<std::string> senderRecords;  // entry i (1-based) at index i - 1
    ShopCookie shopCookie;                   // the shop session, held for the run
    std::unique_ptr<ShopClient> shopClient;  // the single marketplace client
};

}  // namespace tovanu
