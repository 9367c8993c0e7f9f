// The baseline of the road benchmark: the requests the simulator recorded,
// sent again with nothing but libcurl: the same methods, targets, header
// lines and bodies over the same connections as the client's transports
// (each site's requests on a kept connection), and the marketplace's
// certificate checked against the same CA bundle.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tovanu::bench {

struct LoggedRequest {
    std::string server;  // "member", "export", "trade", "logistics"
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct ReplayOutcome {
    std::size_t sent = 0;
    std::size_t failed = 0;  // no reply, or a status of 400 or more
};

class RequestReplay {
public:
    // `memberDomain` is "127.0.0.1:port"; marketplace requests go to the host
    // their Host line names, connected to 127.0.0.1:`marketPort`, with
    // `marketCookie` in place of the recorded session.
    RequestReplay(std::string memberDomain, int marketPort, std::string caBundle,
                  std::string marketCookie);

    // The simulator's request log (written by its --request-log); the
    // requests after the first one to `markerTarget` on the member site, or
    // none when the marker is missing or the file cannot be read.
    static std::vector<LoggedRequest> ReadLog(const std::string& path,
                                              const std::string& markerTarget);
    // Every request of the log, oldest first; none when it cannot be read.
    static std::vector<LoggedRequest> ReadAll(const std::string& path);

    ReplayOutcome Send(const std::vector<LoggedRequest>& requests);

private:
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct ListDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    bool SendOne(const LoggedRequest& request);

    std::string memberDomain_;
    int marketPort_;
    std::string caBundle_;
    std::string marketCookie_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::string reply_;
};

}  // namespace tovanu::bench
