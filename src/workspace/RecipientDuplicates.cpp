#include "workspace/RecipientDuplicates.h"

#include <string_view>
#include <unordered_map>

#include "data/Charset.h"

namespace tovanu {

namespace {

// Fields joined with a byte that GBK text never holds, so no two different
// rows give the same key.
std::string PersonKey(const RecipientRow& row) {
    std::string key;
    for (const std::string* field :
         {&row.name, &row.phone, &row.province, &row.city, &row.district, &row.street}) {
        key += *field;
        key += '\0';
    }
    return key;
}

}  // namespace

std::vector<int> FindDuplicateRows(const std::vector<RecipientRow>& rows,
                                   const std::vector<bool>& included) {
    std::vector<int> duplicateOf(rows.size(), -1);
    std::unordered_map<std::string_view, int> byOrder;
    std::unordered_map<std::string, int> byPerson;
    byOrder.reserve(rows.size());
    byPerson.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!included.empty() && (i >= included.size() || !included[i])) continue;
        const RecipientRow& row = rows[i];
        const int index = static_cast<int>(i);
        int first = -1;
        if (!row.orderNumber.empty()) {
            const auto [at, added] = byOrder.try_emplace(row.orderNumber, index);
            if (!added) first = at->second;
        }
        const auto [at, added] = byPerson.try_emplace(PersonKey(row), index);
        if (!added && (first < 0 || at->second < first)) first = at->second;
        duplicateOf[i] = first;
    }
    return duplicateOf;
}

std::string DuplicateQuestion(const std::vector<int>& duplicateOf) {
    constexpr int kNamed = 5;
    std::string pairs;
    int count = 0;
    for (std::size_t i = 0; i < duplicateOf.size(); ++i) {
        if (duplicateOf[i] < 0) continue;
        if (++count > kNamed) continue;
        if (!pairs.empty()) pairs += "，";
        pairs += "第 " + std::to_string(i + 1) + " 行与第 " + std::to_string(duplicateOf[i] + 1) +
                 " 行重复";
    }
    if (count == 0) return {};
    if (count > kNamed) pairs += "，另有 " + std::to_string(count - kNamed) + " 行重复";
    return charset::Gbk(pairs + "，仍然下单？");
}

}  // namespace tovanu
