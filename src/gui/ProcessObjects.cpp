/*
 * Frees the process-wide state, at the latest on destruction; swapping with a temporary gives up
 * each buffer, and a repeated Release finds everything empty.
 */
#include "gui/ProcessObjects.h"

namespace tovanu {

ProcessObjects::ProcessObjects() : memberApi(std::make_unique<MemberApi>()) {}

ProcessObjects::~ProcessObjects() {
    Release();
}

void ProcessObjects::Release() {
    std::string().swap(siteDomain);
    memberApi.reset();
    std::vector<std::string>().swap(giftRecords);
    std::vector<std::string>().swap(senderRecords);
    std::string().swap(logisticsCookie);
    std::string().swap(tradeCookie);
}

}  // namespace tovanu
