// The simulator as a server: free ports, the request record, size limits.
#include "sim/Simulator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace tovanu::sim {
namespace {

using nlohmann::json;

TEST(Simulator, StartsOnFreePortsAndRecordsEveryRequest) {
    Simulator first;
    Simulator second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    EXPECT_GT(first.MemberPort(), 0);
    EXPECT_NE(first.MemberPort(), second.MemberPort());
    EXPECT_EQ(first.MemberDomain(), "127.0.0.1:" + std::to_string(first.MemberPort()));

    const std::string body = "username=demo&token=0123&time=1&x=%E4%B8%AD+a";
    const auto reply = SimFetch("127.0.0.1", first.MemberPort(), "POST", "/Api/userinfo?q=1", body,
                                {{"X-Probe", "yes"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(json::parse(reply->body)["status"], 0);
    EXPECT_EQ(reply->Header("content-type"), "application/json; charset=utf-8");

    ASSERT_EQ(first.Requests().Count(), 1u);
    EXPECT_EQ(second.Requests().Count(), 0u);
    const RecordedRequest recorded = *first.Requests().Last();
    EXPECT_EQ(recorded.server, "member");
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.target, "/Api/userinfo?q=1");
    EXPECT_EQ(recorded.path, "/Api/userinfo");
    EXPECT_EQ(recorded.body, body);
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
    const std::string cookie = setCookie.substr(0, setCookie.find(';'));
    const auto sheet = SimFetch("127.0.0.1", first.MemberPort(), "GET", "/Order/export.xls", {},
                                {{"Cookie", cookie}});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->status, 200);
    EXPECT_NE(sheet->Header("Content-Disposition").find("filename=orders_"), std::string::npos);

    first.Stop();
    EXPECT_FALSE(first.Running());
    EXPECT_FALSE(SimFetch("127.0.0.1", first.MemberPort(), "GET", "/"));
}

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

TEST(Simulator, FixedPortInUseFailsToStart) {
    Simulator first;
    ASSERT_TRUE(first.Start());
    SimulatorOptions options;
    options.memberPort = first.MemberPort();
    Simulator second(options);
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.Running());
}

}  // namespace
}  // namespace tovanu::sim
