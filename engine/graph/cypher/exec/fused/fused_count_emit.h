#pragma once
// The counting primitives and row emitters that the fused count clauses share: they count a
// pattern's matches per group node without building a row per match, then turn the counts into
// result rows.
//
// Counting:
//   - `fused_count_peer_step` counts one edge into a group node's entry when its peer node has the
//     wanted node type (a missing or deleted peer has no type). It tests the deadline and the
//     cancel flag every 16,384 steps of the shared counter.
//   - `fused_count_edges_by_peer` feeds every live edge of one connection type of a disk graph to
//     the same count, in edge-index order, testing the stop conditions every 131,072 counted edges.
// A stop leaves its text in the context's error slot; the caller discards the partial counts.
//
// Emitting:
//   - `fused_emit_group_rows` makes one row per count-map entry, in the map's (randomly seeded)
//     order: the group variable bound to the node, the plain items evaluated against that binding,
//     Int64(count) under every count item's name, then the optional trailing WHERE. An item that
//     is the group variable under its own name stays a binding only (no projected node value).
//   - `fused_emit_list_rows` does the same over a count list, in list order, skipping zero counts.
//   - `fused_group_counts_top_k` cuts a count list to its best entries by count.
//   - `substitute_count_calls` replaces every count() call inside an expression by its number, so
//     an item such as count(*) + 1 or toString(count(b)) can be evaluated on one row.
// A column is named by its item's alias, else by the item's expression text.
//
// Thread safety: pure functions over their arguments; the count map is owned by one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/storage/peer_counts.h"

namespace tarnel::engine {
struct DiskGraph;
}

namespace tarnel::engine::cypher {

class CypherExecutor;

// Group node → its count; every stored count is at least 1.
using FusedCountMap = PeerCounts;
// (group node, count) in group order.
using FusedCountList = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

inline constexpr std::uint64_t kPeerStepStride = 16'384;
inline constexpr std::uint64_t kPeerSweepStride = 131'072;

// The state of one count over many peer steps.
struct FusedPeerCountContext {
  std::uint64_t* steps = nullptr;  // shared with the caller; never null while counting
  const CypherExecutor* executor = nullptr;
  std::optional<std::string> error;
  std::uint64_t peer_type = 0;
  FusedCountMap counts;
};

// False when the count must stop; the reason is then in `context.error`.
[[nodiscard]] bool fused_count_peer_step(FusedPeerCountContext& context, std::uint32_t peer,
                                         std::uint32_t group);

// Counts every live edge of connection type `type` into its target when its source is a live node
// of the peer type.
void fused_count_edges_by_peer(const DiskGraph& graph, std::uint64_t type,
                               FusedPeerCountContext& context);

// Without a specification the list is returned as it is; with one, the entries with a positive
// count, sorted by count (equal counts keep their order), the first `limit` of them.
[[nodiscard]] FusedCountList fused_group_counts_top_k(FusedCountList list,
                                                      std::optional<AggregateTopK> top_k);

// Rows of the entries of `counts`; `where` (when given) filters them after folding.
[[nodiscard]] Result<std::vector<ResultRow>, EngineError> fused_emit_group_rows(
    const CypherExecutor& executor, const FusedCountMap& counts, std::span<const ReturnItem> items,
    const std::string& group_variable, std::span<const std::size_t> plain_items,
    std::span<const std::size_t> count_items, const Predicate* where);

// Rows of the entries of `counts` with a count above 0, in list order.
[[nodiscard]] Result<std::vector<ResultRow>, EngineError> fused_emit_list_rows(
    const CypherExecutor& executor, FusedCountList counts, std::span<const ReturnItem> items,
    const std::string& group_variable, std::span<const std::size_t> plain_items,
    std::span<const std::size_t> count_items);

// A copy of `expression` whose count() calls are Int64 literals: `star_count` for count(*) and
// count(), `expression_count` for a count of an expression. Calls are replaced wherever they
// stand: in operators, negations, function arguments, list and map literals, CASE, list
// comprehensions, index accesses and slices.
[[nodiscard]] Expression substitute_count_calls(const Expression& expression,
                                                std::uint64_t star_count,
                                                std::uint64_t expression_count);

// The Int64 form of a stored count (saturated at the largest Int64).
[[nodiscard]] Value fused_count_value(std::uint64_t count);

}  // namespace tarnel::engine::cypher
