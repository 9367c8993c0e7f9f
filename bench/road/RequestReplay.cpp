#include "RequestReplay.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tovanu::bench {

namespace {

// libcurl aborts the transfer if this returns anything but the number of bytes it was given.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Compares ASCII letters without regard to case. Both names must end together: "Host" against
// "Hosts" stops at index 4, where only one has ended, and gives false.
bool SameName(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

RequestReplay::RequestReplay(std::string memberDomain, int marketPort, std::string caBundle,
                             std::string marketCookie)
    : memberDomain_(std::move(memberDomain)),
      marketPort_(marketPort),
      caBundle_(std::move(caBundle)),
      marketCookie_(std::move(marketCookie)),
      easy_(curl_easy_init()) {}

std::vector<LoggedRequest> RequestReplay::ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<LoggedRequest> requests;
    std::string line;
    while (std::getline(in, line)) {
        LoggedRequest request;
        const auto first = line.find(' ');
        const auto second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) return {};
        request.server = line.substr(0, first);
        request.method = line.substr(first + 1, second - first - 1);
        request.target = line.substr(second + 1);
        while (std::getline(in, line) && !line.empty()) {
            const auto colon = line.find(": ");
            if (colon != std::string::npos)
                request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        if (!std::getline(in, line)) return {};
        request.body.resize(std::strtoul(line.c_str(), nullptr, 10));
        in.read(request.body.data(), static_cast<std::streamsize>(request.body.size()));
        in.ignore(1);  // the line break after the body
        if (!in) return {};
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<LoggedRequest> RequestReplay::ReadLog(const std::string& path,
                                                  const std::string& markerTarget) {
    std::vector<LoggedRequest> all = ReadAll(path);
    const auto marker = std::find_if(all.begin(), all.end(), [&](const LoggedRequest& request) {
        return request.server == "member" && request.target == markerTarget;
    });
    if (marker == all.end()) return {};
    return {std::make_move_iterator(marker + 1), std::make_move_iterator(all.end())};
}

ReplayOutcome RequestReplay::Send(const std::vector<LoggedRequest>& requests) {
    ReplayOutcome outcome;
    for (const LoggedRequest& request : requests) {
        ++outcome.sent;
        outcome.failed += !SendOne(request);
    }
    return outcome;
}

bool RequestReplay::SendOne(const LoggedRequest& request) {
    CURL* easy = easy_.get();
    if (easy == nullptr) return false;
    const bool market = request.server == "trade" || request.server == "logistics";
    std::string host;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    const auto add = [&headers](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown != nullptr) {
            headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : request.headers) {
        if (SameName(name, "Host")) {
            host = value;
            continue;
        }
        if (SameName(name, "Content-Length") || SameName(name, "Transfer-Encoding") ||
            SameName(name, "Connection") || (market && SameName(name, "Cookie"))) {
            continue;
        }
        add(name + ": " + value);
    }
    if (market) add("Cookie: " + marketCookie_);
    add("Expect:");
    std::string url;
    std::unique_ptr<curl_slist, ListDeleter> connectTo;
    if (market) {
        if (const auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
        url = "https://" + host + request.target;
        connectTo.reset(curl_slist_append(
            nullptr, (host + ":443:127.0.0.1:" + std::to_string(marketPort_)).c_str()));
    } else {
        url = "http://" + memberDomain_ + request.target;
    }
    // One handle for every request: its connection cache keeps the
    // connections to both sites open for the next requests, as the client's
    // transports do, and the loaded CA bundle is kept.
    reply_.clear();
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo.get()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle_.c_str()) == CURLE_OK &&
              // Without a CA directory libcurl keeps the loaded bundle for the
              // next connection.
              curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr)) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply_) == CURLE_OK;
    if (request.method == "GET") {
        ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr)) == CURLE_OK;
    } else {
        ok = ok &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE,
                              static_cast<long>(request.body.size())) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST,
                              request.method == "POST" ? nullptr : request.method.c_str()) ==
                 CURLE_OK;
    }
    if (!ok || curl_easy_perform(easy) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status > 0 && status < 400;
}

}  // namespace tovanu::bench
