#include "workspace/RecipientDuplicates.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <utility>

#include "data/Charset.h"
#include "journal/MarketOrderNumber.h"

namespace tovanu {

namespace {

// The name and phone of a row, as views into it: who the parcel goes to.
std::array<std::string_view, 2> PersonKey(const RecipientRow& row) {
    return {row.name, row.phone};
}

std::size_t PersonHash(const RecipientRow& row) {
    std::size_t hash = 0;
    for (const std::string_view field : PersonKey(row))
        hash = hash * 1000003u ^ std::hash<std::string_view>()(field);
    return hash;
}

// For each (hash, row) entry, the first row of the same key, in `firstOf`.
// Sorted by hash, then row, a key's rows stand together in row order; `same`
// tells different keys with one hash from one another. Sorting a flat list is
// much cheaper than a node-based map of 100,000 keys.
template <typename Same>
void MarkFirstRows(std::vector<std::pair<std::size_t, int>>& entries, std::vector<int>& firstOf,
                   Same same) {
    std::sort(entries.begin(), entries.end());
    for (std::size_t start = 0; start < entries.size();) {
        std::size_t end = start + 1;
        while (end < entries.size() && entries[end].first == entries[start].first)
            ++end;
        for (std::size_t i = start; i < end; ++i) {
            const int row = entries[i].second;
            firstOf[static_cast<std::size_t>(row)] = row;
            // The run is in row order, so the first match is the earliest row: equal rows 2, 5 and
            // 9 all get 2, while a different key sharing the hash keeps its own number.
            for (std::size_t j = start; j < i; ++j) {
                if (same(entries[j].second, row)) {
                    firstOf[static_cast<std::size_t>(row)] = entries[j].second;
                    break;
                }
            }
        }
        start = end;
    }
}

}  // namespace

std::vector<int> FindDuplicateRows(const std::vector<RecipientRow>& rows,
                                   const std::vector<bool>& included) {
    std::vector<int> duplicateOf(rows.size(), -1);
    std::vector<std::pair<std::size_t, int>> byOrder, byPerson;
    byOrder.reserve(rows.size());
    byPerson.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!included.empty() && (i >= included.size() || !included[i])) continue;
        const RecipientRow& row = rows[i];
        const int index = static_cast<int>(i);
        // A typed row carries a postcode there: many people share one.
        if (IsMarketOrderNumber(row.orderNumber))
            byOrder.emplace_back(std::hash<std::string_view>()(row.orderNumber), index);
        byPerson.emplace_back(PersonHash(row), index);
    }
    std::vector<int> firstByOrder(rows.size(), -1), firstByPerson(rows.size(), -1);
    MarkFirstRows(byOrder, firstByOrder, [&rows](int a, int b) {
        return rows[static_cast<std::size_t>(a)].orderNumber ==
               rows[static_cast<std::size_t>(b)].orderNumber;
    });
    MarkFirstRows(byPerson, firstByPerson, [&rows](int a, int b) {
        return PersonKey(rows[static_cast<std::size_t>(a)]) ==
               PersonKey(rows[static_cast<std::size_t>(b)]);
    });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        int first = -1;
        if (firstByOrder[i] >= 0 && firstByOrder[i] != row) first = firstByOrder[i];
        if (firstByPerson[i] >= 0 && firstByPerson[i] != row &&
            (first < 0 || firstByPerson[i] < first))
            first = firstByPerson[i];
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
        // Counting goes on past the fifth pair: eight duplicates give five pairs and 另有 3 行重复.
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
