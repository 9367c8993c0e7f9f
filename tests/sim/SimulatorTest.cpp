// The simulator as a server: free ports, the request record, size limits.
#include "sim/Simulator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "data/Encoding.h"

namespace tovanu::sim {
namespace {

using nlohmann::json;

// Two simulators with default options run side by side, so each check on the first one's ports and
// record also shows that nothing is shared with the second.
TEST(Simulator, StartsOnFreePortsAndRecordsEveryRequest) {
    Simulator first;
    Simulator second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    EXPECT_GT(first.MemberPort(), 0);
    EXPECT_NE(first.MemberPort(), second.MemberPort());
    EXPECT_EQ(first.MemberDomain(), "127.0.0.1:" + std::to_string(first.MemberPort()));

    // The token is no valid signature for this member, so the site turns the call down inside the
    // JSON with status 0 while the HTTP status stays 200. The body also carries percent escapes
    // and a plus sign, which shows later whether the record keeps it undecoded.
    const std::string body = "username=demo&token=0123&time=1&x=%E4%B8%AD+a";
    const auto reply = SimFetch("127.0.0.1", first.MemberPort(), "POST", "/Api/userinfo?q=1", body,
                                {{"X-Probe", "yes"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(json::parse(reply->body)["status"], 0);
    EXPECT_EQ(reply->Header("content-type"), "application/json; charset=utf-8");

    // Asserted before Last() is dereferenced, which needs at least one recorded request. The count
    // is taken here because the login and download below add further requests.
    ASSERT_EQ(first.Requests().Count(), 1u);
    EXPECT_EQ(second.Requests().Count(), 0u);
    const RecordedRequest recorded = *first.Requests().Last();
    EXPECT_EQ(recorded.server, "member");
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.target, "/Api/userinfo?q=1");
    // The target keeps the query string, the path drops it. ForPath goes by the path, so
    // "/Api/userinfo" finds a request sent to "/Api/userinfo?q=1".
    EXPECT_EQ(recorded.path, "/Api/userinfo");
    EXPECT_EQ(recorded.body, body);
    // Header names match whatever their case: sent as X-Probe, found as x-probe.
    EXPECT_EQ(recorded.Header("x-probe"), "yes");
    EXPECT_EQ(recorded.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_NE(recorded.RawText().find("POST /Api/userinfo?q=1 HTTP/1.1\r\n"), std::string::npos);
    EXPECT_TRUE(recorded.RawText().ends_with("\r\n\r\n" + body));
    EXPECT_EQ(first.Requests().ForPath("/Api/userinfo").size(), 1u);

    // The session cookie of the member-centre login opens the download.
    const auto login = SimFetch("127.0.0.1", first.MemberPort(), "POST", "/Login/index.html",
                                "username=demo&password=demo123");
    ASSERT_TRUE(login);
    const std::string setCookie = login->Header("Set-Cookie");
    // Keeps only the name=value pair and drops the attributes: "sid=1; Path=/" becomes "sid=1".
    // With no semicolon find gives npos and the whole header is kept.
    const std::string cookie = setCookie.substr(0, setCookie.find(';'));
    const auto sheet = SimFetch("127.0.0.1", first.MemberPort(), "GET", "/Order/export.xls", {},
                                {{"Cookie", cookie}});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->status, 200);
    EXPECT_NE(sheet->Header("Content-Disposition").find("filename=orders_"), std::string::npos);

    first.Stop();
    EXPECT_FALSE(first.Running());
    // A stopped simulator gives no reply at all, so the result is empty rather than an error
    // status.
    EXPECT_FALSE(SimFetch("127.0.0.1", first.MemberPort(), "GET", "/"));
}

// The member site places and charges the held order before its reply is
// held; the observer hears of the hold while the client still waits. A
// client that goes away meanwhile is recorded as never answered; setting the
// hold again lets the reply out.
TEST(Simulator, HeldOrderReplyComesAfterTheChargeUntilTheClientGoes) {
    // The observer runs on another thread while the test waits, so the mutex guards the list of
    // holds. All three are declared before the simulator and so outlive it, as its observer refers
    // to them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<HeldReply> held;
    SimulatorOptions options;
    options.replyHeld = [&](const HeldReply& reply) {
        std::lock_guard lock(mutex);
        held.push_back(reply);
        changed.notify_all();
    };
    Simulator simulator(options);
    ASSERT_TRUE(simulator.Start());
    // Builds a complete raw order request, signed with the current time. Content-Length is taken
    // from the finished body, and "Connection: close" makes the server end the connection after
    // its reply, which ReadAllWithin needs in order to return a value. The trade id is the last
    // field of the receipt line.
    const auto request = [&](const std::string& tradeId) {
        const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
        const std::string body = std::string("username=") + kDemoUserName +
                                 "&token=" + MemberSite::Sign(kDemoUserName, kDemoPassword, time) +
                                 "&time=" + time + "&type_id=11&delivery=101&receipt=" +
                                 UrlEncode("a,1,b c d e," + tradeId + "\r\n", true);
        return "POST /Api/immediately_order HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
               "close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // The predicate is checked before waiting, so a hold reported earlier is not missed. The
    // result is false if there are still too few holds after 30 s.
    const auto waitForHolds = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return held.size() >= count; });
    };
    // Counts requests to this path: the first order is answered normally, the second has its reply
    // held.
    simulator.Member().HoldReplyAfterHandling("/Api/immediately_order", 2);
    {
        RawClient first(simulator.MemberPort());
        ASSERT_TRUE(first.Send(request("T1")));
        const auto reply = first.ReadAllWithin(std::chrono::seconds(30));
        ASSERT_TRUE(reply) << "the first order was not answered";
        // The member starts with 500.00 and one order costs 1.50, which leaves 498.50.
        EXPECT_NE(reply->find("498.50"), std::string::npos) << *reply;
    }
    {
        // The client lives only in this block. Its destructor closes the socket at the closing
        // brace, and that is how the client goes away while its reply is still held.
        RawClient second(simulator.MemberPort());
        ASSERT_TRUE(second.Send(request("T2")));
        ASSERT_TRUE(waitForHolds(1)) << "the second order's reply was not held within 30 s";
        // Placed and charged while the client still waits for the answer.
        ASSERT_EQ(simulator.Member().Orders().size(), 2u);
        // The receipt's last field ends up in recZipcode, so the trade id tells which order this
        // is.
        EXPECT_EQ(simulator.Member().Orders()[1].recZipcode, "T2");
        // The balance is kept in hundredths: 50000 less two orders at 150 each is 49700.
        EXPECT_EQ(simulator.Member().FindMember(kDemoUserName)->balance, 49700);
    }
    // Declared after the simulator, so the lock is released before the simulator is destroyed.
    std::lock_guard lock(mutex);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].server, "member");
    EXPECT_EQ(held[0].method, "POST");
    EXPECT_EQ(held[0].path, "/Api/immediately_order");
    EXPECT_EQ(held[0].nth, 2);
    const auto recorded = [&] { return simulator.Requests().ForPath("/Api/immediately_order"); };
    // A request whose reply is held enters the record only after its client has left, and the
    // server notices that at some later moment. Hence the polling, 3000 rounds of 10 ms or about
    // 30 s, instead of one check.
    for (int i = 0; i < 3000 && recorded().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(recorded().size(), 2u) << "the held request was not recorded once its client left";
    EXPECT_FALSE(recorded()[0].closedBeforeReply);
    EXPECT_TRUE(recorded()[1].closedBeforeReply);
}

// The slow request is read at once and answered later: the consignment
// form page asked for before its order shipped still shows the form, and
// comes after the answer to a later request that saw the order shipped.
TEST(Simulator, SlowRequestIsReadAtOnceAndAnsweredLater) {
    Simulator simulator;
    ASSERT_TRUE(simulator.Start());
    const std::string cookie = simulator.Market().LogIn(kDemoSellerName, kDemoSellerPassword);
    MarketFaults faults;
    // Only the first GET of this path is delayed, by two seconds. The second request for the same
    // page is answered without the delay, which lets it overtake the first.
    faults.slowRequest = {"GET", "/user/consign.htm", 1, std::chrono::seconds(2)};
    simulator.Market().SetFaults(faults);
    const std::string order = "3561201987654321001";
    const auto form = [&] {
        return SimFetchTls("127.0.0.1", simulator.MarketPort(), simulator.Market().LogisticsHost(),
                           simulator.CaFile(), "GET", "/user/consign.htm?trade_id=" + order, "",
                           {{"Cookie", cookie}});
    };
    // The thread writes the reply, and the test reads it only after join, so it needs no lock. The
    // flag is read while the thread may still be running and is therefore atomic.
    std::optional<SimResponse> slow;
    std::atomic<bool> answered{false};
    std::thread first([&] {
        slow = form();
        answered = true;
    });
    // A delayed request is recorded when it is read, not when it is answered, so a count of 1
    // means that the server already has it.
    const auto read = [&] { return simulator.Requests().ForPath("/user/consign.htm").size(); };
    for (int i = 0; i < 3000 && read() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(read(), 1u) << "the first form page was not asked for";
    // Must come after the first request was read and before the second is sent. Any earlier, and
    // the slow page would see a shipped order too and show no form.
    ASSERT_TRUE(simulator.MarketOrders().MarkShipped(order, "M1", "ZTO"));
    const auto later = form();
    // Sampled before join, since after join the flag is set in any case and would say nothing
    // about the order of the replies.
    const bool firstAnsweredBefore = answered;
    first.join();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->body.find("var orderId"), std::string::npos);
    EXPECT_FALSE(firstAnsweredBefore);
    ASSERT_TRUE(slow);
    EXPECT_NE(slow->body.find("var orderId = \"" + order + "\";"), std::string::npos);
}

// Setting the hold again lets a held reply out.
TEST(Simulator, HeldOrderReplyGoesOutWhenTheHoldIsSetAgain) {
    // Counted on a server thread and polled by the test, hence atomic.
    std::atomic<int> holds{0};
    SimulatorOptions options;
    options.replyHeld = [&](const HeldReply&) { ++holds; };
    Simulator simulator(options);
    ASSERT_TRUE(simulator.Start());
    simulator.Member().HoldReplyAfterHandling("/Api/immediately_order", 1);
    const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
    const std::string body =
        std::string("username=") + kDemoUserName +
        "&token=" + MemberSite::Sign(kDemoUserName, kDemoPassword, time) + "&time=" + time +
        "&type_id=11&delivery=101&receipt=" + UrlEncode("a,1,b c d e,T1\r\n", true);
    RawClient client(simulator.MemberPort());
    ASSERT_TRUE(
        client.Send("POST /Api/immediately_order HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                    "close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body));
    // The hold must have taken effect before it is set again below. Otherwise the new setting
    // could replace it before the order arrives, and no reply would ever be held.
    for (int i = 0; i < 3000 && holds == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(holds, 1) << "the order's reply was not held within 30 s";
    // The charge is made although the reply is still held: 50000 less 150 in hundredths.
    EXPECT_EQ(simulator.Member().FindMember(kDemoUserName)->balance, 49850);
    // An empty path with 0 counts as setting the hold again, which is what releases the waiting
    // reply.
    simulator.Member().HoldReplyAfterHandling({}, 0);
    const auto reply = client.ReadAllWithin(std::chrono::seconds(30));
    ASSERT_TRUE(reply) << "the released reply did not come within 30 s";
    EXPECT_NE(reply->find("\"balance\":\"498.50\""), std::string::npos) << *reply;
}

// The body is 102400 bytes against a limit of 65536. The refusal carries HTTP status 413 and still
// a JSON body with status 0, so a client that looks only at the JSON also sees a failure.
TEST(Simulator, RefusesOversizedBodyWithStatusZero) {
    SimulatorOptions options;
    options.maxBodyBytes = 64 * 1024;
    Simulator simulator(options);
    ASSERT_TRUE(simulator.Start());
    const auto reply = SimFetch("127.0.0.1", simulator.MemberPort(), "POST",
                                "/Api/immediately_order", std::string(100 * 1024, 'a'));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(json::parse(reply->body)["status"], 0);
    // Still serving afterwards.
    const auto next = SimFetch("127.0.0.1", simulator.MemberPort(), "GET", "/");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// A chunked request announces no total length, so the limit can be applied only by counting the
// bytes as they arrive.
TEST(Simulator, ChunkedBodiesKeepTheSizeLimit) {
    SimulatorOptions options;
    options.maxBodyBytes = 64 * 1024;
    Simulator simulator(options);
    ASSERT_TRUE(simulator.Start());
    RawClient client(simulator.MemberPort());
    ASSERT_TRUE(client.Connected());
    client.Send(
        "POST /Api/immediately_order HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    // The chunk size is written in hexadecimal: 4000 is 16384 bytes. Four chunks fill the 65536
    // byte limit exactly and the fifth exceeds it.
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
    // Up to 16 chunks, four times the limit. The loop ends early once Send returns false, because
    // the server may stop reading as soon as the limit is passed.
    for (int i = 0; i < 16 && client.Send(chunk); ++i) {
    }
    client.Send("0\r\n\r\n");
    EXPECT_TRUE(client.ReadAll().starts_with("HTTP/1.1 413 "));
    // The refused request is recorded as well, but with no more of its body than the limit allows.
    ASSERT_EQ(simulator.Requests().Count(), 1u);
    EXPECT_LE(simulator.Requests().Last()->body.size(), options.maxBodyBytes);
}

TEST(Simulator, MultipartFormsReachTheSiteAsForms) {
    Simulator simulator;
    ASSERT_TRUE(simulator.Start());
    // Each part opens with two dashes and the boundary named in the Content-Type, and the last
    // line adds two more dashes to end the form.
    const std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"username\"\r\n\r\ndemo\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\ndemo123\r\n"
        "--XyZ--\r\n";
    const auto login =
        SimFetch("127.0.0.1", simulator.MemberPort(), "POST", "/Login/index.html", body,
                 {{"Accept", "application/json"}}, "multipart/form-data; boundary=XyZ");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200);
    EXPECT_NE(login->Header("Set-Cookie"), "");
    // The record holds the fields rewritten as a URL-encoded form, not the multipart text that was
    // sent.
    EXPECT_EQ(simulator.Requests().Last()->body, "username=demo&password=demo123");
}

// The 16 unfinished requests must not use up what the server needs to answer a complete one.
TEST(Simulator, SlowClientsLeaveRoomForOthers) {
    Simulator simulator;
    ASSERT_TRUE(simulator.Start());
    // Each sends half a request head and then nothing.
    std::vector<std::unique_ptr<RawClient>> slow;
    // The head lacks its closing blank line, so the server has to wait for more. The vector keeps
    // the sockets open until the test ends, and holds pointers because a RawClient can be neither
    // copied nor moved.
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawClient>(simulator.MemberPort()));
        ASSERT_TRUE(slow.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    // Gives the server time to take up the slow connections before the timed request competes with
    // them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    const auto reply = SimFetch("127.0.0.1", simulator.MemberPort(), "GET", "/");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A port given in the options is binding: if it is taken, Start fails instead of moving to a free
// one.
TEST(Simulator, FixedPortInUseFailsToStart) {
    Simulator first;
    ASSERT_TRUE(first.Start());
    SimulatorOptions options;
    options.memberPort = first.MemberPort();
    Simulator second(options);
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.Running());
}

// Reads in binary, so comparisons are byte for byte. A file that cannot be opened gives an empty
// string.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A second simulator told to use the same ports and CA file cannot start,
// and leaves the first one's CA file as it was: a client started later still
// trusts the first simulator.
TEST(Simulator, FailedSecondStartLeavesTheFirstOnesCaFile) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("tovanu-ca-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::string caFile = (directory / "marketplace-ca.pem").string();
    SimulatorOptions options;
    options.caFile = caFile;
    Simulator first(options);
    ASSERT_TRUE(first.Start());
    const std::string written = FileBytes(caFile);
    // Searching backwards from position 0 can match only at the very start. This also rules out an
    // empty file, against which the later comparisons would prove little.
    ASSERT_EQ(written.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);

    struct Case {
        const char* name;
        bool sameMemberPort;
        bool sameMarketPort;
    } cases[] = {
        {"member port in use", true, true},
        {"marketplace port in use", false, true},
    };
    // Port 0 asks for a free port. In the second case the member site therefore has a port of its
    // own and only the marketplace collides, so the CA file must survive a failure on either side.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions again;
        again.caFile = caFile;
        again.memberPort = c.sameMemberPort ? first.MemberPort() : 0;
        again.marketPort = c.sameMarketPort ? first.MarketPort() : 0;
        Simulator second(again);
        EXPECT_FALSE(second.Start());
        EXPECT_EQ(FileBytes(caFile), written);
        // A failed start must not leave a half-written file beside the real one either.
        EXPECT_FALSE(std::filesystem::exists(caFile + ".partial"));
    }
    first.Stop();
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace tovanu::sim
