/*
 * Runs the simulated member site and marketplace as HTTP servers over one shared order book, and
 * provides small clients to query them. Start() brings up the member, export and optional
 * marketplace servers, then the tickers that add orders and change gift prices; Stop() takes them
 * down in an order that lets held replies finish. A request goes from a server thread through
 * Serve() or ServeMarket(), which read the body, ask the site for a reply, log the request and
 * send, delay, cut or drop the reply as the configured faults say.
 */
#include "sim/Simulator.h"

#include "sim/ExportServer.h"
#include "sim/GuardedServer.h"

#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "data/Encoding.h"
#include "data/Text.h"
#include "sim/OrderArrivals.h"
#include "sim/SimCertificates.h"
#include "sim/Ticker.h"

namespace tovanu::sim {

// Holds the servers, the sites and their threads. Request handlers run on server threads while
// other threads use the accessors, and stopping is the flag that ends waits in those handlers.
struct Simulator::Impl {
    // The tickers and the export server are given callbacks on this object, so it must stay at one
    // address. A negative priceChange.after stands for no scheduled change: it becomes 0 for the
    // ticker, and Start() tests the raw option and leaves the ticker off.
    explicit Impl(SimulatorOptions simOptions)
        : options(std::move(simOptions)),
          marketOrders(std::make_shared<MarketOrderBook>(options.seed.marketOrders)),
          member(options.seed, marketOrders, options.member),
          market(marketOrders, options.market),
          log(options.requestLogCapacity),
          exportServer([this](const SiteRequest& request) { return member.Handle(request); },
                       options.connections.requestDeadline),
          memberServer(options.connections),
          arrivals(marketOrders),
          arrivalTicker(options.newOrders.every, true,
                        [this] { arrivals.Arrive(options.newOrders.count); }),
          priceTicker(std::max(options.priceChange.after, std::chrono::milliseconds(0)), false,
                      [this] { member.ChangeGiftPrices(options.priceChange.change); }) {}

    ~Impl() {
        if (!ownCaFile.empty()) std::remove(ownCaFile.c_str());
    }

    static RecordedRequest Record(const char* serverName, const httplib::Request& request) {
        RecordedRequest record;
        record.server = serverName;
        record.method = request.method;
        record.target = request.target;
        record.path = request.path;
        record.version = request.version;
        for (const auto& [name, value] : request.headers) {
            // The server library files the peer's and its own address as headers.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT") {
                continue;
            }
            record.headers.emplace_back(name, value);
        }
        return record;
    }

    // Hands one request to the site and records it with the time the site
    // took once the body had arrived.
    void Serve(const char* serverName, const httplib::Request& request, httplib::Response& response,
               const httplib::ContentReader* reader) {
        RecordedRequest record = Record(serverName, request);

        SiteRequest site;
        site.method = request.method;
        site.path = request.path;
        site.cookieHeader = request.get_header_value("Cookie");
        site.accept = request.get_header_value("Accept");
        site.clientGone = [this] { return stopping || GuardedServer::PeerClosedConnection(); };
        if (reader != nullptr) ReadBody(request, *reader, site);
        // The clock covers the site's work alone: reading the body came before, and a hold comes
        // after it.
        const auto start = std::chrono::steady_clock::now();
        const SiteReply reply = HandleSite(request, site);
        record.handlingTime = std::chrono::steady_clock::now() - start;
        record.body = std::move(site.body);
        // A hold applies after the site has handled the request, so its effects are in place while
        // the client still waits.
        if (const auto hold = member.TakeReplyHold(site.path)) {
            Tell({serverName, site.method, site.path, 0}, member.ReplyHoldAt());
            HoldWhile([&] { return member.ReplyHoldSet(*hold); });
        }
        record.closedBeforeReply = GuardedServer::PeerClosedConnection();

        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        // The announced length is one more than the body's, so even an empty reply promises a byte
        // that never comes. Returning false makes the library give up the connection.
        if (member.TakeDroppedReply(site.path)) {
            // Handled, then lost: the length is announced, nothing follows.
            response.set_content_provider(
                reply.body.size() + 1, reply.contentType.c_str(),
                [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        } else {
            response.set_content(reply.body, reply.contentType.c_str());
        }
        // The callback runs before the record is moved into the log, so serial is still 0 in what
        // it sees. With a hold, both happen after it has ended, unlike on the marketplace.
        Recorded(record);
        log.Add(std::move(record));
    }

    // The group robots' paths go to the robots, every other one to the
    // member site.
    SiteReply HandleSite(const httplib::Request& request, const SiteRequest& site) {
        if (!site.path.starts_with(RobotInbox::kPathPrefix)) return member.Handle(site);
        // emplace keeps the first value of a repeated parameter: a=1&a=2 gives a = 1.
        std::map<std::string, std::string> query;
        for (const auto& [name, value] : request.params)
            query.emplace(name, value);
        return robots.Handle(site.path, query, site.body);
    }

    // Reads the body into `site` up to the size limit, which a chunked body
    // (no length announced) would otherwise pass. The fields of a multipart
    // form reach the site as the usual urlencoded form body.
    void ReadBody(const httplib::Request& request, const httplib::ContentReader& reader,
                  SiteRequest& site) const {
        const std::size_t limit = options.maxBodyBytes;
        std::size_t total = 0;
        // Adds up the pieces over the whole body: with a limit of 100, pieces of 60 and 40 pass
        // and one more byte fails. A false result makes the reader stop and return false, which
        // sets bodyIncomplete.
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
                // A part's header starts a new field, and its content follows in pieces that are
                // appended to the last one. Field names count toward the limit too.
                fields.emplace_back(part.name, std::string());
                return fits(part.name.size());
            },
            [&](const char* data, std::size_t length) {
                if (!fits(length) || fields.empty()) return false;
                fields.back().second.append(data, length);
                return true;
            });
        for (const auto& [name, value] : fields) {
            // Fields a = 1 and b = 2 become a=1&b=2; encoding keeps an & or = inside a value from
            // splitting it.
            if (!site.body.empty()) site.body += '&';
            site.body += UrlEncode(name, true) + "=" + UrlEncode(value, true);
        }
    }

    // Holds the reply while `held` is true; false when the client closed the
    // connection meanwhile.
    template <typename Held>
    bool HoldWhile(Held held) {
        // Polls at 2 ms intervals, since neither a changed fault nor a closed connection wakes
        // this thread. Stop() ends the wait through stopping, and the reply then goes out as
        // usual.
        while (!stopping && held()) {
            if (GuardedServer::PeerClosedConnection()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void Recorded(const RecordedRequest& record) const {
        if (options.requestRecorded) options.requestRecorded(record);
    }

    // Callers pass 0 in held, and the number is filled in here. The callback runs before the wait
    // starts, so it can act on the hold while the reply is still unsent.
    void Tell(HeldReply held, int nth) const {
        held.nth = nth;
        if (options.replyHeld) options.replyHeld(held);
    }

    // Waits as the faults' slowReply, slowDetails (for the detail page of
    // `detailOf`) and hangReplies say, and `extra` besides (slowRequest);
    // false when the client closed the connection meanwhile. A slow detail
    // page goes out early once its entry leaves the faults.
    bool HoldMarketReply(const MarketFaults& faults, const std::string& detailOf,
                         std::chrono::milliseconds extra) {
        // Looked up in the snapshot to fix the length of the wait; the loop asks the site for its
        // current faults to see whether it may end sooner.
        const auto slowDetail = faults.slowDetails.find(detailOf);
        const bool detailHeld = slowDetail != faults.slowDetails.end();
        // The delays add up: slowReply 100 ms, extra 50 ms and a detail entry of 200 ms hold the
        // reply for 350 ms.
        const auto slow = faults.slowReply + extra +
                          (detailHeld ? slowDetail->second : std::chrono::milliseconds(0));
        if (slow.count() <= 0 && !faults.hangReplies) return true;
        const auto until = std::chrono::steady_clock::now() + slow;
        while (!stopping) {
            if (GuardedServer::PeerClosedConnection()) return false;
            // A hanging reply ignores the deadline and waits until hangReplies is cleared;
            // otherwise the deadline counts, whatever slowReply has become meanwhile.
            if (faults.hangReplies ? !market.Faults().hangReplies
                                   : std::chrono::steady_clock::now() >= until) {
                break;
            }
            if (detailHeld && !market.Faults().slowDetails.contains(detailOf)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // True when the detail page of `detailOf` breaks off
    // (MarketFaults::breakOffDetailsFrom): that order comes in the book no
    // earlier than the one named.
    bool BreaksOff(const MarketFaults& faults, const std::string& detailOf) const {
        if (faults.breakOffDetailsFrom.empty() || detailOf.empty()) return false;
        // Whichever of the two orders comes first in the book decides. With orders 1, 2, 3 and a
        // break from 2, the page of 3 breaks off because 2 is met first, and so does the page of 2
        // itself, since its test stands before the other. The page of 1 returns false at once. If
        // neither order is in the book, nothing breaks off.
        for (const MarketOrder& order : marketOrders->All()) {
            if (order.orderNumber == faults.breakOffDetailsFrom) return true;
            if (order.orderNumber == detailOf) return false;
        }
        return false;
    }

    // The same for the marketplace, routed by the Host header, with the
    // slow and dropped replies of its faults.
    void ServeMarket(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader* reader) {
        MarketRequest site;
        site.host = text::ToLowerAscii(request.get_header_value("Host"));
        // Host may carry the port: localhost:8443 becomes localhost, the form in which the site's
        // host names are compared.
        if (const auto colon = site.host.rfind(':'); colon != std::string::npos) {
            site.host.resize(colon);
        }
        const char* serverName = site.host == market.TradeHost()       ? "trade"
                                 : site.host == market.LogisticsHost() ? "logistics"
                                                                       : "market";
        RecordedRequest record = Record(serverName, request);
        site.method = request.method;
        site.path = request.path;
        const auto question = request.target.find('?');
        if (question != std::string::npos) site.query = request.target.substr(question + 1);
        site.cookieHeader = request.get_header_value("Cookie");
        SiteRequest read;
        if (reader != nullptr) ReadBody(request, *reader, read);
        const bool incomplete = read.bodyIncomplete;
        site.body = std::move(read.body);

        const auto start = std::chrono::steady_clock::now();
        // A body that is over the limit or broke off never reaches the site and gets 413.
        SiteReply reply =
            incomplete ? SiteReply{413, "text/plain", "too large", {}} : market.Handle(site);
        record.handlingTime = std::chrono::steady_clock::now() - start;
        record.body = std::move(site.body);
        Recorded(record);
        // Logged before the waits below, so a held request can already be seen in the log; the
        // serial lets a later disconnect be marked on that entry.
        const std::size_t serial = log.Add(std::move(record));

        // The hold lasts as long as the faults' generation is the one at which it was taken, so a
        // changed generation releases the reply.
        if (const auto generation = market.TakeReplyHold(site.method, site.path)) {
            Tell({serverName, site.method, site.path, 0}, market.Faults().holdReply.nth);
            if (!HoldWhile([&] { return market.FaultsGeneration() == *generation; })) {
                log.MarkClosedBeforeReply(serial);
                return;
            }
        }
        // Taken after the hold, so faults changed during it apply to this reply.
        const MarketFaults faults = market.Faults();
        // The order whose detail page this is, for MarketFaults::slowDetails.
        std::string detailOf;
        if (site.path == "/trade/detail/trade_order_detail.htm") {
            // For biz_order_id=42&x=1 the value starts at 13 and the next & is at 15, which gives
            // 42. Without an & the length comes out huge and substr stops at the end of the query.
            const std::string key = "biz_order_id=";
            if (const auto at = site.query.find(key); at != std::string::npos) {
                const std::size_t from = at + key.size();
                detailOf = site.query.substr(from, site.query.find('&', from) - from);
            }
        }
        if (!HoldMarketReply(faults, detailOf, market.TakeSlowRequest(site.method, site.path))) {
            log.MarkClosedBeforeReply(serial);
            return;
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(name, value);
        if (const auto cut = market.TakeReplyCut(site.method, site.path)) {
            const std::size_t keep = std::min(cut->keepBytes, reply.body.size());
            // A shortened reply announces its reduced length, so to the client it looks complete.
            if (cut->kind == ReplyCut::Kind::kShortened) {
                response.set_content(reply.body.substr(0, keep), reply.contentType.c_str());
                return;
            }
            // Announces the whole body, sends its first bytes and closes.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            // The library calls the provider after this function has returned, so the lambda
            // shares ownership of the body. The announced length is one byte too long, so the
            // transfer stays unfinished even if keep covers the whole body.
            response.set_content_provider(
                body->size() + 1, reply.contentType.c_str(),
                [body, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // Sends what is left of the first keep bytes, then reports failure so that the
                    // connection ends.
                    if (offset < keep) sink.write(body->data() + offset, keep - offset);
                    return false;
                });
            return;
        }
        if (faults.dropReplies || BreaksOff(faults, detailOf)) {
            // Announces the whole body, sends half of it and closes the connection.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            response.set_content_provider(
                body->size() + 1, reply.contentType.c_str(),
                [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    const std::size_t half = body->size() / 2;
                    if (offset < half) sink.write(body->data() + offset, half - offset);
                    return false;
                });
            return;
        }
        response.set_content(reply.body, reply.contentType.c_str());
    }

    // Binds, then listens on a new thread, and returns true once the server is running. port
    // receives what Bind() returned, even on failure. The server must outlive the thread, which
    // keeps a reference to it.
    bool StartServer(GuardedServer& server, int requested, int& port, std::thread& thread) {
        const std::string& address = options.bindAddress;
        port = server.Bind(address, requested);
        if (port <= 0) return false;
        // Shared with the thread, which may set it after this function has returned.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        thread = std::thread([&server, ended] {
            server.listen_after_bind();
            *ended = true;
        });
        // stop() only works on a server that is already listening, so wait for it.
        while (!server.is_running() && !*ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Listening has already ended. The thread is joined here, as assigning to or destroying a
        // joinable std::thread ends the program.
        if (*ended) {
            thread.join();
            return false;
        }
        return true;
    }

    // The marketplace's TLS identity and its server; false when it cannot be made.
    bool MakeMarketServer() {
        // A negative port switches the marketplace off, which is no failure.
        if (options.marketPort < 0) return true;
        // Certificate and key are loaded only as a pair; with one of them missing a new identity
        // is made.
        if (!options.certificateFile.empty() && !options.keyFile.empty()) {
            certificates =
                SimCertificates::Load(options.certificateFile, options.keyFile, options.caFile);
        } else {
            std::string caFile = options.caFile;
            if (caFile.empty()) {
                // Process id and counter keep the names of simulators apart: the first in process
                // 4711 gets tovanu-sim-ca-4711-0.pem.
                static std::atomic<int> counter{0};
                std::error_code error;
                caFile = (std::filesystem::temp_directory_path(error) /
                          ("tovanu-sim-ca-" + std::to_string(getpid()) + "-" +
                           std::to_string(counter++) + ".pem"))
                             .string();
                ownCaFile = caFile;
            }
            // Written once the marketplace listens: a simulator that cannot
            // start leaves another one's CA file alone.
            caFileToWrite = caFile;
            certificates = SimCertificates::Make("Tovanu Simulator CA",
                                                 {market.TradeHost(), market.LogisticsHost()}, "");
        }
        if (!certificates) return false;
        marketServer = std::make_unique<GuardedServer>(
            options.connections, certificates->ServerCertificate(), certificates->ServerKey());
        if (!marketServer->is_valid()) return false;
        Configure(*marketServer);
        marketServer->Get(".*",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              ServeMarket(request, response, nullptr);
                          });
        marketServer->Post(".*",
                           [this](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
                               ServeMarket(request, response, &reader);
                           });
        return true;
    }

    void Configure(GuardedServer& server) {
        server.SetRoundTrip(options.latency);
        server.set_payload_max_length(options.maxBodyBytes);
        // The client sends its next requests on the same connection while it
        // is young; an idle one is closed from this side well after the
        // client stops reusing it, so no request meets a closing connection.
        server.set_keep_alive_max_count(1000);
        server.set_keep_alive_timeout(5);
        // Replies go out in several writes (TLS records); without this each
        // reply would wait for the peer's delayed acknowledgement.
        server.set_tcp_nodelay(true);
        // Address reuse for quick restarts, but no SO_REUSEPORT: a port that is
        // already served must make Start() fail instead of being shared.
        server.set_socket_options([](socket_t socket) {
            int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
    }

    // Members are built in this order: options first, as the initialisers read it, then the book
    // that both sites and arrivals share. The tickers come last and are therefore destroyed first,
    // while the objects their callbacks use still exist.
    SimulatorOptions options;
    std::shared_ptr<MarketOrderBook> marketOrders;
    MemberSite member;
    RobotInbox robots;
    MarketSite market;
    RequestLog log;
    ExportServer exportServer;
    GuardedServer memberServer;
    std::thread memberThread;
    int memberPort = 0;
    std::unique_ptr<SimCertificates> certificates;
    std::string ownCaFile;      // made here, removed at the end
    std::string caFileToWrite;  // written once every server listens
    std::unique_ptr<GuardedServer> marketServer;
    std::thread marketThread;
    int marketPort = 0;
    bool running = false;
    // Set while the servers stop: held replies give up.
    std::atomic<bool> stopping{false};
    OrderArrivals arrivals;
    Ticker arrivalTicker;
    Ticker priceTicker;
};

Simulator::Simulator(SimulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    GuardedServer& server = impl_->memberServer;
    // The handlers keep a plain pointer, which stays valid as Impl lives on the heap and owns the
    // server that holds them.
    Impl* impl = impl_.get();
    impl->Configure(server);
    server.Get(".*", [impl](const httplib::Request& request, httplib::Response& response) {
        impl->Serve("member", request, response, nullptr);
    });
    server.Post(".*", [impl](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
        impl->Serve("member", request, response, &reader);
    });
}

Simulator::~Simulator() {
    // Destroying a std::thread that is still joinable would end the program.
    Stop();
}

bool Simulator::Start() {
    if (impl_->running) return true;
    Impl& impl = *impl_;
    // A marketplace server made by an earlier Start() is kept, with its certificate, so clients
    // can go on trusting the same authority after a restart.
    if (!impl.marketServer && !impl.MakeMarketServer()) return false;
    if (!impl.StartServer(impl.memberServer, impl.options.memberPort, impl.memberPort,
                          impl.memberThread)) {
        return false;
    }
    if (!impl.exportServer.Start(impl.options.bindAddress)) {
        // running is not set yet, so Stop() would do nothing and the member server has to be taken
        // down by hand.
        impl.memberServer.stop();
        impl.memberThread.join();
        return false;
    }
    impl.member.SetExportOrigin("http://" + impl.options.bindAddress + ":" +
                                std::to_string(impl.exportServer.Port()));
    if (impl.marketServer && !impl.StartServer(*impl.marketServer, impl.options.marketPort,
                                               impl.marketPort, impl.marketThread)) {
        impl.memberServer.stop();
        impl.memberThread.join();
        return false;
    }
    // Set before the CA file is written, so that Stop() does its work if the writing fails.
    impl.running = true;
    if (!impl.caFileToWrite.empty()) {
        if (!impl.certificates->WriteCaFile(impl.caFileToWrite)) {
            Stop();
            return false;
        }
        impl.caFileToWrite.clear();
    }
    if (impl.options.newOrders.every.count() > 0 && impl.options.newOrders.count > 0) {
        impl.arrivalTicker.Start();
    }
    // 0 counts as a set delay; a negative one switches the timed change off.
    if (impl.options.priceChange.after.count() >= 0) impl.priceTicker.Start();
    return true;
}

void Simulator::Stop() {
    if (!impl_->running) return;
    // The tickers stop first, so no batch or price change is timed into the shutdown.
    impl_->arrivalTicker.Stop();
    impl_->priceTicker.Stop();
    // Must be set before the joins: a handler held by hangReplies would otherwise keep its thread,
    // and this one, waiting.
    impl_->stopping = true;
    impl_->memberServer.stop();
    if (impl_->memberThread.joinable()) impl_->memberThread.join();
    impl_->exportServer.Stop();
    if (impl_->marketServer) impl_->marketServer->stop();
    if (impl_->marketThread.joinable()) impl_->marketThread.join();
    impl_->running = false;
    // Cleared so that a later Start() can hold replies again.
    impl_->stopping = false;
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

int Simulator::MarketPort() const {
    return impl_->marketServer ? impl_->marketPort : 0;
}

std::string Simulator::CaFile() const {
    return impl_->certificates ? impl_->certificates->CaFile() : std::string();
}

std::size_t Simulator::MemberSeatsTaken() const {
    return impl_->memberServer.SeatsTaken();
}

std::size_t Simulator::MarketSeatsTaken() const {
    return impl_->marketServer ? impl_->marketServer->SeatsTaken() : 0;
}

MarketSite& Simulator::Market() {
    return impl_->market;
}

RobotInbox& Simulator::Robots() {
    return impl_->robots;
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

std::vector<MarketOrder> Simulator::ArriveNewOrders(std::optional<int> count) {
    std::vector<MarketOrder> batch;
    // batch is filled through a reference, so this relies on Fire() having run the function by the
    // time it returns.
    impl_->arrivalTicker.Fire(
        [&] { batch = impl_->arrivals.Arrive(count.value_or(impl_->options.newOrders.count)); });
    return batch;
}

std::size_t Simulator::NewOrdersArrived() const {
    return impl_->arrivals.Arrived();
}

void Simulator::ChangePricesNow() {
    impl_->priceTicker.Fire();
}

// The first match wins; a missing header and an empty one both give an empty string.
std::string SimResponse::Header(const std::string& name) const {
    for (const auto& [headerName, value] : headers) {
        if (text::EqualsIgnoreCase(headerName, name)) return value;
    }
    return {};
}

namespace {

std::optional<SimResponse> Reply(const httplib::Result& result) {
    // No result means that the exchange itself failed; an error status such as 404 still gives a
    // response.
    if (!result) return std::nullopt;
    SimResponse response;
    response.status = result->status;
    for (const auto& [name, value] : result->headers)
        response.headers.emplace_back(name, value);
    response.body = result->body;
    return response;
}

}  // namespace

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
    return Reply(client.send(request));
}

std::optional<SimResponse> SimFetchTls(const std::string& host, int port,
                                       const std::string& hostName, const std::string& caFile,
                                       const std::string& method, const std::string& target) {
    return SimFetchTls(host, port, hostName, caFile, method, target, {}, {});
}

std::optional<SimResponse> SimFetchTls(
    const std::string& host, int port, const std::string& hostName, const std::string& caFile,
    const std::string& method, const std::string& target, const std::string& body,
    const std::vector<std::pair<std::string, std::string>>& headers) {
    // The client is made for hostName, so the handshake and the certificate check use that name,
    // while the address map connects it to host.
    httplib::SSLClient client(hostName, port);
    client.set_hostname_addr_map({{hostName, host}});
    client.set_ca_cert_path(caFile);
    client.enable_server_certificate_verification(true);
    // The handshake waits this long, not the library's five minutes.
    client.set_connection_timeout(5);
    client.set_keep_alive(false);
    httplib::Request request;
    request.method = method;
    request.path = target;
    for (const auto& [name, value] : headers)
        request.headers.emplace(name, value);
    if (!body.empty()) {
        request.body = body;
        request.set_header("Content-Type", "application/x-www-form-urlencoded");
    }
    return Reply(client.send(request));
}

}  // namespace tovanu::sim
