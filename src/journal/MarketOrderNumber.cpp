/*
 * Tells a marketplace order number from other text by length and ASCII digits alone.
 */
#include "journal/MarketOrderNumber.h"

namespace tovanu {

bool IsMarketOrderNumber(std::string_view field) {
    if (field.size() < 12 || field.size() > 20) return false;
    for (const char c : field) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace tovanu
