// The simulator's changes over time and the member site's refusals, reached
// over HTTP as the client reaches them: new paid orders arriving at the
// marketplace, gift prices changing, addresses the site does not deliver to.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "data/Encoding.h"
#include "sim/Simulator.h"

namespace tovanu::sim {
namespace {

using nlohmann::json;

// A signed request for the demo member to the running simulator's member site.
json Post(Simulator& sim, const std::string& path, const std::string& fields = {}) {
    const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string body = std::string("username=") + kDemoUserName +
                       "&token=" + MemberSite::Sign(kDemoUserName, kDemoPassword, time) +
                       "&time=" + time;
    if (!fields.empty()) body += "&" + fields;
    const auto reply = SimFetch("127.0.0.1", sim.MemberPort(), "POST", path, body);
    if (!reply) return json();
    return json::parse(reply->body);
}

std::vector<std::string> Prices(Simulator& sim, const std::string& path) {
    std::vector<std::string> prices;
    const json reply = Post(sim, path);
    for (const auto& gift : reply["list"])
        prices.push_back(gift["price"].get<std::string>());
    return prices;
}

std::vector<std::string> Awaiting(Simulator& sim) {
    std::vector<std::string> numbers;
    for (const auto& order : sim.MarketOrders().AwaitingShipment(0, 100000))
        numbers.push_back(order.orderNumber);
    return numbers;
}

SimulatorOptions Options() {
    SimulatorOptions options;
    options.marketPort = -1;
    options.member.trackingDelay = std::chrono::hours(1);
    return options;
}

struct ArrivalCase {
    const char* name;
    std::vector<MarketOrder> seed;
    int count;
    std::vector<std::string> expected;  // the new orders' numbers
};

void PrintTo(const ArrivalCase& row, std::ostream* out) {
    *out << row.name;
}

class NewOrders : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(NewOrders, ArriveAwaitingShipmentNumberedOnFromTheSeed) {
    SimulatorOptions options = Options();
    options.seed.marketOrders = GetParam().seed;
    options.newOrders.count = GetParam().count;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    const std::size_t before = GetParam().seed.size();

    const std::vector<MarketOrder> batch = sim.ArriveNewOrders();

    std::vector<std::string> numbers;
    for (const auto& order : batch)
        numbers.push_back(order.orderNumber);
    EXPECT_EQ(numbers, GetParam().expected);
    const std::vector<std::string> awaiting = Awaiting(sim);
    ASSERT_EQ(awaiting.size(), before + GetParam().expected.size());
    EXPECT_EQ(
        std::vector<std::string>(awaiting.begin() + static_cast<long>(before), awaiting.end()),
        GetParam().expected)
        << "in the shared order book, after the seed's";
    const std::regex chineseName("^(?:[\\xE4-\\xE9][\\x80-\\xBF]{2}){2,4}$");
    const std::regex mobile("^1[3-9][0-9]{9}$");
    for (const auto& order : batch) {
        SCOPED_TRACE(order.orderNumber);
        EXPECT_TRUE(std::regex_match(order.name, chineseName)) << order.name;
        EXPECT_TRUE(std::regex_match(order.mobile, mobile)) << order.mobile;
        EXPECT_FALSE(order.province.empty());
        EXPECT_FALSE(order.city.empty());
        EXPECT_FALSE(order.district.empty());
        EXPECT_NE(order.street.find("号"), std::string::npos) << order.street;
        EXPECT_EQ(order.postcode.size(), 6u);
        EXPECT_EQ(order.state, MarketOrderState::kAwaitingShipment);
    }
    EXPECT_EQ(sim.NewOrdersArrived(), GetParam().expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, NewOrders,
    ::testing::Values(ArrivalCase{"DemoSeed",
                                  DemoSeed().marketOrders,
                                  3,
                                  {"3561201987654321006", "3561201987654321007",
                                   "3561201987654321008"}},
                      ArrivalCase{"NumberedSeed",
                                  NumberedMarketOrders(4),
                                  2,
                                  {"3561201900000000004", "3561201900000000005"}},
                      ArrivalCase{"EmptyBook", {}, 1, {"3561201987654321001"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NewOrdersOverTime, ArriveByThemselvesAndTheMemberSiteLooksThemUp) {
    SimulatorOptions options = Options();
    options.newOrders.every = std::chrono::milliseconds(20);
    options.newOrders.count = 2;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    // Waits for the timer, not for a time: the assertions below are on what came.
    for (int i = 0; i < 2000 && Awaiting(sim).size() < 9; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const json lookup =
        Post(sim, "/Api/order_sn", "is_type=1&order_sn=3561201987654321006&address=");
    EXPECT_EQ(lookup["status"], 1) << lookup.dump();
    EXPECT_EQ(lookup["msg"], "成功识别1个订单") << lookup.dump();
    const auto order = sim.MarketOrders().Find("3561201987654321006");
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(lookup["address"], order->name + "," + order->mobile + "," + order->province + " " +
                                     order->city + " " + order->district + " " + order->street +
                                     ",3561201987654321006\r\n");
    sim.Stop();
    const std::vector<std::string> awaiting = Awaiting(sim);
    ASSERT_GE(awaiting.size(), 9u);
    EXPECT_EQ(awaiting.size() % 2, 1u) << "whole batches of two after the seed's five";
    EXPECT_EQ(awaiting[5], "3561201987654321006");
    EXPECT_EQ(awaiting[8], "3561201987654321009");
}

struct PriceCase {
    const char* name;
    GiftPriceChange change;
    std::vector<std::string> prices;    // /Api/lipin_info: 11, 12, 15
    std::vector<std::string> dhPrices;  // /Apidh/dh_info: 31, 32
    const char* balanceAfterOrder;      // one gift of type 11 from 500.00
};

void PrintTo(const PriceCase& row, std::ostream* out) {
    *out << row.name;
}

class PriceChange : public ::testing::TestWithParam<PriceCase> {};

TEST_P(PriceChange, HappensOnceAndTheNextPlacementPaysIt) {
    SimulatorOptions options = Options();
    options.priceChange.after = std::chrono::hours(1);
    options.priceChange.change = GetParam().change;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(Prices(sim, "/Api/lipin_info"), (std::vector<std::string>{"1.50", "2.00", "1.20"}))
        << "not before its time";

    sim.ChangePricesNow();
    sim.ChangePricesNow();  // once only

    EXPECT_EQ(Prices(sim, "/Api/lipin_info"), GetParam().prices);
    EXPECT_EQ(Prices(sim, "/Apidh/dh_info"), GetParam().dhPrices);
    const json placed = Post(
        sim, "/Api/immediately_order",
        "type_id=11&delivery=101&receipt=" +
            UrlEncode("李雷,13900000001,北京市 北京市 海淀区 中关村大街1号,3561201987654321001",
                      true));
    EXPECT_EQ(placed["status"], 1) << placed.dump();
    EXPECT_EQ(placed["balance"], GetParam().balanceAfterOrder);
    const auto orders = sim.Member().Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(FormatYuan(orders[0].price), GetParam().prices[0]);
}

INSTANTIATE_TEST_SUITE_P(Changes, PriceChange,
                         ::testing::Values(PriceCase{"UpByDefaultYuan",
                                                     GiftPriceChange{},
                                                     {"2.50", "3.00", "2.20"},
                                                     {"4.50", "10.90"},
                                                     "497.50"},
                                           PriceCase{"UpByFiftyFen",
                                                     GiftPriceChange{50, std::nullopt},
                                                     {"2.00", "2.50", "1.70"},
                                                     {"4.00", "10.40"},
                                                     "498.00"},
                                           PriceCase{"ToThreeYuanFifty",
                                                     GiftPriceChange{100, 350},
                                                     {"3.50", "3.50", "3.50"},
                                                     {"3.50", "3.50"},
                                                     "496.50"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PriceChangeOverTime, HappensByItselfAfterItsTime) {
    SimulatorOptions options = Options();
    options.priceChange.after = std::chrono::milliseconds(10);
    options.priceChange.change.to = 420;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    for (int i = 0; i < 2000 && Prices(sim, "/Api/lipin_info").front() != "4.20"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Prices(sim, "/Api/lipin_info"), (std::vector<std::string>{"4.20", "4.20", "4.20"}));
}

struct RefusalCase {
    const char* name;
    const char* receipt;
    int status;
    const char* msg;
    const char* balance;
    std::size_t orders;
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

class RefusedAddress : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedAddress, RefusesTheWholeOrderAndChargesNothing) {
    SimulatorOptions options = Options();
    options.member.refusedAddresses = {"科技园"};
    Simulator sim(options);
    ASSERT_TRUE(sim.Start());
    sim.Member().RefuseAddress("天府大道");

    const json placed =
        Post(sim, "/Api/immediately_order",
             std::string("type_id=11&delivery=101&receipt=") + UrlEncode(GetParam().receipt, true));

    EXPECT_EQ(placed["status"], GetParam().status) << placed.dump();
    EXPECT_EQ(placed["msg"], GetParam().msg);
    EXPECT_EQ(FormatYuan(sim.Member().FindMember(kDemoUserName)->balance), GetParam().balance);
    EXPECT_EQ(sim.Member().Orders().size(), GetParam().orders);
}

INSTANTIATE_TEST_SUITE_P(
    Receipts, RefusedAddress,
    ::testing::Values(
        RefusalCase{"SecondLineRefused",
                    "李雷,13900000001,北京市 北京市 海淀区 中关村大街1号,3561201987654321001\n"
                    "王小明,13900000003,广东省 深圳市 南山区 科技园南路8号,3561201987654321003",
                    0,
                    "第2行收货地址不在配送范围，无法下单：王小明,13900000003,广东省 深圳市 南山区 "
                    "科技园南路8号,3561201987654321003",
                    "500.00", 0},
        RefusalCase{"RefusedWhileRunning",
                    "赵敏,13900000004,四川省 成都市 武侯区 天府大道北段1700号,3561201987654321004",
                    0,
                    "第1行收货地址不在配送范围，无法下单：赵敏,13900000004,四川省 成都市 武侯区 "
                    "天府大道北段1700号,3561201987654321004",
                    "500.00", 0},
        RefusalCase{"OthersPlaced",
                    "李雷,13900000001,北京市 北京市 海淀区 中关村大街1号,3561201987654321001", 1,
                    "下单成功，共1单，扣除1.50元，余额498.50元", "498.50", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanu::sim
