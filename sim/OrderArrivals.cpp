#include "sim/OrderArrivals.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace tovanu::sim {

namespace {

// The first number when the book holds none: the demo's own numbering.
constexpr unsigned long long kFirstNumber = 3561201987654321001ULL;

std::uint64_t Mix(std::uint64_t x) {
    // splitmix64: spreads consecutive serials over the tables below.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

template <typename T, std::size_t N>
const T& Pick(const T (&table)[N], std::uint64_t& bits) {
    const T& chosen = table[bits % N];
    bits /= N;
    return chosen;
}

struct Place {
    const char* province;
    const char* city;
    const char* district;
    const char* postcode;
    const char* streets[3];
};

constexpr const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                     "徐", "孙", "马", "朱", "胡", "郭", "何", "林", "罗", "高"};
constexpr const char* kGivenNames[] = {
    "伟", "芳", "娜", "秀英", "敏", "静",   "丽", "强",   "磊",   "军", "洋",   "勇",   "艳",
    "杰", "娟", "涛", "明",   "超", "秀兰", "霞", "建华", "志强", "婷", "子涵", "浩然", "欣怡"};
constexpr const char* kMobilePrefixes[] = {"138", "139", "135", "150", "151",
                                           "158", "177", "186", "187", "188"};
constexpr Place kPlaces[] = {
    {"浙江省", "杭州市", "西湖区", "310000", {"文三路", "天目山路", "古墩路"}},
    {"江苏省", "苏州市", "姑苏区", "215000", {"人民路", "干将西路", "十全街"}},
    {"广东省", "广州市", "天河区", "510000", {"天河路", "体育西路", "黄埔大道西"}},
    {"北京市", "北京市", "朝阳区", "100020", {"建国路", "朝阳北路", "望京街"}},
    {"上海市", "上海市", "徐汇区", "200030", {"漕溪北路", "衡山路", "肇嘉浜路"}},
    {"四川省", "成都市", "锦江区", "610000", {"春熙路", "红星路三段", "东大街"}},
    {"湖北省", "武汉市", "洪山区", "430070", {"珞喻路", "雄楚大道", "光谷大道"}},
    {"山东省", "青岛市", "市南区", "266000", {"香港中路", "山东路", "延安三路"}},
};
constexpr const char* kEstates[] = {"阳光花园", "锦绣家园", "幸福里小区", "金色港湾", "翠苑"};

}  // namespace

OrderArrivals::OrderArrivals(std::shared_ptr<MarketOrderBook> book) : book_(std::move(book)) {}

MarketOrder OrderArrivals::MakeOrder(unsigned long long number, unsigned long long serial) {
    std::uint64_t bits = Mix(serial);
    MarketOrder order;
    order.orderNumber = std::to_string(number);
    order.name = std::string(Pick(kSurnames, bits)) + Pick(kGivenNames, bits);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08llu",
                  static_cast<unsigned long long>(bits % 100000000ULL));
    bits /= 100000000ULL;
    order.mobile = std::string(Pick(kMobilePrefixes, bits)) + digits;
    const Place& place = Pick(kPlaces, bits);
    order.province = place.province;
    order.city = place.city;
    order.district = place.district;
    order.postcode = place.postcode;
    const char* street = Pick(place.streets, bits);
    const char* estate = Pick(kEstates, bits);
    order.street = std::string(street) + std::to_string(1 + bits % 300) + "号" + estate +
                   std::to_string(1 + (bits / 300) % 20) + "幢" +
                   std::to_string(101 + (bits / 6000) % 6 * 100 + (bits / 36000) % 4) + "室";
    order.state = MarketOrderState::kAwaitingShipment;
    return order;
}

std::vector<MarketOrder> OrderArrivals::Arrive(int count) {
    std::lock_guard lock(mutex_);
    std::vector<MarketOrder> batch;
    if (count <= 0) return batch;
    unsigned long long number = book_->HighestOrderNumber().value_or(kFirstNumber - 1) + 1;
    for (int i = 0; i < count; ++i) {
        MarketOrder order = MakeOrder(number++, arrived_++);
        book_->Add(order);
        batch.push_back(std::move(order));
    }
    return batch;
}

std::size_t OrderArrivals::Arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
}

}  // namespace tovanu::sim
