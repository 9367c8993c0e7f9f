// The simulator program as the demo starts it: its request log on disk is
// written as the requests arrive, so a simulator killed outright leaves the
// requests it got; one order's consignment refused; a shop login that lapses
// once.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/Charset.h"
#include "data/Encoding.h"
#include "sim/Simulator.h"

extern char** environ;

namespace tovanu::sim {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The simulator program started with `arguments`, its standard output read
// up to its banner's last line; killed with SIGKILL when the test ends.
class SimulatorProgram {
public:
    explicit SimulatorProgram(std::vector<std::string> arguments) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        arguments.insert(arguments.begin(), TOVANU_SIMULATOR_FILE);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output_ = out[0];
        // The banner ends with the line that says how to stop it.
        while (banner_.find("Press Ctrl+C to stop.") == std::string::npos) {
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, 30000) <= 0) break;
            char bytes[4096];
            const ssize_t got = read(output_, bytes, sizeof bytes);
            if (got <= 0) break;
            banner_.append(bytes, static_cast<std::size_t>(got));
        }
    }
    ~SimulatorProgram() {
        Kill();
        if (output_ >= 0) close(output_);
    }

    const std::string& Banner() const { return banner_; }
    // The member site's port from the banner's "member site: http://127.0.0.1:PORT/".
    int MemberPort() const {
        return std::stoi(Find("member site: +http://127\\.0\\.0\\.1:(\\d+)/", "0"));
    }
    // From "hosts: https://TRADE and https://LOGISTICS, served on 127.0.0.1:PORT".
    int MarketPort() const { return std::stoi(Find("served on 127\\.0\\.0\\.1:(\\d+)", "0")); }
    std::string TradeHost() const { return Find("hosts: +https://([^ ]+) and", ""); }
    std::string LogisticsHost() const { return Find("and https://([^ ,]+),", ""); }
    // SIGKILL: no clean stop, nothing written at exit. True once it is gone.
    bool Kill() {
        if (pid_ <= 0) return false;
        kill(pid_, SIGKILL);
        int status = 0;
        const bool gone = waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return gone && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    std::string Find(const char* pattern, const char* absent) const {
        std::smatch found;
        if (!std::regex_search(banner_, found, std::regex(pattern))) return absent;
        return found[1];
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::string banner_;
};

TEST(SimulatorProgram, RequestLogIsWrittenAsTheRequestsArrive) {
    const fs::path log =
        fs::temp_directory_path() / ("tovanu-sim-log-" + std::to_string(getpid()) + ".txt");
    fs::remove(log);
    SimulatorProgram program({"--port", "0", "--market-port", "0", "--request-log", log.string()});
    const int port = program.MemberPort();
    ASSERT_NE(port, 0) << program.Banner();

    const auto first = SimFetch("127.0.0.1", port, "GET", "/index.html?first=1");
    ASSERT_TRUE(first.has_value());
    const auto second = SimFetch("127.0.0.1", port, "POST", "/Api/login", "username=a&password=b");
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(program.Kill());

    const std::string text = ReadFile(log);
    const auto firstAt = text.find("member GET /index.html?first=1\n");
    const auto secondAt = text.find("member POST /Api/login\n");
    ASSERT_NE(firstAt, std::string::npos) << text;
    ASSERT_NE(secondAt, std::string::npos) << text;
    EXPECT_LT(firstAt, secondAt) << "in the order they arrived";
    EXPECT_NE(text.find("\n\n21\nusername=a&password=b\n", secondAt), std::string::npos) << text;
    fs::remove(log);
}

// The switches a demo of a refused consignment and of a lapsed shop login
// needs, over the marketplace's HTTPS as the client reaches it.
TEST(SimulatorProgram, RefusesTheChosenOrdersConsignmentAndLapsesTheShopLoginOnce) {
    const fs::path directory =
        fs::temp_directory_path() / ("tovanu-sim-switches-" + std::to_string(getpid()));
    fs::create_directories(directory);
    const std::string ca = (directory / "ca.pem").string();
    const std::string cookieFile = (directory / "cookie.txt").string();
    SimulatorProgram program({"--port", "0", "--market-port", "0", "--ca-file", ca,
                              "--seller-cookie-file", cookieFile, "--refuse-consignment",
                              "3561201987654321002", "--lapse-once-after-pages", "1"});
    const int port = program.MarketPort();
    ASSERT_NE(port, 0) << program.Banner();
    const std::string trade = program.TradeHost(), logistics = program.LogisticsHost();
    const auto send = [&](const std::string& host, const std::string& method,
                          const std::string& target, const std::string& body,
                          const std::string& cookies) {
        return SimFetchTls("127.0.0.1", port, host, ca, method, target, body,
                           {{"Cookie", cookies}});
    };
    const std::string cookies = ReadFile(cookieFile);
    const auto tokenAt = cookies.find("_tb_token_=");
    ASSERT_NE(tokenAt, std::string::npos) << cookies;
    const std::string token =
        cookies.substr(tokenAt + 11, cookies.find(';', tokenAt) - tokenAt - 11);

    const struct {
        const char* order;
        const char* said;  // in the reply page
    } posts[] = {
        {"3561201987654321002", "买家已申请退款，该订单暂不能发货"},
        {"3561201987654321001", "发货成功"},
    };
    for (const auto& post : posts) {
        SCOPED_TRACE(post.order);
        const auto reply = send(
            logistics, "POST", std::string("/user/consign.htm?trade_id=") + post.order,
            "_tb_token_=" + token + "&event_submit_do_offline_consign=1&mailNo=M1&companyCode=ZTO",
            cookies);
        ASSERT_TRUE(reply.has_value());
        EXPECT_NE(reply->body.find(charset::Gbk(post.said)), std::string::npos)
            << charset::GbkToUtf8(reply->body);
    }

    const auto soldPage = [&](const std::string& with) {
        const auto reply =
            send(trade, "POST", "/trade/itemlist/asyncSold.htm", "pageNum=1&prePageNo=1", with);
        return reply ? reply->status : 0;
    };
    EXPECT_EQ(soldPage(cookies), 200) << "the page that lapses is served";
    EXPECT_EQ(soldPage(cookies), 302) << "then the login has lapsed";
    // A new login through the form works on, page after page.
    const auto login = SimFetchTls("127.0.0.1", port, logistics, ca, "POST", "/member/login.jhtml",
                                   "TPL_username=tovanu_shop&TPL_password=shop123", {});
    ASSERT_TRUE(login.has_value());
    std::string fresh;
    for (const auto& [name, value] : login->headers) {
        if (name == "Set-Cookie") fresh += value.substr(0, value.find(';')) + "; ";
    }
    ASSERT_FALSE(fresh.empty());
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(soldPage(fresh), 200) << "page " << page << " after the new login";
    program.Kill();
    fs::remove_all(directory);
}

// A signed request for the demo member to the program's member site; the
// reply's body, empty when none came.
std::string MemberPost(int port, const std::string& path, const std::string& fields) {
    const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
    const std::string body = std::string("username=") + kDemoUserName +
                             "&token=" + MemberSite::Sign(kDemoUserName, kDemoPassword, time) +
                             "&time=" + time + "&" + fields;
    const auto reply = SimFetch("127.0.0.1", port, "POST", path, body);
    return reply ? reply->body : std::string();
}

// The switches the demo of unattended work needs: orders that keep coming,
// a price that changes, an address the member site refuses.
TEST(SimulatorProgram, NewOrdersArriveThePriceChangesAndTheChosenAddressIsRefused) {
    SimulatorProgram program({"--port", "0", "--market-port", "0", "--new-orders-every", "1",
                              "--new-orders", "2", "--price-change-after", "1", "--price-change-to",
                              "3.50", "--refuse-address", "科技园"});
    const int port = program.MemberPort();
    ASSERT_NE(port, 0) << program.Banner();
    EXPECT_NE(program.Banner().find("  new orders:     2 every 1 s\n"), std::string::npos)
        << program.Banner();

    // The member site's lookup finds the second batch's first order once it came.
    const std::string lookupFields = "is_type=1&order_sn=3561201987654321008&address=";
    std::string lookup;
    for (int i = 0; i < 300; ++i) {
        lookup = MemberPost(port, "/Api/order_sn", lookupFields);
        if (lookup.find("\"status\":1") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(lookup.find("\"status\":1"), std::string::npos) << lookup;
    EXPECT_NE(lookup.find(",3561201987654321008\\r\\n"), std::string::npos) << lookup;

    std::string gifts;
    for (int i = 0; i < 300; ++i) {
        gifts = MemberPost(port, "/Api/lipin_info", "");
        if (gifts.find("\"price\":\"3.50\"") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string changed =
        "{\"item_id\":\"11\",\"lipin\":\"\\u6d17\\u8863\\u7c89(100g)\",\"price\":\"3.50\"";
    EXPECT_NE(gifts.find(changed), std::string::npos) << gifts;

    const std::string refused = MemberPost(
        port, "/Api/immediately_order",
        "type_id=11&delivery=101&receipt=" +
            UrlEncode("王小明,13900000003,广东省 深圳市 南山区 科技园南路8号,3561201987654321003",
                      true));
    EXPECT_NE(refused.find("\"status\":0"), std::string::npos) << refused;
    EXPECT_NE(
        refused.find("\\u6536\\u8d27\\u5730\\u5740\\u4e0d\\u5728\\u914d\\u9001\\u8303\\u56f4"),
        std::string::npos)
        << "收货地址不在配送范围: " << refused;
    const std::string account = MemberPost(port, "/Api/userinfo", "");
    EXPECT_NE(account.find("\"balance\":\"500.00\""), std::string::npos)
        << "nothing charged: " << account;
    program.Kill();
}

}  // namespace
}  // namespace tovanu::sim
