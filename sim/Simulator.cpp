// The only translation unit that includes the HTTP server library.
#include "sim/Simulator.h"

#include "sim/ExportServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "data/Encoding.h"
#include "data/Text.h"

namespace tovanu::sim {

namespace {
constexpr std::size_t kWorkers = 64;
}  // namespace

struct Simulator::Impl {
    explicit Impl(SimulatorOptions simOptions)
        : options(std::move(simOptions)),
          marketOrders(std::make_shared<MarketOrderBook>(options.seed.marketOrders)),
          member(options.seed, marketOrders, options.member),
          log(options.requestLogCapacity),
          exportServer([this](const SiteRequest& request) { return member.Handle(request); }) {}

    // Hands one request to the site and records it with the time the site
    // took once the body had arrived.
    void Serve(const char* serverName, const httplib::Request& request, httplib::Response& response,
               const httplib::ContentReader* reader) {
        RecordedRequest record;
        record.server = serverName;
        record.method = request.method;
        record.target = request.target;
        record.path = request.path;
        record.version = request.version;
        for (const auto& [name, value] : request.headers)
            record.headers.emplace_back(name, value);

        SiteRequest site;
        site.method = request.method;
        site.path = request.path;
        site.cookieHeader = request.get_header_value("Cookie");
        site.accept = request.get_header_value("Accept");
        if (reader != nullptr) ReadBody(request, *reader, site);
        const auto start = std::chrono::steady_clock::now();
        const SiteReply reply = member.Handle(site);
        record.handlingTime = std::chrono::steady_clock::now() - start;
        record.body = std::move(site.body);

        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        response.set_content(reply.body, reply.contentType.c_str());
        log.Add(std::move(record));
    }

    // Reads the body into `site` up to the size limit, which a chunked body
    // (no length announced) would otherwise pass. The fields of a multipart
    // form reach the site as the usual urlencoded form body.
    void ReadBody(const httplib::Request& request, const httplib::ContentReader& reader,
                  SiteRequest& site) const {
        const std::size_t limit = options.maxBodyBytes;
        std::size_t total = 0;
        const auto fits = [&total, limit](std::size_t length) {
            total += length;
            return total <= limit;
        };
        if (!request.is_multipart_form_data()) {
            site.bodyIncomplete = !reader([&](const char* data, std::size_t length) {
                if (!fits(length)) return false;
                site.body.append(data, length);
                return true;
            });
            return;
        }
        std::vector<std::pair<std::string, std::string>> fields;
        site.bodyIncomplete = !reader(
            [&](const httplib::MultipartFormData& part) {
                fields.emplace_back(part.name, std::string());
                return fits(part.name.size());
            },
            [&](const char* data, std::size_t length) {
                if (!fits(length) || fields.empty()) return false;
                fields.back().second.append(data, length);
                return true;
            });
        for (const auto& [name, value] : fields) {
            if (!site.body.empty()) site.body += '&';
            site.body += UrlEncode(name, true) + "=" + UrlEncode(value, true);
        }
    }

    SimulatorOptions options;
    std::shared_ptr<MarketOrderBook> marketOrders;
    MemberSite member;
    RequestLog log;
    ExportServer exportServer;
    httplib::Server memberServer;
    std::thread memberThread;
    int memberPort = 0;
    bool running = false;
};

Simulator::Simulator(SimulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    httplib::Server& server = impl_->memberServer;
    Impl* impl = impl_.get();
    server.set_payload_max_length(impl->options.maxBodyBytes);
    server.set_keep_alive_timeout(1);
    // One worker per connection: enough of them that a few slow clients,
    // each holding one until its read times out, leave room for the others.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // Address reuse for quick restarts, but no SO_REUSEPORT: a port that is
    // already served must make Start() fail instead of being shared.
    server.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.Get(".*", [impl](const httplib::Request& request, httplib::Response& response) {
        impl->Serve("member", request, response, nullptr);
    });
    server.Post(".*", [impl](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
        impl->Serve("member", request, response, &reader);
    });
}

Simulator::~Simulator() {
    Stop();
}

bool Simulator::Start() {
    if (impl_->running) return true;
    httplib::Server& server = impl_->memberServer;
    const std::string& address = impl_->options.bindAddress;
    const int requested = impl_->options.memberPort;
    const int port = requested == 0 ? server.bind_to_any_port(address)
                                    : (server.bind_to_port(address, requested) ? requested : -1);
    if (port <= 0) return false;
    impl_->memberPort = port;
    if (!impl_->exportServer.Start(address)) return false;
    impl_->member.SetExportOrigin("http://" + address + ":" +
                                  std::to_string(impl_->exportServer.Port()));
    auto ended = std::make_shared<std::atomic<bool>>(false);
    impl_->memberThread = std::thread([&server, ended] {
        server.listen_after_bind();
        *ended = true;
    });
    // stop() only works on a server that is already listening, so wait for it.
    while (!server.is_running() && !*ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (*ended) {
        impl_->memberThread.join();
        return false;
    }
    impl_->running = true;
    return true;
}

void Simulator::Stop() {
    if (!impl_->running) return;
    impl_->memberServer.stop();
    if (impl_->memberThread.joinable()) impl_->memberThread.join();
    impl_->exportServer.Stop();
    impl_->running = false;
}

bool Simulator::Running() const {
    return impl_->running;
}

int Simulator::MemberPort() const {
    return impl_->memberPort;
}

int Simulator::ExportPort() const {
    return impl_->exportServer.Port();
}

std::string Simulator::MemberDomain() const {
    return impl_->options.bindAddress + ":" + std::to_string(impl_->memberPort);
}

MemberSite& Simulator::Member() {
    return impl_->member;
}

RequestLog& Simulator::Requests() {
    return impl_->log;
}

MarketOrderBook& Simulator::MarketOrders() {
    return *impl_->marketOrders;
}

std::string SimResponse::Header(const std::string& name) const {
    for (const auto& [headerName, value] : headers) {
        if (text::EqualsIgnoreCase(headerName, name)) return value;
    }
    return {};
}

std::optional<SimResponse> SimFetch(const std::string& host, int port, const std::string& method,
                                    const std::string& target, const std::string& body,
                                    const std::vector<std::pair<std::string, std::string>>& headers,
                                    const std::string& contentType) {
    httplib::Client client(host, port);
    client.set_keep_alive(false);
    httplib::Request request;
    request.method = method;
    request.path = target;
    for (const auto& [name, value] : headers)
        request.headers.emplace(name, value);
    if (!body.empty()) {
        request.body = body;
        request.set_header("Content-Type", contentType);
    }
    const httplib::Result result = client.send(request);
    if (!result) return std::nullopt;
    SimResponse response;
    response.status = result->status;
    for (const auto& [name, value] : result->headers)
        response.headers.emplace_back(name, value);
    response.body = result->body;
    return response;
}

}  // namespace tovanu::sim
