#include "engine/graph/cypher/exec/fused/fused_distinct_hop.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/fused/fused_hop_parts.h"
#include "engine/graph/cypher/exec/fused/group_partials.h"
#include "engine/graph/cypher/exec/fused/scan_group_columns.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/cypher/exec/match/index_predicates.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/optimizer/clause_labels.h"
#include "engine/graph/cypher/optimizer/fusion/aggregate/distinct_count_shape.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::cypher {
namespace {

using hop_parts::for_hop_chunks;
using hop_parts::HopStop;
using hop_parts::NodeBits;

// A frontier of more than one node per this many edges walks the whole edge list instead.
constexpr std::uint64_t kFrontierEdgeFactor = 64;
constexpr std::size_t kEdgeListCheckStride = 1 << 16;

using NodePairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (left, right)

// One chain position: the node pattern, the WHERE parts that read its variable and the nodes that
// may stand there.
struct ChainPosition {
  const NodePattern* node = nullptr;
  std::vector<const Predicate*> tests;
  bool any = false;  // no labels, property map or tests: every peer may stand there
  NodeBits admitted;
  std::vector<std::uint32_t> candidates;  // ascending
};

// A hop between positions h and h + 1: its type, and how its edges run from h to h + 1.
struct ChainHop {
  std::uint64_t type = 0;
  Direction rightward = Direction::Outgoing;
};

ChainHop chain_hop(const EdgePattern& edge) {
  return ChainHop{
      InternedKey::of(*edge.connection_type).value(),
      edge.direction == PatternDirection::Outgoing ? Direction::Outgoing : Direction::Incoming};
}

Direction reversed(Direction d) {
  return d == Direction::Outgoing ? Direction::Incoming : Direction::Outgoing;
}

// Whether every test holds (True) for the node; none when one fails to evaluate.
std::optional<bool> node_passes(const CypherExecutor& executor, const ChainPosition& position,
                                ResultRow& row, std::uint32_t node) {
  if (position.tests.empty()) return true;
  row.node_bindings.front().second = node;
  for (const Predicate* test : position.tests) {
    auto truth = evaluate_predicate(executor, *test, row);
    if (!truth) return std::nullopt;
    if (*truth != TriBool::True) return false;
  }
  return true;
}

// Fills the position's candidates and admitted set. False when a test failed to evaluate.
Result<bool, EngineError> fill_position(const CypherExecutor& executor, ChainPosition& position,
                                        std::uint64_t bound, HopStop& stop) {
  ScanContext context = executor_scan_context(executor);
  auto scanned = scan_index_predicates(context, *position.node);
  if (!scanned) return std::unexpected(EngineError::execution(std::move(scanned).error()));
  std::vector<std::uint32_t> nodes = std::move(*scanned);
  if (!position.tests.empty()) {
    std::vector<std::uint8_t> keep(nodes.size(), 0);
    std::atomic<bool> failed{false};
    for_hop_chunks(executor, stop, nodes.size(), [&](std::size_t begin, std::size_t end) {
      ResultRow row;
      bindings_insert_node(row.node_bindings, *position.node->variable, 0);
      for (std::size_t i = begin; i < end; ++i) {
        if (stop.check(executor, i - begin) || failed.load(std::memory_order_relaxed)) return;
        const std::optional<bool> passes = node_passes(executor, position, row, nodes[i]);
        if (!passes) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
        keep[i] = *passes ? 1 : 0;
      }
    });
    if (failed.load()) return false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (keep[i] != 0) nodes[kept++] = nodes[i];
    }
    nodes.resize(kept);
  }
  position.admitted = NodeBits(bound);
  for (const std::uint32_t node : nodes) position.admitted.set(node);
  position.candidates = std::move(nodes);
  return true;
}

// Whether one pass over the backend's whole edge list is cheaper than the frontier's adjacency
// lists: a large frontier toward a position with candidates, on a backend that lists its edges.
bool walk_every_edge(const GraphBackend& backend, std::size_t frontier, const ChainPosition& far) {
  const BackendKind kind = backend.kind();
  if (far.any ||
      (kind != BackendKind::Memory && kind != BackendKind::Mapped && kind != BackendKind::Disk)) {
    return false;
  }
  return std::uint64_t{frontier} * kFrontierEdgeFactor >= backend_edge_walk_bound(backend);
}

// The pairs of `walk_hop` from one pass over every edge.
NodePairs walk_edge_list(const CypherExecutor& executor, HopStop& stop, const GraphBackend& backend,
                         const std::vector<std::uint32_t>& from, Direction dir, std::uint64_t type,
                         const ChainPosition& far, bool to_right) {
  NodeBits near(backend_node_bound(backend));
  for (const std::uint32_t node : from) near.set(node);
  const bool outgoing = dir == Direction::Outgoing;
  NodePairs pairs;
  std::mutex merge;
  const auto edges = static_cast<std::size_t>(backend_edge_walk_bound(backend));
  for_hop_chunks(executor, stop, edges, [&](std::size_t begin, std::size_t end) {
    NodePairs local;
    std::size_t seen = 0;
    backend_live_edges_in(backend, begin, end,
                          [&](std::uint32_t source, std::uint32_t target, InternedKey key) {
                            if ((++seen % kEdgeListCheckStride) == 0 && stop.check(executor, 0)) {
                              return false;
                            }
                            if (key.value() != type) return true;
                            const std::uint32_t node = outgoing ? source : target;
                            const std::uint32_t peer = outgoing ? target : source;
                            if (!near.test(node) || !far.admitted.test(peer)) return true;
                            local.emplace_back(to_right ? node : peer, to_right ? peer : node);
                            return true;
                          });
    std::lock_guard lock(merge);
    pairs.insert(pairs.end(), local.begin(), local.end());
  });
  return pairs;
}

// The (left, right) pairs of one hop found by walking the typed edges of `from` in `dir` to the
// nodes `far` admits; `to_right`: `from` holds the left position's nodes.
NodePairs walk_hop(const CypherExecutor& executor, HopStop& stop,
                   const std::vector<std::uint32_t>& from, Direction dir, std::uint64_t type,
                   const ChainPosition& far, bool to_right) {
  const GraphBackend& backend = resolve(executor.graph().backend);
  if (walk_every_edge(backend, from.size(), far)) {
    return walk_edge_list(executor, stop, backend, from, dir, type, far, to_right);
  }
  NodePairs pairs;
  std::mutex merge;
  for_hop_chunks(executor, stop, from.size(), [&](std::size_t begin, std::size_t end) {
    NodePairs local;
    for (std::size_t i = begin; i < end; ++i) {
      if (stop.check(executor, i - begin)) return;
      const std::uint32_t node = from[i];
      NodeEdgeCursor cursor = storage_edges_directed_iter(backend, node, dir, type);
      while (const auto step = cursor.next()) {
        if (step->edge.connection_type != type) continue;
        const std::uint32_t peer =
            dir == Direction::Outgoing ? step->edge.target : step->edge.source;
        if (!far.any && !far.admitted.test(peer)) continue;
        local.emplace_back(to_right ? node : peer, to_right ? peer : node);
      }
    }
    std::lock_guard lock(merge);
    if (pairs.empty()) {
      pairs = std::move(local);
    } else {
      pairs.insert(pairs.end(), local.begin(), local.end());
    }
  });
  return pairs;
}

// The distinct nodes of one side of the pairs, ascending.
std::vector<std::uint32_t> side_nodes(const NodePairs& pairs, bool right, std::uint64_t bound) {
  NodeBits seen(bound);
  for (const auto& [left, r] : pairs) seen.set(right ? r : left);
  return seen.nodes();
}

// A bound on the pattern's matches, WHERE aside, up to `cap`: the walks along the hops' typed
// edges from the first node pattern's candidates (labels and property map, as a MATCH scans them).
// The later node patterns and the rule that a match uses an edge once are left out: they only
// remove matches. None when the scan fails or a stop condition holds (the general path says why).
std::optional<std::uint64_t> pattern_walks(const CypherExecutor& executor, const NodePattern& first,
                                           const std::vector<ChainHop>& hops, std::uint64_t cap) {
  auto scanned = scan_index_predicates(executor_scan_context(executor), first);
  if (!scanned) return std::nullopt;
  const GraphBackend& backend = resolve(executor.graph().backend);
  const auto add = [cap](std::uint64_t a, std::uint64_t b) { return b > cap - a ? cap : a + b; };
  std::vector<std::uint64_t> walks(backend_node_bound(backend), 0);
  std::vector<std::uint32_t> frontier = std::move(*scanned);
  for (const std::uint32_t node : frontier) {
    if (node >= walks.size()) return std::nullopt;
    walks[node] = 1;
  }
  HopStop stop;
  for (const ChainHop& hop : hops) {
    std::vector<std::uint64_t> next(walks.size(), 0);
    std::vector<std::uint32_t> reached;
    for (std::size_t i = 0; i < frontier.size(); ++i) {
      if (stop.check(executor, i)) return std::nullopt;
      const std::uint32_t node = frontier[i];
      NodeEdgeCursor cursor = storage_edges_directed_iter(backend, node, hop.rightward, hop.type);
      while (const auto step = cursor.next()) {
        if (step->edge.connection_type != hop.type) continue;
        const std::uint32_t peer =
            hop.rightward == Direction::Outgoing ? step->edge.target : step->edge.source;
        if (peer >= next.size()) return std::nullopt;
        if (next[peer] == 0) reached.push_back(peer);
        next[peer] = add(next[peer], walks[node]);
      }
    }
    walks = std::move(next);
    frontier = std::move(reached);
  }
  std::uint64_t total = 0;
  for (const std::uint32_t node : frontier) total = add(total, walks[node]);
  return total;
}

// Per position, the nodes that lie on at least one match of the chain, and for a chain of one hop
// the number of its matches.
struct ChainMatches {
  std::vector<NodeBits> members;
  std::uint64_t one_hop_matches = 0;
};

// The chain's matches; none when a WHERE part failed to evaluate.
Result<std::optional<ChainMatches>, EngineError> chain_members(
    const CypherExecutor& executor, std::vector<ChainPosition>& positions,
    const std::vector<ChainHop>& hops, HopStop& stop) {
  const std::uint64_t bound = backend_node_bound(executor.graph().backend);
  const std::size_t k = hops.size();
  ChainMatches found;
  found.members.assign(k + 1, NodeBits(bound));
  std::vector<NodeBits>& members = found.members;
  for (ChainPosition& position : positions) {
    if (position.any) continue;
    TARNEL_TRY(const bool filled, fill_position(executor, position, bound, stop));
    if (auto message = stop.take()) return std::unexpected(EngineError::execution(*message));
    if (!filled) return std::optional<ChainMatches>();
    if (position.candidates.empty()) return std::optional(std::move(found));
  }
  std::size_t start = k + 1;
  for (std::size_t i = 0; i <= k; ++i) {
    if (positions[i].any) continue;
    if (start > k || positions[i].candidates.size() < positions[start].candidates.size()) start = i;
  }
  if (start > k) {
    start = 0;
    positions[0].any = false;
    TARNEL_TRY([[maybe_unused]] const bool filled,
               fill_position(executor, positions[0], bound, stop));
    if (auto message = stop.take()) return std::unexpected(EngineError::execution(*message));
  }

  // Outward walks from the start; `pairs[h]` joins positions h and h + 1.
  std::vector<NodePairs> pairs(k);
  std::vector<std::uint32_t> frontier = positions[start].candidates;
  for (std::size_t h = start; h < k && !frontier.empty(); ++h) {
    pairs[h] =
        walk_hop(executor, stop, frontier, hops[h].rightward, hops[h].type, positions[h + 1], true);
    frontier = side_nodes(pairs[h], true, bound);
  }
  frontier = positions[start].candidates;
  for (std::size_t h = start; h-- > 0 && !frontier.empty();) {
    pairs[h] = walk_hop(executor, stop, frontier, reversed(hops[h].rightward), hops[h].type,
                        positions[h], false);
    frontier = side_nodes(pairs[h], false, bound);
  }
  if (auto message = stop.take()) return std::unexpected(EngineError::execution(*message));
  // One hop's pairs join a start candidate to a node the far position admits along one edge each:
  // every pair is a match.
  if (k == 1) found.one_hop_matches = pairs.front().size();

  // Backward: the nodes whose part of the chain reaches the far end.
  std::vector<NodeBits> reaches(k + 1, NodeBits(bound));
  if (start < k) {
    for (const auto& [left, right] : pairs[k - 1]) reaches[k].set(right);
    for (std::size_t h = k - 1; h >= start; --h) {
      for (const auto& [left, right] : pairs[h]) {
        if (reaches[h + 1].test(right)) reaches[h].set(left);
      }
      if (h == start) break;
    }
  }
  NodeBits left_reach(bound);  // the start's nodes that reach position 0
  if (start > 0) {
    for (const auto& [left, right] : pairs[0]) reaches[0].set(left);
    for (std::size_t h = 0; h < start; ++h) {
      NodeBits& next = h + 1 == start ? left_reach : reaches[h + 1];
      for (const auto& [left, right] : pairs[h]) {
        if (reaches[h].test(left)) next.set(right);
      }
    }
  }
  for (const std::uint32_t node : positions[start].candidates) {
    if ((start == k || reaches[start].test(node)) && (start == 0 || left_reach.test(node))) {
      members[start].set(node);
    }
  }
  // Forward from the start's members: the nodes on a whole match.
  for (std::size_t h = start; h < k; ++h) {
    for (const auto& [left, right] : pairs[h]) {
      if (members[h].test(left) && reaches[h + 1].test(right)) members[h + 1].set(right);
    }
  }
  for (std::size_t h = start; h-- > 0;) {
    for (const auto& [left, right] : pairs[h]) {
      if (members[h + 1].test(right) && reaches[h].test(left)) members[h].set(left);
    }
  }
  return std::optional(std::move(found));
}

// The number of distinct non-null values of `argument` over the nodes; none when one fails to
// evaluate. The argument is lowered to a scan form once, so that a stored text is read in place
// (from its column where the node's type keeps one) and probed without a value made for it.
std::optional<std::int64_t> distinct_values(const CypherExecutor& executor, HopStop& stop,
                                            const std::vector<std::uint32_t>& nodes,
                                            const std::string& variable,
                                            const Expression& argument) {
  const DirGraph& graph = executor.graph();
  scan_eval::ScanLowering lowering{
      {}, variable, scan_eval::scan_lowering_allowed_with_disk_reads(graph)};
  const scan_eval::ScanExpr lowered = scan_eval::lower_scan_expr(lowering, argument);
  const auto* column = std::get_if<scan_eval::ScanExpr::Column>(&lowered.kind);
  const std::vector<PartialKind> kinds = {PartialKind::CountDistinct};
  GroupPartials values = new_group_partials(kinds);
  std::mutex merge;
  std::atomic<bool> failed{false};
  for_hop_chunks(executor, stop, nodes.size(), [&](std::size_t begin, std::size_t end) {
    ResultRow row;  // the fallbacks' row
    bindings_insert_node(row.node_bindings, variable, 0);
    scan_eval::ScanContext context(lowering.slot_names);
    const scan_eval::ScanExpr* trees[] = {&lowered};
    std::optional<GroupColumnReader> columns =
        GroupColumnReader::make({}, trees, lowering.slot_names, graph);
    GroupKeysOut no_keys;
    GroupPartials local = new_group_partials(kinds);
    std::string text_scratch;
    Value scratch;
    for (std::size_t i = begin; i < end; ++i) {
      if (stop.check(executor, i - begin) || failed.load(std::memory_order_relaxed)) return;
      const std::uint32_t node = nodes[i];
      if (columns && columns->seek(node) && columns->read(no_keys)) {
        columns->accumulate(local.slots, kinds);
        continue;
      }
      row.node_bindings.front().second = node;
      const NodeView view = lowering.slot_names.empty()
                                ? NodeView{}
                                : scan_eval::resolve_node_record(context, graph, node);
      if (column != nullptr) {
        if (const auto text =
                scan_eval::scan_slot_text(context, view, column->slot, text_scratch)) {
          accumulate_partial_text(local.slots, 0, PartialKind::CountDistinct, *text);
          continue;
        }
      }
      auto value = scan_eval::scan_eval_expr_ref(lowered, executor, context, view, row, scratch);
      if (!value) {
        failed.store(true, std::memory_order_relaxed);
        return;
      }
      if (!(*value)->is_null())
        accumulate_partial(local.slots, 0, PartialKind::CountDistinct, **value);
    }
    std::lock_guard lock(merge);
    merge_group_partials(values.slots, local.slots, kinds);
  });
  if (failed.load()) return std::nullopt;
  // A slot fed no value keeps no set.
  const PartialSlot& counted = values.slots.front();
  return counted.distinct ? static_cast<std::int64_t>(counted.distinct->size()) : 0;
}

// The fused answer; none when the general path must answer.
// `one_hop_matches` receives the number of matches of a chain of one hop.
Result<std::optional<RowSet>, EngineError> fused_answer(
    const CypherExecutor& executor, const Clause::FusedMatchReturnAggregate& clause,
    std::uint64_t& one_hop_matches) {
  const MatchClause& match = clause.match_clause;
  const std::vector<PatternElement>& elements = match.patterns.front().elements;
  const std::size_t k = elements.size() / 2;
  std::vector<ChainPosition> positions(k + 1);
  std::vector<ChainHop> hops(k);
  bool known_types = true;
  for (std::size_t i = 0; i <= k; ++i) {
    const NodePattern& node = *elements[2 * i].node();
    positions[i].node = &node;
  }
  for (std::size_t h = 0; h < k; ++h) {
    const EdgePattern& edge = *elements[2 * h + 1].edge();
    hops[h] = chain_hop(edge);
    known_types = known_types && graph_lookup_type_key(executor.graph(), *edge.connection_type);
  }
  std::optional<Predicate> where;
  if (match.where_clause) where = fold_constant_predicate(executor, match.where_clause->predicate);
  const auto position_of = [&](const std::string& name) -> std::size_t {
    for (std::size_t i = 0; i <= k; ++i) {
      if (positions[i].node->variable == name) return i;
    }
    return k + 1;
  };
  if (where) {
    std::vector<const Predicate*> parts;
    split_and_parts(*where, parts);
    for (const Predicate* part : parts) {
      const std::optional<std::string> variable = part_variable(*part);
      const std::size_t at = variable ? position_of(*variable) : k + 1;
      if (at > k) return std::optional<RowSet>();  // folding changed the shape
      positions[at].tests.push_back(part);
    }
  }
  // A node without labels, property map or tests admits every peer.
  for (ChainPosition& position : positions) {
    const NodePattern& node = *position.node;
    position.any = !node.node_type && !node.alt_labels && node.extra_labels.empty() &&
                   !node.properties && position.tests.empty();
  }

  HopStop stop;
  const auto scope = arena_begin_read(executor.graph().backend);
  ChainMatches matches;
  matches.members.resize(k + 1);
  if (known_types) {
    TARNEL_TRY(auto found, chain_members(executor, positions, hops, stop));
    if (!found) return std::optional<RowSet>();
    matches = std::move(*found);
  }
  const std::vector<NodeBits>& members = matches.members;
  one_hop_matches = matches.one_hop_matches;

  ResultRow row;
  RowSet out;
  for (const ReturnItem& item : clause.return_clause.items) {
    const auto* call = item.expression.as<Expression::FunctionCall>();
    const Expression& argument = call->args.front();
    std::int64_t count = 0;
    if (!call->distinct) {
      count = static_cast<std::int64_t>(matches.one_hop_matches);
    } else if (const auto* v = argument.as<Expression::Variable>()) {
      count = static_cast<std::int64_t>(members[position_of(v->name)].count());
    } else {
      const std::string& variable = argument.as<Expression::PropertyAccess>()->variable;
      const std::vector<std::uint32_t> nodes = members[position_of(variable)].nodes();
      const std::optional<std::int64_t> values =
          distinct_values(executor, stop, nodes, variable, argument);
      if (auto message = stop.take()) return std::unexpected(EngineError::execution(*message));
      if (!values) return std::optional<RowSet>();
      count = *values;
    }
    std::string column = item.alias ? *item.alias : expression_column_name(item.expression);
    bindings_insert_value(row.projected, column, Value::int64(count));
    out.columns.push_back(std::move(column));
  }
  out.rows.push_back(std::move(row));
  return std::optional(std::move(out));
}

// The MATCH, its WHERE and the RETURN on the general path, as the pipeline runs them.
RowSetResult general_answer(CypherExecutor& executor,
                            const Clause::FusedMatchReturnAggregate& clause) {
  MatchClause match = clause.match_clause;
  std::optional<Predicate> where;
  if (match.where_clause) {
    where = fold_constant_predicate(executor, match.where_clause->predicate);
    match.where_clause.reset();
  }
  std::string label = clause_plan_label(Clause(Clause::Match{match}));
  if (where) label = fmt::format("{} + Where (fused)", label);
  TARNEL_TRY(RowSet rows, run_match(executor, match, RowSet{}, where ? &*where : nullptr));
  if (auto error = budget_check_rows(*executor.work_budget, 0, rows.rows.size(), label)) {
    return std::unexpected(EngineError::execution(std::move(*error)));
  }
  return execute_projection(executor, clause.return_clause, std::move(rows),
                            std::span<const std::string>());
}

}  // namespace

std::optional<RowSetResult> run_fused_distinct_counts(
    CypherExecutor& executor, const Clause::FusedMatchReturnAggregate& clause) {
  const MatchClause& match = clause.match_clause;
  const Predicate* where = match.where_clause ? &match.where_clause->predicate : nullptr;
  if (!clause.distinct_count || !distinct_counts_fit(match, where, clause.return_clause)) {
    return std::nullopt;
  }
  // Under a budget the general MATCH fails once its matches pass it, counting them before any
  // WHERE. One hop without a WHERE has that count here, every match of it a kept pair; else a
  // bound on it within the budget keeps the general path from failing.
  const std::optional<std::uint64_t>& max = executor.work_budget->max_work_units;
  const bool counted = match.patterns.front().elements.size() == 3 && where == nullptr;
  bool fits = !max;
  if (max && !counted) {
    const std::uint64_t cap = *max == UINT64_MAX ? *max : *max + 1;
    const std::vector<PatternElement>& elements = match.patterns.front().elements;
    std::vector<ChainHop> hops;
    for (std::size_t h = 1; h < elements.size(); h += 2)
      hops.push_back(chain_hop(*elements[h].edge()));
    const std::optional<std::uint64_t> walks =
        pattern_walks(executor, *elements.front().node(), hops, cap);
    fits = walks && *walks <= *max;
  }
  if (fits || counted) {
    std::uint64_t matches = 0;
    auto fused = fused_answer(executor, clause, matches);
    if (!fused) return RowSetResult(std::unexpected(std::move(fused).error()));
    if (*fused && (fits || matches <= *max)) return RowSetResult(std::move(**fused));
  }
  return general_answer(executor, clause);
}

}  // namespace tarnel::engine::cypher
