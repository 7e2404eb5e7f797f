#pragma once
// Subset evaluation: which loaded nodes and relations the enabled filters leave visible, with the
// counts and one value distribution per enabled field filter. Filters only select among what is
// loaded; they never load or drop anything.
//
// Model. The instances are the `Node` slots of the table in slot order. Each instance gets one
// result per filter, once: a disabled filter, a relation and a hide-isolated predicate give true
// (the last two act later); a type predicate tests the node type; the field predicates read the
// instance's field cell (subset_field_cell.h). An instance is a candidate when all its results
// hold; an edge is visible when it is not a meta edge, both ends are candidates and every enabled
// relation predicate names it; then an enabled hide-isolated predicate removes the candidates no
// visible edge touches. A distribution recomputes the candidates with its own filter left out
// (ignored in candidates, relation tests and hide-isolated alike) and counts the field's cells over
// that input: nulls, missing and unavailable cells, the numeric extremes (the first met of equal
// ones) and up to 64 distinct values in the order first met.
//
// The deadline and the stop flag are read once per instance and once per distribution input;
// passing the deadline refuses with "subset evaluation exceeded its deadline", a set flag with
// "Query cancelled". Evaluation holds a read scope of the graph's storage
// from the first instance to the last distribution.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/call_deadline.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/model/subset.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

inline constexpr std::string_view kSubsetDeadlinePassed = "subset evaluation exceeded its deadline";
inline constexpr std::string_view kSubsetDistributionScope =
    "loaded instances after every other enabled predicate; exact counts";
inline constexpr std::size_t kSubsetMaxCategories = 64;

// One loaded node of the view.
struct SubsetInstance {
  std::uint32_t slot = 0;
  std::uint32_t node = 0;
  std::string_view node_type;  // borrowed from the slot table
};

// The `Node` entries of `slots` in slot order; they borrow the table.
[[nodiscard]] std::vector<SubsetInstance> subset_instances(const SlotTable& slots);

// Every instance's result for every filter, `filter_count` per instance in list order.
struct SubsetResults {
  std::size_t filter_count = 0;
  std::vector<std::uint8_t> matches;
  // Per instance, how many of its results are false.
  std::vector<std::uint32_t> failures;

  [[nodiscard]] bool matched(std::size_t instance, std::size_t filter) const {
    return matches[instance * filter_count + filter] != 0;
  }
};

struct SubsetVisibleSet {
  // Per instance, in instance order.
  std::vector<std::uint8_t> visible;
  // Indexes into the edge list, in edge order.
  std::vector<std::size_t> edges;
};

// The candidates, the visible edges and hide-isolated over precomputed results, with the filter at
// `left_out` ignored when given. An edge end that is no instance's slot is never visible.
[[nodiscard]] SubsetVisibleSet subset_visible_set(std::span<const SubsetInstance> instances,
                                                  const SubsetResults& results,
                                                  std::span<const ViewEdge> edges,
                                                  std::span<const SubsetFilter> filters,
                                                  std::optional<std::size_t> left_out);

// Validates `filters` (subset_validate.h), then evaluates them over `slots` into the snapshot whose
// handles carry `generation`; a refusal is a request error.
[[nodiscard]] std::expected<SubsetSnapshot, CoreError> subset_evaluate(
    const engine::DirGraph& graph, const SlotTable& slots, std::span<const SubsetFilter> filters,
    const DerivedColumnValues& derived, std::string_view generation,
    const engine::CallDeadline& deadline);

}  // namespace tarnel::visual
