#include "StepBound.h"

#include <cctype>
#include <set>

namespace tovanu::bench {

namespace {

std::string HostOf(const LoggedRequest& request) {
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "host") return request.server + " " + value;
    }
    return request.server;
}

bool OverTls(const LoggedRequest& request) {
    return request.server == "trade" || request.server == "logistics" || request.server == "market";
}

}  // namespace

StepBound StepBound::Of(const std::vector<LoggedRequest>& requests) {
    StepBound bound;
    std::set<std::string> hosts;
    for (const LoggedRequest& request : requests) {
        ++(OverTls(request) ? bound.marketRequests : bound.memberRequests);
        bound.detailRequests +=
            OverTls(request) && request.target.starts_with("/trade/detail/trade_order_detail.htm");
        bound.hosts += hosts.insert(HostOf(request)).second;
    }
    return bound;
}

std::vector<std::vector<LoggedRequest>> StepBound::Steps(const std::vector<LoggedRequest>& all,
                                                         const std::string& marker) {
    std::vector<std::vector<LoggedRequest>> steps;
    bool open = false;
    for (const LoggedRequest& request : all) {
        if (request.server == "member" && request.target == marker) {
            if (open) {
                steps.emplace_back();
            } else {
                steps.assign(1, {});
                open = true;
            }
            continue;
        }
        if (open) steps.back().push_back(request);
    }
    if (open) steps.pop_back();
    return steps;
}

}  // namespace tovanu::bench
