// Rows of one batch that would send two gift parcels to the same
// marketplace order or the same person: the same marketplace order number
// (a typed row's postcode is none), or the same name and phone.
#pragma once

#include <string>
#include <vector>

#include "workspace/RecipientLines.h"

namespace tovanu {

// For each row, the index of the first earlier row it repeats, or -1. Rows
// whose `included` entry is false are neither matched nor marked (an empty
// `included` includes every row).
std::vector<int> FindDuplicateRows(const std::vector<RecipientRow>& rows,
                                   const std::vector<bool>& included = {});

// "第 3 行与第 1 行重复，仍然下单？" for the first repeats (1-based row
// numbers, at most five pairs named, then how many more), GBK; empty when
// no row repeats another.
std::string DuplicateQuestion(const std::vector<int>& duplicateOf);

}  // namespace tovanu
