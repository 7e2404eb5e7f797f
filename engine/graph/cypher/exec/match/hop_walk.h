#pragma once
// The shared parts of the hop strategies (hop_match.h): the tests of one edge and one node, and the
// walk over one node's edges in the pattern's directions. Internal to pattern matching.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/cypher/exec/match/hop_match.h"
#include "engine/graph/cypher/exec/match/scan_context.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher::hop_detail {

inline constexpr std::uint64_t kEdgeCheckStride = 1u << 20;
inline constexpr std::uint64_t kPopCheckStride = 512;
inline constexpr std::uint64_t kWalksPerStopCheck = 16'384;
inline constexpr std::uint64_t kCyclePopCheckStride = 256;
inline constexpr std::uint64_t kCycleStepBudget = 20'000;
inline constexpr std::size_t kSparseVisitedLimit = 128;

struct HopContext {
  const PatternExecutor* executor = nullptr;
  const GraphBackend* backend = nullptr;  // resolved
  const EdgePattern* edge = nullptr;
  const NodePattern* target = nullptr;
  ConnectionTypeKeys types;
  std::vector<Direction> directions;
  ScanContext node_context;  // graph and parameters, for the target's property conditions

  [[nodiscard]] std::optional<std::string> stop() const;
  // The type key the backend's cursor may narrow to (a single named type).
  [[nodiscard]] std::optional<std::uint64_t> cursor_type() const;
};

[[nodiscard]] HopContext make_hop_context(const PatternExecutor& executor, const EdgePattern& edge,
                                          const NodePattern& target);

// Whether the graph knows at least one of the edge's named connection types (true without one).
[[nodiscard]] bool edge_types_known(const PatternExecutor& executor, const EdgePattern& edge);

[[nodiscard]] Result<bool, std::string> target_passes(const HopContext& hop, std::uint32_t node);

// The edge's property conditions against its record (disk records are materialised).
[[nodiscard]] bool edge_properties_pass(const HopContext& hop, const EdgeCursorStep& step);

// Calls visit(step, direction) for every edge of `node` in the hop's directions whose connection
// type passes, until visit returns true. Returns "Query timed out" / "Query cancelled" when a stop
// condition holds at one of the checks made every 2^20 edges of one direction's scan, else none.
template <class Visit>
[[nodiscard]] std::optional<std::string> for_each_typed_edge(const HopContext& hop,
                                                             std::uint32_t node, Visit&& visit) {
  for (const Direction dir : hop.directions) {
    NodeEdgeCursor cursor = storage_edges_directed_iter(*hop.backend, node, dir, hop.cursor_type());
    std::uint64_t scanned = 0;
    while (auto step = cursor.next()) {
      if (++scanned % kEdgeCheckStride == 0) {
        if (auto error = hop.stop()) return error;
      }
      if (!hop.types.admits(step->edge.connection_type)) continue;
      if (visit(*step, dir)) return std::nullopt;
    }
  }
  return std::nullopt;
}

[[nodiscard]] bool edge_filter_passes(const HopContext& hop, const EdgeCursorStep& step,
                                      Direction pass);

// Whether a single hop reads the neighbour lists of a disk graph instead of its edges: an
// anonymous hop without conditions, whose results are node references.
[[nodiscard]] bool reads_neighbour_lists(const HopContext& hop);

// Hands every result of a single hop (no `var_length`) from `start` to take(node, value), in
// result order, until take returns true. Fails with the stop conditions' texts and the target
// tests' errors.
template <class Take>
[[nodiscard]] Status<std::string> visit_single_hop(const HopContext& hop, std::uint32_t start,
                                                   std::optional<std::uint32_t> prebound,
                                                   Take&& take) {
  const EdgePattern& edge = *hop.edge;
  if (reads_neighbour_lists(hop)) {
    std::optional<std::uint64_t> type;
    if (edge.connection_type) type = InternedKey::of(*edge.connection_type).value();
    for (const Direction dir : hop.directions) {
      const std::vector<std::uint32_t> peers =
          storage_edges_collect(*hop.backend, start, dir, type);
      for (const std::uint32_t peer : peers) {
        if (prebound && peer != *prebound) continue;
        if (edge.direction == PatternDirection::Both && dir == Direction::Incoming &&
            peer == start) {
          continue;
        }
        auto passes = target_passes(hop, peer);
        if (!passes) return std::unexpected(std::move(passes).error());
        if (*passes && take(peer, BindingValue(BoundNodeRef{peer}))) return {};
      }
    }
    return {};
  }
  std::optional<std::string> failure;
  auto stopped = for_each_typed_edge(hop, start, [&](const EdgeCursorStep& step, Direction dir) {
    const EdgeStep& e = step.edge;
    if (edge.direction == PatternDirection::Both && dir == Direction::Incoming &&
        e.source == start && e.target == start) {
      return false;
    }
    if (edge.edge_filter && !edge_filter_passes(hop, step, dir)) return false;
    if (!edge_properties_pass(hop, step)) return false;
    const std::uint32_t peer = dir == Direction::Outgoing ? e.target : e.source;
    if (prebound && peer != *prebound) return false;
    auto passes = target_passes(hop, peer);
    if (!passes) {
      failure = std::move(passes).error();
      return true;
    }
    if (!*passes) return false;
    return static_cast<bool>(
        take(peer, BindingValue(BoundEdge{e.connection_type, start, peer, e.edge})));
  });
  if (stopped) return std::unexpected(std::move(*stopped));
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

// Variable-length strategies.
[[nodiscard]] Result<HopResults, std::string> reachability_search(const HopContext& hop,
                                                                  std::uint32_t start, bool limited,
                                                                  std::uint64_t limit,
                                                                  VisitedSet& visited);
[[nodiscard]] Result<HopResults, std::string> path_enumeration(const HopContext& hop,
                                                               std::uint32_t start, bool limited,
                                                               std::uint64_t limit);
// As `path_enumeration`, giving only the node each result ends at, in the same order.
[[nodiscard]] Result<std::vector<std::uint32_t>, std::string> path_enumeration_ends(
    const HopContext& hop, std::uint32_t start, bool limited, std::uint64_t limit);

}  // namespace tarnel::engine::cypher::hop_detail
