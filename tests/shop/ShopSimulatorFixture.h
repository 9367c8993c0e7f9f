// The marketplace simulator started in-process on free ports, reached through
// the real transport: its CA trusted and both marketplace host names
// connected to it. A recording ShopView stands in for the main window.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shop/MarketRouting.h"
#include "shop/ShopClient.h"
#include "sim/Simulator.h"

namespace tovanu::test {

// A test derived from this fixture gets a running simulator, an empty run directory and a
// logged-in seller, then works through `client` and checks `view`, `cookie` or the simulator's
// recorded requests. SetUp starts the simulator before routing to it, because the port and CA file
// come from the running instance. The view appends what it is told to its lists, so tests can
// check order and number as well as content.
class RecordingView : public ShopView {
public:
    std::string RecipientText() const override { return box; }
    void AppendRecipientText(std::string_view text) override { box += text; }
    void SetFetchEnabled(bool enabled) override { fetchStates.push_back(enabled); }
    std::string ShopName() const override { return shopName; }
    void SetShopName(std::string_view name) override { shopName = name; }
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    void ShowImportProgress(const ImportProgress& shown) override { progress.push_back(shown); }
    // The seller clicks "停止" once `stopAfter` reports were shown.
    bool ImportStopRequested() override {
        // Zero means no stop. With 2, the answer turns true at the second report and stays so.
        return stopAfter > 0 && progress.size() >= static_cast<std::size_t>(stopAfter);
    }
    // A recorded 0 means the progress went away before the first message appeared.
    void HideImportProgress() override { hiddenBeforeMessage.push_back(messages.size()); }

    std::string box;
    std::string shopName;
    std::vector<bool> fetchStates;
    std::vector<std::string> messages;
    std::vector<ImportProgress> progress;
    int stopAfter = 0;
    // The number of messages shown when the progress was hidden.
    std::vector<std::size_t> hiddenBeforeMessage;
};

class ShopSimulatorTest : public ::testing::Test {
protected:
    static sim::SimulatorOptions Options() {
        sim::SimulatorOptions options;
        // Drops the default orders, so the list holds just what a test adds.
        options.seed.marketOrders.clear();
        return options;
    }

    void SetUp() override {
        ASSERT_TRUE(simulator.Start());
        ASSERT_TRUE(RouteMarketTo(hosts, "127.0.0.1", simulator.MarketPort(), simulator.CaFile()));
        // Clears anything left in the directory, so a test can take a file's presence as its own
        // doing.
        std::filesystem::remove_all(runDirectory);
        std::filesystem::create_directories(runDirectory / "config" / "tmp");
        LogIn();
    }

    void TearDown() override {
        // Ends the routing while the simulator still exists; members are destroyed after TearDown.
        EndMarketRouting();
        std::filesystem::remove_all(runDirectory);
    }

    void LogIn() {
        const std::string cookies =
            simulator.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
        ASSERT_FALSE(cookies.empty());
        // One session serves both hosts, so both cookies get the same text.
        cookie.tradeCookie = cookies;
        cookie.logisticsCookie = cookies;
    }

    // Orders awaiting shipment numbered from `first` on.
    void AddOrders(int count, long long first = 3561201900000000001LL) {
        // With the default start, i = 2 gives order 3561201900000000003 and phone 13910000002.
        // Numbers follow on from `first`, so a second call needs another start to avoid repeats.
        for (int i = 0; i < count; ++i) {
            sim::MarketOrder order{std::to_string(first + i),
                                   "李" + std::to_string(i),
                                   "139" + std::to_string(10000000 + i),
                                   "浙江省",
                                   "杭州市",
                                   "西湖区",
                                   "文三路" + std::to_string(i) + "号",
                                   "310000"};
            simulator.MarketOrders().Add(order);
        }
    }

    std::vector<sim::RecordedRequest> Requests(const std::string& path) {
        return simulator.Requests().ForPath(path);
    }

    sim::Simulator simulator{Options()};
    MarketHosts hosts;
    ShopCookie cookie;
    RecordingView view;
    static std::filesystem::path MakeRunDirectory() {
        // The fixture is constructed while its test is current, so the name is available here.
        // Process id and test name keep parallel runs apart, and '/' from parameterized names
        // would otherwise nest directories.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        return std::filesystem::path(::testing::TempDir()) /
               ("tovanu-shop-" + std::to_string(::getpid()) + "-" + name);
    }

    std::filesystem::path runDirectory = MakeRunDirectory();
    // Declared last because it is built from the cookie, directory, hosts and view above it.
    ShopClient client{cookie, runDirectory, hosts, &view};
};

}  // namespace tovanu::test
