// Records and seed data of the simulated sites. Site-side text is UTF-8, like
// the PHP site the simulator stands in for; money is held in fen.
#pragma once

#include <string>
#include <vector>

namespace tovanu::sim {

using Fen = long long;  // 0.01 yuan

// "12.50" for 1250 fen.
std::string FormatYuan(Fen amount);

struct SenderAddress {
    std::string id;  // address_id
    std::string consignee, mobile, province, city, district, address, zipcode;
};

struct SimMember {
    std::string userName;  // UTF-8 bytes, as the client sends them
    // The password bytes as the client types and hashes them (GBK for a
    // Chinese password; ASCII in the demo).
    std::string password;
    Fen balance = 0;
    std::string level;             // shown in the login panel
    std::string defaultGiftId;     // lipin_in
    std::string defaultAddressId;  // address_in
    std::vector<SenderAddress> addresses;
};

struct GiftType {
    std::string id;      // item_id
    std::string name;    // lipin
    std::string origin;  // faddress
    Fen price = 0;
    std::string courier;  // marketplace courier company code used for its parcels
};

enum class MarketOrderState {
    kAwaitingShipment,  // paid, waiting to be shipped
    kShipped,
    kClosed,  // neither: not paid, refunded or cancelled
};

// One marketplace order the lookup can turn into a recipient line; the
// marketplace half of the simulator serves the same table.
struct MarketOrder {
    std::string orderNumber;
    std::string name, mobile, province, city, district, street;
    std::string postcode;
    MarketOrderState state = MarketOrderState::kAwaitingShipment;
    // Set when the order is shipped.
    std::string mailNo{}, companyCode{};
};

struct SimSeed {
    std::vector<SimMember> members;
    std::vector<GiftType> giftTypes;    // /Api/lipin_info
    std::vector<GiftType> dhGiftTypes;  // /Apidh/dh_info
    std::vector<MarketOrder> marketOrders;
};

inline constexpr char kDemoUserName[] = "demo";
inline constexpr char kDemoPassword[] = "demo123";
// The demo seller of the marketplace (login name, which is also the shop
// name shown by the client, and password).
inline constexpr char kDemoSellerName[] = "tovanu_shop";
inline constexpr char kDemoSellerPassword[] = "shop123";

// A demo member with balance, level and two sender addresses (the second
// preselected), three gift types (the second preselected), two DH gift types
// and a handful of known marketplace orders.
SimSeed DemoSeed();

// `count` paid orders awaiting shipment, numbered from 3561201900000000000,
// one recipient each (name and street carry the order's index): the
// marketplace of a seller with many orders, for benchmarks.
std::vector<MarketOrder> NumberedMarketOrders(int count);

}  // namespace tovanu::sim
