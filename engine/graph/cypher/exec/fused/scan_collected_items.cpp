/*
 * Checks what the collect() slots of a finished group table hold, first all lists together against
 * the query's work budget, then each list alone against the collection limit. Nothing is charged
 * when no aggregate collects. The table is only read: a refusal comes back as an execution error
 * and leaves the slots as they were.
 */
#include "engine/graph/cypher/exec/fused/scan_collected_items.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/values/list_footprint.h"

namespace tarnel::engine::cypher {

namespace {

// The values a collecting partial holds so far; none before its first value.
const std::vector<Value>* collected_values(PartialKind kind, const PartialSlot& slot) {
  if (kind == PartialKind::Collect) return slot.items.get();
  // Either pointer stays empty until the slot is fed a non-null value, so callers must expect null
  // here.
  return slot.distinct ? &slot.distinct->values() : nullptr;
}

}  // namespace

Status<EngineError> charge_collected_items(const CypherExecutor& executor,
                                           std::span<const PartialKind> kinds,
                                           ScanGroupTable& table) {
  const auto collects = [](PartialKind kind) {
    return kind == PartialKind::Collect || kind == PartialKind::CollectDistinct;
  };
  if (std::none_of(kinds.begin(), kinds.end(), collects)) return {};
  std::uint64_t items = 0;
  for (std::size_t g = 0; g < table.size(); ++g) {
    const std::span<PartialSlot> partials = table.partials(g);
    for (std::size_t a = 0; a < kinds.size(); ++a) {
      if (!collects(kinds[a])) continue;
      // A capped list counts the values it no longer keeps.
      if (kinds[a] == PartialKind::Collect) items += partials[a].count;
      const std::vector<Value>* values = collected_values(kinds[a], partials[a]);
      if (values == nullptr) continue;
      items += values->size();
    }
  }
  WorkBudget& budget = *executor.work_budget;
  const std::uint64_t limit = budget.max_work_units.value_or(kSafetyCeiling);
  const std::uint64_t consumed = budget.consumed.load(std::memory_order_relaxed);
  std::uint64_t charged = items;
  // The charge is cut to one past the limit, so the refusal falls on the first item over. With a
  // limit of 100 and 90 consumed, 50 items charge 11; with 100 consumed they charge 1. Testing
  // `consumed >= limit` first keeps `limit - consumed` from wrapping when there are items.
  if (items > 0 && consumed >= limit) {
    charged = 1;
  } else if (items > limit - consumed) {
    charged = limit - consumed + 1;
  }
  if (charged > 0) {
    if (auto refused = budget_check_consumed(budget, charged, "collect()")) {
      return std::unexpected(EngineError::execution(std::move(*refused)));
    }
  }
  // Runs only once the budget has accepted the items, so too many items are reported ahead of one
  // list that is too large.
  for (std::size_t g = 0; g < table.size(); ++g) {
    TARNEL_TRY_VOID(check_stop(executor, g));
    const std::span<PartialSlot> partials = table.partials(g);
    for (std::size_t a = 0; a < kinds.size(); ++a) {
      if (!collects(kinds[a])) continue;
      const std::vector<Value>* values = collected_values(kinds[a], partials[a]);
      if (values == nullptr) continue;
      std::uint64_t held = 0;
      for (std::size_t i = 0; i < values->size(); ++i) {
        // Sums each footprint less one for the item itself; the refusal adds the items back.
        // Footprints 3 and 4 give `held` 5, reported at i = 1 as 7. An overflowing sum sticks at
        // the maximum, which is over the limit.
        if (__builtin_add_overflow(held, list_item_footprint((*values)[i]) - 1, &held)) {
          held = UINT64_MAX;
        }
        if (held > kListValueLimit) {
          const std::uint64_t total = held == UINT64_MAX ? held : held + i + 1;
          return std::unexpected(
              EngineError::execution(*list_footprint_refusal("collect()", total)));
        }
      }
    }
  }
  return {};
}

}  // namespace tarnel::engine::cypher
