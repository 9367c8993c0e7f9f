/*
 * Builds the two site clients and tears the shared state down in order, the shop client before the
 * cookies it was built with.
 */
#include "app/ProcessObjects.h"

namespace tovanu {

ProcessObjects::ProcessObjects(const std::filesystem::path& runDirectory)
    : memberApi(std::make_unique<MemberApi>()),
      shopClient(std::make_unique<ShopClient>(shopCookie, runDirectory)) {}

ProcessObjects::~ProcessObjects() {
    Release();
}

void ProcessObjects::Release() {
    // Swapping with an empty temporary also gives up the buffer, which clear() need not do.
    std::string().swap(siteDomain);
    memberApi.reset();
    std::vector<std::string>().swap(giftRecords);
    std::vector<std::string>().swap(senderRecords);
    shopClient.reset();
    std::string().swap(shopCookie.logisticsCookie);
    std::string().swap(shopCookie.tradeCookie);
}

}  // namespace tovanu
