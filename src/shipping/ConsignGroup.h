// The result group (journal/ResultGroup.h) of a consignment state, by the
// record the journal keeps of that state: the batch window counts its rows by
// the same rule as the journal's daily counts.
#pragma once

#include <optional>

#include "journal/ResultGroup.h"
#include "shop/ConsignOutcome.h"

namespace tovanu {

// None for a row stopped before anything was posted: it still waits.
std::optional<ResultGroup> GroupOf(ConsignState state);

}  // namespace tovanu
