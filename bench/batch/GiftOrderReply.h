// The member site's QueryOrders reply of `rows` placed gift orders with
// tracking numbers, as the site sends it (JSON with \u escapes), for the
// batch window's benchmarks.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tovanu::bench {

inline std::string GiftOrderReply(int rows) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({{"order_no", "LP2024050100" + n},
                        {"lipin", "精美礼品袋"},
                        {"kuadi", "YTO"},
                        {"note_no", "YT88000" + n},
                        {"rec_zipcode", "31000000" + n},
                        {"rec_name", "张三"},
                        {"rec_mobile", "13800000000"},
                        {"rec_province", "浙江省"},
                        {"rec_city", "杭州市"},
                        {"rec_district", "西湖区"},
                        {"rec_address", "文三路" + n + "号"},
                        {"order_time", "2024-05-01 08:05:03"},
                        {"order_status", "2"}});
    }
    return nlohmann::json{{"status", 1}, {"list", list}}.dump(-1, ' ', true);
}

}  // namespace tovanu::bench
