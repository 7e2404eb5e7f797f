/*
 * Picks the groups that survive an ORDER BY with a LIMIT, working on group numbers alone. Each
 * sort item is first resolved to a group key or a finished aggregate, then every group's sort
 * values go through a top-k selector. An item that cannot be resolved gives up before any group is
 * read.
 */
#include "engine/graph/cypher/exec/fused/scan_top_groups.h"

#include <algorithm>

#include "engine/graph/cypher/exec/projection/order_by_keys.h"
#include "engine/graph/cypher/exec/projection/top_k_selector.h"

namespace tarnel::engine::cypher {

std::optional<std::vector<std::size_t>> scan_top_groups(
    const ScanGroupTable& table, std::span<const Value> finished, std::size_t aggregates,
    std::span<const std::size_t> key_items, std::span<const std::size_t> aggregate_items,
    std::span<const std::string> columns, const std::string& node_variable,
    const FusedScanTopK& top) {
  // Per ORDER BY item: the key's position, or the aggregate's position after the keys.
  std::vector<std::size_t> sources;
  for (const OrderItem& item : top.order->items) {
    const auto* variable = item.expression.as<Expression::Variable>();
    if (variable == nullptr || variable->name == node_variable) return std::nullopt;
    // A name shared by two columns would be ambiguous, so it is refused just like an unknown one.
    const auto named = std::count(columns.begin(), columns.end(), variable->name);
    if (named != 1) return std::nullopt;
    const auto column = static_cast<std::size_t>(
        std::find(columns.begin(), columns.end(), variable->name) - columns.begin());
    if (const auto k = std::find(key_items.begin(), key_items.end(), column);
        k != key_items.end()) {
      sources.push_back(static_cast<std::size_t>(k - key_items.begin()));
    } else if (const auto a = std::find(aggregate_items.begin(), aggregate_items.end(), column);
               a != aggregate_items.end()) {
      // Aggregates are numbered after the keys: with two keys, source 3 is aggregate 1.
      sources.push_back(key_items.size() + static_cast<std::size_t>(a - aggregate_items.begin()));
    } else {
      return std::nullopt;
    }
  }
  TopKSelector<std::size_t> selector(sort_key_flags(top.order->items), top.limit);
  std::vector<Value> keys(sources.size());
  for (std::size_t g = 0; g < table.size(); ++g) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const std::size_t s = sources[i];
      keys[i] = s < key_items.size() ? table.keys(g)[s]
                                     : finished[g * aggregates + (s - key_items.size())];
    }
    // The group number is also the payload, which is all that is read back from the selector.
    selector.push(keys, g, g);
  }
  std::vector<std::size_t> kept;
  for (auto& entry : std::move(selector).take_sorted()) kept.push_back(entry.payload);
  // The selector returns the groups by rank, but callers get them by number: kept groups 7, 2, 5
  // come back as 2, 5, 7. The result is thus a set, not the final row order.
  std::sort(kept.begin(), kept.end());
  return kept;
}

}  // namespace tarnel::engine::cypher
