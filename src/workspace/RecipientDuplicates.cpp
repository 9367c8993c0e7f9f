#include "workspace/RecipientDuplicates.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "data/Charset.h"

namespace tovanu {

namespace {

// The name, phone and address of a row, as views into it.
struct PersonKey {
    std::array<std::string_view, 6> fields;

    explicit PersonKey(const RecipientRow& row)
        : fields{row.name, row.phone, row.province, row.city, row.district, row.street} {}
    bool operator==(const PersonKey& other) const { return fields == other.fields; }
};

struct PersonKeyHash {
    std::size_t operator()(const PersonKey& key) const {
        std::size_t hash = 0;
        for (const std::string_view field : key.fields)
            hash = hash * 1000003u ^ std::hash<std::string_view>()(field);
        return hash;
    }
};

}  // namespace

std::vector<int> FindDuplicateRows(const std::vector<RecipientRow>& rows,
                                   const std::vector<bool>& included) {
    std::vector<int> duplicateOf(rows.size(), -1);
    std::unordered_map<std::string_view, int> byOrder;
    std::unordered_map<PersonKey, int, PersonKeyHash> byPerson;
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
