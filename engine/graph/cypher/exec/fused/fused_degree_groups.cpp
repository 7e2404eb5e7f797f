/*
 * Groups the matches of a one-hop pattern by properties of one end node without visiting them as
 * rows. It first finds each candidate node's degree, the number of its edges that match, then
 * evaluates the group properties once per node and adds up the degrees of nodes with equal keys.
 * Only groups that can still be among the best by count become rows, and the shared finishing step
 * takes those over. One stop object serves all phases and has to be read after each of them, since
 * a stopped phase leaves partial results. A clause of any other shape gives an empty result before
 * work on the hop begins.
 */
#include "engine/graph/cypher/exec/fused/fused_degree_groups.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/fused/fused_hop_parts.h"
#include "engine/graph/cypher/exec/fused/fused_match_groups.h"
#include "engine/graph/cypher/exec/fused/fused_match_property.h"
#include "engine/graph/cypher/exec/fused/fused_match_rank.h"
#include "engine/graph/cypher/exec/match/index_predicates.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/distinct_count_shape.h"
#include "engine/graph/cypher/values/value_key_hash.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::cypher {
namespace {

using hop_parts::for_hop_chunks;
using hop_parts::HopStop;
using hop_parts::NodeBits;

// A group end of more than one node per this many edges counts through the whole edge list.
constexpr std::uint64_t kDegreeEdgeFactor = 64;
// Number of edges between two stop tests in the whole-list pass.
constexpr std::size_t kDegreeEdgeCheckStride = 1 << 16;
constexpr char kDegreeMergeOverflow[] = "count overflow while merging property groups";
// Marks an empty table slot, so it can never be used as a group number.
constexpr std::uint32_t kNoGroup = UINT32_MAX;
constexpr std::uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ULL;

// Whether the clause has the shape (fused_degree_groups.h), its group plan made.
bool degree_shape(const Clause::FusedMatchReturnAggregate& clause, const FusedGroupPlan& plan) {
  const EdgePattern& edge = *plan.edge();
  const NodePattern& far = plan.far_node();
  if (!plain_directed_hop(edge) || far.properties || !far.label_params.empty() ||
      !plan.group_node().label_params.empty() || plan.group_items.empty() ||
      plan.aggregate_items.empty()) {
    return false;
  }
  // When the far node repeats the group variable, only self-loops match. A degree does not compare
  // the two ends, so such a pattern is turned away.
  if (far.variable == plan.variable || (edge.variable && *edge.variable == plan.variable)) {
    return false;
  }
  const ReturnClause& ret = clause.return_clause;
  // Each group item must read a property of the group node. Its value then depends on that node
  // alone and can be evaluated once per node instead of once per match.
  for (const std::size_t i : plan.group_items) {
    const auto* read = ret.items[i].expression.as<Expression::PropertyAccess>();
    if (read == nullptr || read->variable != plan.variable) return false;
  }
  // Every match binds both the far node and the edge, so count(*), count of the far node and count
  // of the edge all equal the number of matches. One sum per group therefore serves all aggregate
  // items. A DISTINCT count would break this and is refused.
  for (const std::size_t i : plan.aggregate_items) {
    const auto* call = ret.items[i].expression.as<Expression::FunctionCall>();
    if (call == nullptr || call->name != "count" || call->distinct || call->args.size() != 1) {
      return false;
    }
    const Expression& argument = call->args.front();
    if (argument.is<Expression::Star>()) continue;
    const auto* counted = argument.as<Expression::Variable>();
    if (counted == nullptr) return false;
    const bool far_node = far.variable && *far.variable == counted->name;
    const bool the_edge = edge.variable && *edge.variable == counted->name;
    if (!far_node && !the_edge) return false;
  }
  return std::get<0>(*clause.candidate_emit) < ret.items.size();
}

// Whether one pass over the backend's whole edge list counts faster than the candidates'
// adjacency lists.
bool degree_edge_pass(const GraphBackend& backend, std::size_t candidates) {
  const BackendKind kind = backend.kind();
  const bool lists_edges =
      kind == BackendKind::Memory || kind == BackendKind::Mapped || kind == BackendKind::Disk;
  // With 100 candidates the pass is chosen up to an edge bound of 6,400; above that the
  // candidates' own edges are read. The widening to 64 bits comes before the multiplication.
  return lists_edges &&
         std::uint64_t{candidates} * kDegreeEdgeFactor >= backend_edge_walk_bound(backend);
}

// Per candidate, its edges of the type in `dir` whose far node `far` holds (nullptr: any node, or
// with `peer_type` a node of that type, as the backend counts them).
std::vector<std::uint64_t> candidate_degrees(const CypherExecutor& executor, HopStop& stop,
                                             const std::vector<std::uint32_t>& candidates,
                                             Direction dir, std::uint64_t type, const NodeBits* far,
                                             std::optional<std::uint64_t> peer_type) {
  const auto far_admits = [far](std::uint32_t peer) { return far == nullptr || far->test(peer); };
  const GraphBackend& backend = resolve(executor.graph().backend);
  const bool outgoing = dir == Direction::Outgoing;
  std::vector<std::uint64_t> degrees(candidates.size(), 0);
  // The edge pass has no test for a peer type, so it runs only without one; a caller that wants it
  // for a typed far node passes the node set instead.
  if (!peer_type && degree_edge_pass(backend, candidates.size())) {
    const std::uint64_t bound = backend_node_bound(backend);
    // Marks the candidates, so that each edge needs one bit test to tell whether its group end
    // counts.
    NodeBits group(bound);
    for (const std::uint32_t node : candidates) group.set(node);
    std::vector<std::uint32_t> by_node(bound, 0);
    std::size_t seen = 0;
    backend_live_edges_in(backend, 0, backend_edge_walk_bound(backend),
                          [&](std::uint32_t source, std::uint32_t target, InternedKey key) {
                            // Tested before the type filter, so edges of other types also move the
                            // pass towards its next stop test. Returning false ends the walk with
                            // partial counts.
                            if ((++seen % kDegreeEdgeCheckStride) == 0 && stop.check(executor, 0)) {
                              return false;
                            }
                            if (key.value() != type) return true;
                            // For outgoing edges the group node is the source and the peer is the
                            // target; for incoming edges they change places.
                            const std::uint32_t node = outgoing ? source : target;
                            const std::uint32_t peer = outgoing ? target : source;
                            if (node < bound && group.test(node) && far_admits(peer)) {
                              ++by_node[node];
                            }
                            return true;
                          });
    // Turns counts by node id into counts by candidate position, the form that the other path
    // fills directly.
    for (std::size_t i = 0; i < candidates.size(); ++i) degrees[i] = by_node[candidates[i]];
    return degrees;
  }
  for_hop_chunks(executor, stop, candidates.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      // The remaining degrees stay 0 after a stop. The caller must therefore look at `stop` before
      // it uses the result.
      if (stop.check(executor, i - begin)) return;
      if (far == nullptr) {
        // The backend counts the node's edges of the type (to nodes of the peer type).
        auto counted = storage_count_node_edges(backend, candidates[i], dir, type, peer_type,
                                                executor.deadline);
        if (!counted) {
          stop.store(std::move(counted).error());
          return;
        }
        degrees[i] = *counted;
        continue;
      }
      // With a set of admitted far nodes the backend's count is not enough, so the edges are
      // walked one by one and each far end is tested.
      NodeEdgeCursor cursor = storage_edges_directed_iter(backend, candidates[i], dir, type);
      std::uint64_t count = 0;
      while (const auto step = cursor.next()) {
        if (step->edge.connection_type != type) continue;
        if (far_admits(outgoing ? step->edge.target : step->edge.source)) ++count;
      }
      degrees[i] = count;
    }
  });
  return degrees;
}

// The group items' values of each node; the first error in node order when one fails.
Result<std::vector<std::vector<Value>>, EngineError> group_keys(
    const CypherExecutor& executor, HopStop& stop, const FusedGroupPlan& plan,
    const std::vector<std::uint32_t>& nodes) {
  std::vector<std::vector<Value>> keys(nodes.size());
  // Values go into the slot of their own node, so only the shared error needs the lock.
  std::mutex failing;
  std::optional<std::pair<std::size_t, EngineError>> first_error;
  for_hop_chunks(executor, stop, nodes.size(), [&](std::size_t begin, std::size_t end) {
    ResultRow row;
    bindings_insert_node(row.node_bindings, plan.variable, 0);
    for (std::size_t i = begin; i < end; ++i) {
      if (stop.check(executor, i - begin)) return;
      // One row serves the whole chunk: just the bound node changes, which saves building a
      // binding for every node.
      row.node_bindings.front().second = nodes[i];
      keys[i].reserve(plan.group_items.size());
      for (const std::size_t item : plan.group_items) {
        auto value = evaluate_expression(executor, plan.return_clause->items[item].expression, row);
        if (!value) {
          std::lock_guard lock(failing);
          // An error at a lower position replaces one found earlier. The failure is not put into
          // `stop`, so other chunks go on and can still report a lower one; the reported error
          // then does not depend on which chunk finishes first.
          if (!first_error || first_error->first > i) {
            first_error.emplace(i, std::move(value).error());
          }
          return;
        }
        keys[i].push_back(std::move(*value));
      }
    }
  });
  // The stop is looked at before the error and before the keys, which may be incomplete by then.
  if (auto message = stop.take()) return std::unexpected(EngineError::execution(*message));
  if (first_error) return std::unexpected(std::move(first_error->second));
  return keys;
}

// The groups at least as good as the k-th best count, in their order.
std::vector<std::size_t> candidate_groups(const std::vector<std::int64_t>& sums, bool descending,
                                          std::uint64_t k) {
  // Leaves early because the position below is min(k, size) - 1, which would wrap round for 0.
  if (sums.empty() || k == 0) return {};
  std::vector<std::int64_t> counts = sums;
  const std::size_t nth = static_cast<std::size_t>(std::min<std::uint64_t>(k, counts.size())) - 1;
  const auto better = [descending](std::int64_t a, std::int64_t b) {
    return descending ? a > b : a < b;
  };
  // Partial ordering is enough to find the k-th best value. It reorders its input, hence the copy:
  // the positions in `sums` are the group numbers.
  std::nth_element(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(nth), counts.end(),
                   better);
  const std::int64_t threshold = counts[nth];
  std::vector<std::size_t> kept;
  for (std::size_t g = 0; g < sums.size(); ++g) {
    // Ties with the threshold are kept, so more than k groups can come back. Sums 5, 9, 7, 7,
    // descending with k = 2, have the threshold 7 and keep groups 1, 2 and 3.
    if (!better(threshold, sums[g])) kept.push_back(g);
  }
  return kept;
}

RowSetResult degree_groups(const CypherExecutor& executor, const FusedGroupPlan& plan,
                           const ItemTopK& emit) {
  HopStop stop;
  // Held until the function returns, so it covers the scans, the counting and the building of
  // rows.
  const auto scope = arena_begin_read(executor.graph().backend);
  const ScanContext context = executor_scan_context(executor);
  auto scanned = scan_index_predicates(context, plan.group_node());
  if (!scanned) return std::unexpected(EngineError::execution(std::move(scanned).error()));
  const std::vector<std::uint32_t> candidates = std::move(*scanned);

  const NodePattern& far = plan.far_node();
  const Direction dir = plan.out_of_group() ? Direction::Outgoing : Direction::Incoming;
  const std::uint64_t type = InternedKey::of(*plan.edge()->connection_type).value();
  const DirGraph& graph = executor.graph();
  std::vector<std::uint64_t> degrees;
  // Chooses how far nodes are tested. Without any label every peer counts. With one label that is
  // not also a secondary label, the backend can count by peer type, unless the edge pass is worth
  // taking. In all other cases the far nodes are scanned into a bit set first.
  const bool plain_far = !far.alt_labels && far.extra_labels.empty();
  const bool secondary = far.node_type && graph.has_secondary_labels &&
                         graph.secondary_labels.contains(InternedKey::of(*far.node_type));
  if (plain_far && !far.node_type) {
    degrees = candidate_degrees(executor, stop, candidates, dir, type, nullptr, std::nullopt);
  } else if (plain_far && !secondary &&
             !degree_edge_pass(resolve(graph.backend), candidates.size())) {
    degrees = candidate_degrees(executor, stop, candidates, dir, type, nullptr,
                                InternedKey::of(*far.node_type).value());
  } else {
    auto far_nodes = scan_index_predicates(context, far);
    if (!far_nodes) return std::unexpected(EngineError::execution(std::move(far_nodes).error()));
    NodeBits admitted(backend_node_bound(graph.backend));
    for (const std::uint32_t node : *far_nodes) admitted.set(node);
    degrees = candidate_degrees(executor, stop, candidates, dir, type, &admitted, std::nullopt);
  }
  // Must come before the degrees are read, because a stop leaves some of them unfinished.
  if (auto message = stop.take()) return std::unexpected(EngineError::execution(*message));

  std::vector<std::uint32_t> counted;
  std::vector<std::int64_t> counts;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // A candidate without a matching edge has no match and so no group. Dropping it here also
    // means that its properties are never evaluated.
    if (degrees[i] == 0) continue;
    counted.push_back(candidates[i]);
    counts.push_back(static_cast<std::int64_t>(
        std::min<std::uint64_t>(degrees[i], std::numeric_limits<std::int64_t>::max())));
  }
  TARNEL_TRY(std::vector<std::vector<Value>> keys, group_keys(executor, stop, plan, counted));

  // Group numbers by key hash, open addressing over one table sized for every key: the groups
  // are the first node of each key (`first`) and their summed counts.
  std::vector<std::size_t> first;
  std::vector<std::int64_t> sums;
  std::vector<std::uint64_t> hashes;
  // At least twice as many slots as keys, so a probe always meets an empty slot and ends. 100
  // nodes give 256 slots.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, 2 * counted.size()));
  // Keeps the top bits of the multiplied hash as the slot number: 256 slots give a shift of 56 and
  // a number from 0 to 255. The minimum of 16 slots keeps the shift at 60 or less.
  const int shift = 64 - std::countr_zero(capacity);
  std::vector<std::uint32_t> table(capacity, kNoGroup);
  for (std::size_t i = 0; i < counted.size(); ++i) {
    const std::uint64_t hash = ValueKeyHash{}(keys[i]);
    std::size_t at = static_cast<std::size_t>((hash * kGoldenRatio) >> shift);
    // Moves to the next slot on a collision; the mask wraps the last slot to the first, which
    // works because the capacity is a power of two.
    for (;; at = (at + 1) & (capacity - 1)) {
      const std::uint32_t g = table[at];
      if (g == kNoGroup) {
        // A new group takes the next number. `first`, `sums` and `hashes` grow together and share
        // that number as their index.
        table[at] = static_cast<std::uint32_t>(first.size());
        first.push_back(i);
        sums.push_back(counts[i]);
        hashes.push_back(hash);
        break;
      }
      // Comparing the stored hash first avoids most full key comparisons; the keys still decide,
      // since different keys can share a hash.
      if (hashes[g] == hash && ValueKeyEq{}(keys[first[g]], keys[i])) {
        // Single counts were clamped above, but adding them can still pass the Int64 range. The
        // query then fails instead of returning a wrapped sum.
        if (__builtin_add_overflow(sums[g], counts[i], &sums[g])) {
          return std::unexpected(fused_failure(kDegreeMergeOverflow));
        }
        break;
      }
    }
  }
  std::vector<FusedPropertyGroup> groups;
  for (const std::size_t g : candidate_groups(sums, std::get<1>(emit), std::get<2>(emit))) {
    // The keys can be moved out only now: the table compared against them until its last entry,
    // and each kept group has its own first node.
    groups.push_back(FusedPropertyGroup{std::move(keys[first[g]]), counted[first[g]], sums[g]});
  }

  return fused_finish(executor, plan, fused_property_group_rows(plan, groups));
}

// Under a budget the aggregate's other modes first refuse a graph of more nodes than it allows,
// whatever the hop's matches: such a graph is theirs to refuse.
bool over_node_estimate(const CypherExecutor& executor) {
  const std::uint64_t nodes = backend_node_count(executor.graph().backend);
  // The check is used only for its yes or no here; its text is dropped, because the mode that
  // takes over makes its own refusal.
  return check_work_estimate(executor, nodes, "degree groups").has_value();
}

}  // namespace

std::optional<RowSetResult> run_fused_degree_groups(
    const CypherExecutor& executor, const Clause::FusedMatchReturnAggregate& clause) {
  const MatchClause& match = clause.match_clause;
  // The order matters in places: the single pattern is confirmed before `front()` is called, and
  // its three elements before they are indexed below. A present `candidate_emit` is also required
  // for the last line to dereference it.
  if (clause.distinct_count || clause.top_k || !clause.candidate_emit ||
      clause.return_clause.having || clause.return_clause.distinct ||
      over_node_estimate(executor) || match.patterns.size() != 1 ||
      match.patterns.front().elements.size() != 3 || !match.path_assignments.empty() ||
      !match.node_anchors.empty() || match.limit_hint || match.where_clause) {
    return std::nullopt;
  }
  const std::vector<PatternElement>& elements = match.patterns.front().elements;
  if (elements[0].node() == nullptr || elements[1].edge() == nullptr ||
      elements[2].node() == nullptr) {
    return std::nullopt;
  }
  auto plan = fused_group_plan(elements, clause.return_clause, false);
  // The plan is tested first because `degree_shape` reads the edge and both nodes through it.
  if (!plan || !degree_shape(clause, *plan)) return std::nullopt;
  return degree_groups(executor, *plan, *clause.candidate_emit);
}

}  // namespace tarnel::engine::cypher
