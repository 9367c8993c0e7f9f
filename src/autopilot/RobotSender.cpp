#include "autopilot/RobotSender.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "autopilot/RobotMessage.h"
#include "http/TransportSettings.h"
#include "http/WinHttpApiRequest.h"

namespace tovanu {

RobotSendResult RobotSender::Send(const RobotSetting& robot, std::string_view content,
                                  std::int64_t nowMs) {
    const RobotRequest request = BuildRobotRequest(robot, content, nowMs);
    std::string statusText;
    std::string replyBytes;
    bool complete = false;
    WinHttpApiRequestOptions options;
    options.method = 1;
    options.bodyBytes = request.body;
    options.extraHeaders = "Content-Type: application/json;charset=utf-8";
    options.timeoutSeconds = kPhaseSeconds;
    options.statusText = &statusText;
    options.replyBytes = &replyBytes;
    options.bodyComplete = &complete;
    WinHttpApiRequest(request.url, options);

    RobotSendResult result;
    if (!complete) {
        result.text = statusText;
        return result;
    }
    const RobotAnswer answer = ReadRobotAnswer(robot.kind, replyBytes);
    result.delivered = answer.accepted;
    result.text = answer.text.empty() ? statusText : answer.text;
    return result;
}

RobotSendResult RobotSender::Send(const RobotSetting& robot, std::string_view content) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return Send(robot, content, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

namespace {

std::int64_t NowMs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

RobotSendResult RobotSender::SendOffThread(const RobotSetting& robot, std::string_view content) {
    const RobotRequest request = BuildRobotRequest(robot, content, NowMs());
    RobotSendResult result;
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        result.text = WinHttpApiStatus::SessionFailed();
        return result;
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json;charset=utf-8"));
    std::unique_ptr<curl_slist, ListDeleter> connectTo;
    for (const TransportSettings::ConnectTo& mapping : TransportSettings::ConnectToList()) {
        const std::string entry = mapping.host + ":" + std::to_string(mapping.port) + ":" +
                                  mapping.toAddress + ":" + std::to_string(mapping.toPort);
        curl_slist* list = curl_slist_append(connectTo.get(), entry.c_str());
        if (list == nullptr) break;
        connectTo.release();
        connectTo.reset(list);
    }
    std::string reply;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kPhaseSeconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(4 * kPhaseSeconds));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caFile = TransportSettings::CaFile();
    if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
    if (connectTo) curl_easy_setopt(e, CURLOPT_CONNECT_TO, connectTo.get());
    const CURLcode code = curl_easy_perform(e);
    if (code != CURLE_OK) {
        result.text = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST
                          ? WinHttpApiStatus::SendFailed()
                          : WinHttpApiStatus::NoReply();
        return result;
    }
    const RobotAnswer answer = ReadRobotAnswer(robot.kind, reply);
    result.delivered = answer.accepted;
    result.text = answer.text;
    return result;
}

}  // namespace tovanu
