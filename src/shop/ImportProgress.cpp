/*
 * Puts the counters of a running import into the texts shown during it and at its end.
 * MissDetail() collects the failed detail pages, and the helpers each build one optional clause
 * that is empty when there is nothing to tell, so the callers can simply join them. Literals and
 * numbers are converted to GBK here, while order numbers, notes and causes held in the progress
 * are appended as they are.
 */
#include "shop/ImportProgress.h"

#include <algorithm>

#include "data/Charset.h"

namespace tovanu {

namespace {

// Not yet GBK, unlike what the other helpers return: the caller has to pass it through
// charset::Gbk exactly once.
std::string AddedText(long added) {
    return "新增" + std::to_string(added) + "单";
}

// "，2单未加入（订单1地址过长；订单2详情无法读取）"; "" when none was left out.
std::string LeftOutText(const ImportProgress& progress) {
    if (progress.leftOut.empty()) return {};
    constexpr std::size_t kNamed = 3;
    std::string text = charset::Gbk("，" + std::to_string(progress.leftOut.size()) + "单未加入（");
    for (std::size_t i = 0; i < progress.leftOut.size() && i < kNamed; ++i) {
        if (i > 0) text += charset::Gbk("；");
        text += progress.leftOut[i];
    }
    // The count in front covers all orders left out: with five, the text says 5, names the first
    // three and ends in this mark.
    if (progress.leftOut.size() > kNamed) text += charset::Gbk("等");
    return text + charset::Gbk("）");
}

std::string AlreadyOrderedText(const ImportProgress& progress) {
    if (progress.alreadyOrdered == 0) return {};
    return charset::Gbk("（" + std::to_string(progress.alreadyOrdered) +
                        "单已下过礼品，未重复加入）");
}

// "；3单未取到详情（淘宝无应答），请再次获取（订单1、2、3）"; "" when every
// detail page came.
std::string NoDetailText(const ImportProgress& progress) {
    if (progress.noDetail.empty()) return {};
    constexpr std::size_t kNamed = 5;
    std::string causes;
    // The causes are listed apart from the orders, so the text does not tell which order met which
    // cause.
    for (const std::string& cause : progress.noDetailCauses) {
        if (!causes.empty()) causes += charset::Gbk("、");
        causes += cause;
    }
    std::string text =
        charset::Gbk("；" + std::to_string(progress.noDetail.size()) + "单未取到详情（") + causes +
        charset::Gbk("），请再次获取（订单");
    for (std::size_t i = 0; i < progress.noDetail.size() && i < kNamed; ++i) {
        if (i > 0) text += charset::Gbk("、");
        text += progress.noDetail[i];
    }
    if (progress.noDetail.size() > kNamed) text += charset::Gbk("等");
    return text + charset::Gbk("）");
}

}  // namespace

void ImportProgress::MissDetail(std::string orderNumber, std::string cause) {
    noDetail.push_back(std::move(orderNumber));
    // The order number is added each time, the cause only when it is new: three orders with one
    // shared cause give three numbers and one cause.
    if (std::find(noDetailCauses.begin(), noDetailCauses.end(), cause) == noDetailCauses.end()) {
        noDetailCauses.push_back(std::move(cause));
    }
}

std::string ImportProgressText(const ImportProgress& progress) {
    std::string page = std::to_string(progress.page);
    // The total never shows below the current page: page 4 of a list announced with 3 pages reads
    // "4/4". While the total is 0, the page stands alone.
    if (progress.pages > 0) page += "/" + std::to_string(std::max(progress.pages, progress.page));
    std::string text = charset::Gbk("正在获取：第" + page + "页　" + AddedText(progress.added));
    if (!progress.lastAdded.empty())
        text += charset::Gbk("（刚加入订单") + progress.lastAdded + charset::Gbk("）");
    return text;
}

std::string ImportFinishedCounts(const ImportProgress& progress) {
    // At least one page is named, even when neither a total nor a list was noted.
    const long pages = std::max({progress.pages, progress.got, 1L});
    return charset::Gbk("共" + std::to_string(pages) + "页，" + AddedText(progress.added)) +
           LeftOutText(progress) + AlreadyOrderedText(progress) + NoDetailText(progress);
}

std::string ImportPartialCounts(const ImportProgress& progress) {
    // No list arrived, so there is no page to name and the text starts with the count of added
    // orders.
    if (progress.got < 1) {
        return charset::Gbk(AddedText(progress.added)) + LeftOutText(progress) +
               AlreadyOrderedText(progress) + NoDetailText(progress);
    }
    // A last page beyond the announced total raises it: page 4 of 3 is shown as 4 of 4.
    const long pages = std::max(progress.pages, progress.got);
    return charset::Gbk("已取第" + std::to_string(progress.got) + "页（共" + std::to_string(pages) +
                        "页），" + AddedText(progress.added)) +
           LeftOutText(progress) + NoDetailText(progress);
}

}  // namespace tovanu
