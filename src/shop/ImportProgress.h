// Where a running import of the shop's orders stands, and the texts that
// show it. Texts are GBK.
#pragma once

#include <string>
#include <vector>

namespace tovanu {

struct ImportProgress {
    long page = 1;   // the page being fetched, 1-based
    long pages = 0;  // pages of the whole list; 0 until the first reply tells
    long added = 0;  // recipient lines with an order this import added
    long got = 0;    // the last page whose list arrived; 0 before the first
    // Orders whose line was not added, and why, one GBK note each
    // ("订单3561201987654321001地址过长").
    std::vector<std::string> leftOut;
    // Orders passed over because a gift was already placed for them.
    long alreadyOrdered = 0;
    // Orders whose detail page gave no usable reply, and the causes met
    // (GBK, each once, in the order first met: "淘宝无应答", "淘宝返回错误",
    // "详情页无数据").
    std::vector<std::string> noDetail{};
    std::vector<std::string> noDetailCauses{};
    // The marketplace order whose line was added last; "" before the first.
    std::string lastAdded{};

    // Counts one order whose detail page gave no usable reply.
    void MissDetail(std::string orderNumber, std::string cause);
};

// "正在获取：第1页　新增0单" until the number of pages is known, then
// "正在获取：第2/3页　新增16单"; once a line was added, it names the order
// added last: "正在获取：第2/3页　新增16单（刚加入订单3561201987654321016）".
std::string ImportProgressText(const ImportProgress& progress);

// The counts the final messages carry: "共3页，新增25单" for a finished
// import, "已取第2页（共3页），新增16单" for one that ended early ("新增0单"
// when no list arrived). Orders left out follow: "，1单未加入（订单
// 3561201987654321001地址过长）", the first three named, "等" after more;
// then "（5单已下过礼品，未重复加入）" when orders were passed over for that;
// then, when detail pages gave no usable reply, "；3单未取到详情（淘宝无应答），
// 请再次获取（订单1、2、3）", the first five named, "等" after more.
std::string ImportFinishedCounts(const ImportProgress& progress);
std::string ImportPartialCounts(const ImportProgress& progress);

}  // namespace tovanu
