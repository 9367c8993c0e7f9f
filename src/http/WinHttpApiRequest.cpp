#include "http/WinHttpApiRequest.h"

#include <exception>

#include "data/Charset.h"
#include "http/ApiExchange.h"

namespace tovanu {

namespace WinHttpApiStatus {
std::string Unsupported() {
    return charset::Gbk("700 当前系统不支持WinHttp服务!");
}
std::string BadUrl() {
    return charset::Gbk("701 解析URL地址失败!");
}
std::string SessionFailed() {
    return charset::Gbk("702 创建WinHttp会话失败!");
}
std::string ConnectionFailed() {
    return charset::Gbk("703 创建WinHttp连接失败!");
}
std::string RequestFailed() {
    return charset::Gbk("704 创建WinHttp请求失败!");
}
std::string TimeoutsFailed() {
    return charset::Gbk("705 设置超时时间失败!");
}
std::string ServerCredentials() {
    return charset::Gbk("706 设置服务器凭证失败!");
}
std::string ProxyCredentials() {
    return charset::Gbk("707 设置代理凭证失败!");
}
// libcurl's cookie engine is never switched on by this routine, so nothing
// can fail to switch it off; the text completes the table.
std::string CookiesFailed() {
    return charset::Gbk("708 禁止自动设置Cookies失败!");
}
std::string RedirectsFailed() {
    return charset::Gbk("709 重定向设置失败!");
}
std::string HeadersFailed() {
    return charset::Gbk("710 设置协议头失败!");
}
std::string SendFailed() {
    return charset::Gbk("711 发送请求失败!");
}
std::string NoReply() {
    return charset::Gbk("712 服务器未响应!");
}
std::string ReadFailed() {
    return charset::Gbk("713 读取数据失败!");
}
std::string Cancelled() {
    return charset::Gbk("714 请求已取消!");
}
}  // namespace WinHttpApiStatus

namespace {

// One hop after the other on this thread, each transfer run by the handle itself.
std::string Exchange(std::string_view url, const WinHttpApiRequestOptions& options) {
    ApiExchange exchange(url, options);
    if (!exchange.Start()) return {};
    do {
        if (!exchange.PrepareHop()) return {};
        const CURLcode result = exchange.Easy().Perform();
        if (!exchange.AfterTransfer(result, exchange.Easy().Cancelled())) break;
    } while (true);
    return exchange.TakeResult();
}

}  // namespace

std::string WinHttpApiRequest(std::string_view url, const WinHttpApiRequestOptions& options) {
    try {
        return Exchange(url, options);
    } catch (const std::exception&) {
        // Out of memory; the large texts are gone by now.
        try {
            if (options.statusText) *options.statusText = WinHttpApiStatus::ReadFailed();
        } catch (const std::exception&) {
        }
        return {};
    }
}

}  // namespace tovanu
