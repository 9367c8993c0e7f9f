#include "shop/ImportProgress.h"

#include <algorithm>

#include "data/Charset.h"

namespace tovanu {

namespace {

std::string AddedText(long added) {
    return "新增" + std::to_string(added) + "单";
}

}  // namespace

std::string ImportProgressText(const ImportProgress& progress) {
    std::string page = std::to_string(progress.page);
    if (progress.pages > 0) page += "/" + std::to_string(std::max(progress.pages, progress.page));
    return charset::Gbk("正在获取：第" + page + "页　" + AddedText(progress.added));
}

std::string ImportFinishedCounts(const ImportProgress& progress) {
    const long pages = std::max({progress.pages, progress.got, 1L});
    return charset::Gbk("共" + std::to_string(pages) + "页，" + AddedText(progress.added));
}

std::string ImportPartialCounts(const ImportProgress& progress) {
    if (progress.got < 1) return charset::Gbk(AddedText(progress.added));
    const long pages = std::max(progress.pages, progress.got);
    return charset::Gbk("已取第" + std::to_string(progress.got) + "页（共" + std::to_string(pages) +
                        "页），" + AddedText(progress.added));
}

}  // namespace tovanu
