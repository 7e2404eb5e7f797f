#pragma once
// The parallel row driver: turns a list of independent items (rows, groups, anchor nodes) into one
// value each, as one parallel region on the query pool, and gives the values back in input order.
//
// Before its work every item passes the region's check with its position in the whole input; then
// the per-item operation yields a value or a message. The result is every value in input order,
// or the first message reported (a stop condition, another item's failure, or the operation's own
// error); items not yet started when the first message is reported are skipped, values already
// produced are dropped. The openers decide when to go parallel; the driver always runs a region.
//
// Thread safety: `op` runs concurrently on the pool's workers; each call gets its own item.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/exec/parallel_region.h"

namespace tarnel::engine::cypher {

// Items per range that a worker takes at a time.
inline constexpr std::size_t kRowRegionGrain = 512;

// `op(item)` returns a Result<T, std::string>.
template <class Item, class Op, class T = typename std::invoke_result_t<Op&, Item&>::value_type>
[[nodiscard]] Result<std::vector<T>, std::string> par_map_rows(ParallelRegion& region,
                                                               std::span<Item> items,
                                                               CheckRule rule, Op&& op) {
  std::vector<std::optional<T>> slots(items.size());
  region_run(region, items.size(), kRowRegionGrain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (region.check(i, rule)) return;
      auto value = op(items[i]);
      if (!value) {
        region.record_error(std::move(value).error());
        return;
      }
      slots[i].emplace(std::move(*value));
    }
  });
  if (region.stopped()) return std::unexpected(region.message());
  std::vector<T> values;
  values.reserve(slots.size());
  for (auto& slot : slots) values.push_back(std::move(*slot));
  return values;
}

// The driver over a row region of the executor (its stop conditions and time-out text).
template <class Item, class Op>
[[nodiscard]] auto par_map_rows(const CypherExecutor& executor, std::span<Item> items,
                                CheckRule rule, Op&& op) {
  ParallelRegion region = ParallelRegion::over(executor);
  return par_map_rows(region, items, rule, std::forward<Op>(op));
}

}  // namespace tarnel::engine::cypher
