/*
 * Formats money and builds the records a simulated site starts from: a small fixed seed, or a
 * table of numbered orders as long as the caller asks. Both builders return fresh values and share
 * no state.
 */
#include "sim/SimData.h"

#include <cstdio>
#include <cstdlib>

namespace tovanu::sim {

std::string FormatYuan(Fen amount) {
    const bool negative = amount < 0;
    // Subtracting as unsigned also works for the most negative amount, whose plain negation would
    // overflow. -5 gives magnitude 5 and the text "-0.05".
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(amount)
                                                  : static_cast<unsigned long long>(amount);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", negative ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return buffer;
}

SimSeed DemoSeed() {
    SimSeed seed;
    SimMember demo;
    demo.userName = kDemoUserName;
    demo.password = kDemoPassword;
    // In fen, so 500.00 yuan.
    demo.balance = 50000;
    demo.level = "普通会员";
    // These two ids must match entries in giftTypes and addresses below.
    demo.defaultGiftId = "12";
    demo.defaultAddressId = "102";
    demo.addresses = {
        {"101", "义乌礼品仓", "13800000001", "浙江省", "金华市", "义乌市", "福田街道商城大道88号",
         "322000"},
        {"102", "杭州发货点", "13800000002", "浙江省", "杭州市", "西湖区", "文三路100号", "310000"},
    };
    seed.members.push_back(std::move(demo));

    seed.giftTypes = {
        {"11", "洗衣粉(100g)", "浙江省 金华市 义乌市", 150, "ZTO"},
        {"12", "抽纸(单包)", "广东省 广州市 白云区", 200, "YTO"},
        {"15", "小圆镜", "浙江省 金华市 义乌市", 120, "YUNDA"},
    };
    seed.dhGiftTypes = {
        {"31", "定制礼盒", "浙江省 杭州市 余杭区", 350, "STO"},
        {"32", "保温杯", "浙江省 金华市 永康市", 990, "ZTO"},
    };
    // The state is left out, so each order starts as kAwaitingShipment.
    seed.marketOrders = {
        {"3561201987654321001", "李雷", "13900000001", "北京市", "北京市", "海淀区",
         "中关村大街1号", "100080"},
        {"3561201987654321002", "韩梅梅", "13900000002", "上海市", "上海市", "浦东新区",
         "世纪大道100号", "200120"},
        {"3561201987654321003", "王小明", "13900000003", "广东省", "深圳市", "南山区",
         "科技园南路8号", "518057"},
        {"3561201987654321004", "赵敏", "13900000004", "四川省", "成都市", "武侯区",
         "天府大道北段1700号", "610041"},
        {"3561201987654321005", "周杰", "13900000005", "江苏省", "南京市", "鼓楼区", "中山北路30号",
         "210008"},
    };
    return seed;
}

std::vector<MarketOrder> NumberedMarketOrders(int count) {
    std::vector<MarketOrder> orders;
    // Without the check a negative count would convert to a huge size; it yields an empty list
    // instead.
    orders.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        // Index 7 gives order 3561201900000000007, name "张三7" and street "文三路7号".
        orders.push_back({std::to_string(3561201900000000000LL + i), "张三" + std::to_string(i),
                          "13912345678", "浙江省", "杭州市", "西湖区",
                          "文三路" + std::to_string(i) + "号", "310000"});
    }
    return orders;
}

}  // namespace tovanu::sim
