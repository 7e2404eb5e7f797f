/*
 * Answers a shortest-path assignment by searching between the start and end nodes that each
 * incoming row allows. The pattern is first reduced to the facts the searches need; then the
 * candidates of both ends are gathered for all rows and their pairs counted against the work
 * budget, and only after that does searching begin. A search yields node paths, which are expanded
 * into paths of actual edges, each becoming one output row. Gathered candidates and incoming rows
 * are held by pointer throughout, so both must stay in place until the last pair is done.
 */
#include "engine/graph/cypher/exec/match/shortest_path_match.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/index_predicates.h"
#include "engine/graph/cypher/exec/match/match_row_bindings.h"
#include "engine/graph/cypher/exec/match/row_conditions.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/work_budget.h"

namespace tarnel::engine::cypher {
namespace {

constexpr char kOperation[] = "shortestPath";
using Nodes = std::vector<std::uint32_t>;

// What the searches read from the assignment's pattern.
struct ShortestPathShape {
  // Both ends point into the clause's own pattern, so the shape must not outlive the clause.
  const NodePattern* start = nullptr;
  const NodePattern* end = nullptr;
  // The same types are held twice: by name for the searches and as keys for testing single edges
  // in `type_allowed`. None means that every type qualifies.
  std::optional<std::vector<std::string>> connection_types;
  std::optional<engine::ConnectionTypeKeys> type_keys;
  PatternDirection direction = PatternDirection::Both;
  // Set when the length range starts at 0, as in `*0..3`; only then does a node pair with itself.
  bool zero_length = false;
};

Result<ShortestPathShape, EngineError> shape_of(const MatchClause& clause,
                                                const PathAssignment& assignment) {
  // The index is checked here, and `execute_shortest_path_match` relies on that when it indexes
  // the patterns itself.
  if (assignment.pattern_index >= clause.patterns.size()) {
    return std::unexpected(EngineError::execution("Invalid pattern index for shortestPath"));
  }
  const std::vector<PatternElement>& elements = clause.patterns[assignment.pattern_index].elements;
  // The shortest usable chain is node, edge, node.
  if (elements.size() < 3) {
    return std::unexpected(
        EngineError::execution("shortestPath requires a pattern like (a)-[:REL*..N]->(b)"));
  }
  ShortestPathShape shape;
  shape.start = elements.front().node();
  if (shape.start == nullptr) {
    return std::unexpected(EngineError::execution("shortestPath pattern must start with a node"));
  }
  shape.end = elements.back().node();
  if (shape.end == nullptr) {
    return std::unexpected(EngineError::execution("shortestPath pattern must end with a node"));
  }
  // Types, direction and the zero-length rule are taken from the first edge of the chain.
  const auto first_edge = std::ranges::find_if(
      elements, [](const PatternElement& element) { return element.edge() != nullptr; });
  if (first_edge != elements.end()) {
    const EdgePattern& edge = *first_edge->edge();
    // A list of types takes precedence over the single type, which is wrapped as a list of one so
    // that later code handles one form.
    if (edge.connection_types) {
      shape.connection_types = edge.connection_types;
    } else if (edge.connection_type) {
      shape.connection_types = std::vector<std::string>{*edge.connection_type};
    }
    shape.direction = edge.direction;
    shape.zero_length = edge.var_length && edge.var_length->first == 0;
  }
  shape.type_keys = connection_type_keys(shape.connection_types);
  return shape;
}

// Whether the pattern's candidates can depend on the row beyond its own variable's binding.
bool reads_row_variables(const NodePattern& pattern) {
  // Chooses between one shared scan and a scan for each row in `EndCandidates`. The kinds named
  // are the ones `bind_pattern_conditions` rewrites.
  if (!pattern.properties) return false;
  return std::ranges::any_of(*pattern.properties, [](const auto& entry) {
    return std::holds_alternative<PropertyCondition::EqualsVar>(entry.second.kind) ||
           std::holds_alternative<PropertyCondition::EqualsNodeProp>(entry.second.kind);
  });
}

// The candidates of one end pattern for each row. A pattern whose candidates the row cannot
// change is scanned once for every row that leaves its variable unbound.
class EndCandidates {
 public:
  // The executor and the pattern are kept by reference and must outlive this object, as it must
  // outlive the lists it hands out.
  EndCandidates(const CypherExecutor& executor, const NodePattern& pattern)
      : executor_(executor), pattern_(pattern), per_row_(reads_row_variables(pattern)) {}

  // `row` supplies the values of conditions such as {name: t} or {name: x.name}; none when the
  // clause opens the query part.
  Result<const Nodes*, EngineError> for_row(const Bindings<std::uint32_t>& bound,
                                            const ResultRow* row) {
    const bool row_bound =
        pattern_.variable && bindings_get_node(bound, *pattern_.variable) != nullptr;
    // Neither the variable nor a condition depends on the row, so 1,000 such rows cost one scan
    // and receive the same pointer. A failed scan leaves `shared_` empty.
    if (!row_bound && !per_row_) {
      if (!shared_) {
        TARNEL_TRY(Nodes nodes, scan(executor_scan_context(executor_), pattern_));
        shared_ = std::make_unique<const Nodes>(std::move(nodes));
      }
      return shared_.get();
    }
    ScanContext context = executor_scan_context(executor_);
    // The scan is given all of the row's node bindings, from which it can find the node this
    // pattern's variable is bound to.
    context.bound.assign(bound.begin(), bound.end());
    if (!per_row_) {
      TARNEL_TRY(Nodes nodes, scan(context, pattern_));
      return &owned_.emplace_back(std::move(nodes));
    }
    // Without a row, the conditions are bound against an empty one, so those that read a variable
    // find no value and match no node.
    const ResultRow empty;
    // Binding works on a list of elements, so the single node is wrapped in one. The bound copy
    // only has to last for the scan, whose result is plain node indices.
    TARNEL_TRY(const std::vector<PatternElement> bound_pattern,
               bind_pattern_conditions({PatternElement(pattern_)}, executor_.graph(),
                                       row != nullptr ? *row : empty));
    TARNEL_TRY(Nodes nodes, scan(context, *bound_pattern.front().node()));
    return &owned_.emplace_back(std::move(nodes));
  }

 private:
  static Result<Nodes, EngineError> scan(const ScanContext& context, const NodePattern& pattern) {
    auto nodes = scan_index_predicates(context, pattern);
    if (!nodes) return std::unexpected(EngineError::execution(std::move(nodes).error()));
    return std::move(*nodes);
  }

  const CypherExecutor& executor_;
  const NodePattern& pattern_;
  bool per_row_;
  std::unique_ptr<const Nodes> shared_;
  // Callers keep pointers to these lists while later rows add more. Appending to a deque leaves
  // existing elements where they are; a growing vector would move them.
  std::deque<Nodes> owned_;  // stable addresses
};

// The node bindings a row offers the end patterns: its own, then nodes it holds as projected
// values or through bound relationships, then the clause's anchors.
Bindings<std::uint32_t> bound_nodes(const MatchClause& clause, const Pattern& pattern,
                                    const ResultRow& row) {
  Bindings<std::uint32_t> nodes =
      promote_row_nodes_for_pattern(pattern.elements, row).value_or(row.node_bindings);
  // Anchors are merged after promotion, so the merge works on the nodes the row already supplies;
  // when it returns none, those stand unchanged.
  if (auto anchored = merge_node_anchors(clause.node_anchors, nodes)) nodes = std::move(*anchored);
  return nodes;
}

// All three pointers are borrowed, the row from the incoming set and the lists from the two
// `EndCandidates`.
struct RowPairs {
  const ResultRow* row = nullptr;  // none: the clause opens the query part
  const Nodes* starts = nullptr;
  const Nodes* ends = nullptr;
};

// The node paths of one pair, in the order the search gives them.
Result<std::vector<NodePath>, EngineError> search_pair(const DirGraph& graph,
                                                       const ShortestPathShape& shape,
                                                       const PathAssignment& assignment,
                                                       std::uint32_t start, std::uint32_t end,
                                                       const CallDeadline& deadline) {
  // An incoming pattern is searched from its end to its start along outgoing edges, and the result
  // is turned round afterwards. For start 1 and end 5 the search runs from 5 to 1, finds 5, 3, 1
  // and returns 1, 3, 5.
  const bool incoming = shape.direction == PatternDirection::Incoming;
  const std::uint32_t from = incoming ? end : start;
  const std::uint32_t to = incoming ? start : end;
  std::vector<NodePath> paths;
  if (assignment.all_shortest) {
    paths =
        shape.direction == PatternDirection::Both
            ? graph_all_shortest_paths(graph, from, to, shape.connection_types, deadline, false)
            : graph_all_shortest_paths_snapshot(graph, from, to, shape.connection_types, deadline);
  } else {
    ShortestPathOptions options;
    options.connection_types = shape.connection_types;
    options.deadline = deadline;
    // Outgoing covers incoming patterns too, because `from` and `to` were exchanged above.
    options.direction =
        shape.direction == PatternDirection::Both ? PathDirection::Both : PathDirection::Outgoing;
    TARNEL_TRY(std::optional<Nodes> nodes, find_shortest_path(graph, from, to, options));
    if (nodes) {
      // A path has one hop fewer than nodes, so three nodes make 2 hops. The subtraction relies on
      // a found path holding at least one node.
      const std::uint64_t hops = nodes->size() - 1;
      paths.push_back(NodePath{std::move(*nodes), hops});
    }
  }
  if (incoming) {
    // Later steps expect the path to begin at the pattern's start node, because `hop_steps` walks
    // each hop from there in the pattern's own direction.
    for (NodePath& path : paths) std::ranges::reverse(path.nodes);
  }
  return paths;
}

bool type_allowed(const ShortestPathShape& shape, std::uint64_t type) {
  // No keys means the pattern names no type, so every edge qualifies.
  if (!shape.type_keys) return true;
  return std::ranges::any_of(*shape.type_keys,
                             [type](InternedKey key) { return key.value() == type; });
}

// The steps from `from` to `to`: each qualifying edge once, walking `from`'s edges in the
// directions the pattern allows.
std::vector<PathStep> hop_steps(const GraphBackend& backend, const ShortestPathShape& shape,
                                std::uint32_t from, std::uint32_t to) {
  std::vector<Direction> walks;
  // An undirected pattern gets both walks, outgoing first, which also fixes the order of the steps
  // found.
  if (shape.direction != PatternDirection::Incoming) walks.push_back(Direction::Outgoing);
  if (shape.direction != PatternDirection::Outgoing) walks.push_back(Direction::Incoming);
  std::vector<PathStep> steps;
  for (const Direction walk : walks) {
    NodeEdgeCursor cursor = backend_node_edges(backend, from, walk);
    while (const auto step = cursor.next()) {
      const EdgeStep& edge = step->edge;
      // The far end of an edge is its target when walked outward and its source when walked
      // inward.
      const std::uint32_t peer = walk == Direction::Outgoing ? edge.target : edge.source;
      if (peer != to || !type_allowed(shape, edge.connection_type)) continue;
      // The test is on the edge's index: an edge met in both walks is kept once, while two
      // parallel edges remain two separate steps.
      const bool counted = std::ranges::any_of(
          steps, [&](const PathStep& known) { return known.edge == edge.edge; });
      if (!counted) steps.push_back(PathStep{edge.connection_type, to, edge.edge});
    }
  }
  return steps;
}

// Up to `cap` edge paths along the node path: every combination of its hops' steps, earlier
// partial paths and earlier steps first, never reusing an edge.
std::vector<std::vector<PathStep>> edge_paths(const GraphBackend& backend,
                                              const ShortestPathShape& shape, const Nodes& nodes,
                                              std::uint64_t cap) {
  // The list starts with one empty path, since with no path at all there would be nothing to
  // extend. With 2 edges on the first hop and 3 on the second, it grows from 1 to 2 to 6 paths.
  std::vector<std::vector<PathStep>> partial(1);
  for (std::size_t hop = 0; hop + 1 < nodes.size(); ++hop) {
    const std::vector<PathStep> steps = hop_steps(backend, shape, nodes[hop], nodes[hop + 1]);
    std::vector<std::vector<PathStep>> longer;
    for (const std::vector<PathStep>& path : partial) {
      for (const PathStep& step : steps) {
        // The cap holds at every hop, not just the last, so parallel edges cannot multiply the
        // partial paths beyond it. This break leaves only the loop over steps; the one below ends
        // the loop over paths.
        if (longer.size() >= cap) break;
        const bool reused = std::ranges::any_of(
            path, [&](const PathStep& taken) { return taken.edge == step.edge; });
        if (reused) continue;
        std::vector<PathStep>& extended = longer.emplace_back(path);
        extended.push_back(step);
      }
      if (longer.size() >= cap) break;
    }
    partial = std::move(longer);
    // A hop without a usable edge leaves nothing to extend, and the whole node path then yields no
    // edge path.
    if (partial.empty()) break;
  }
  return partial;
}

}  // namespace

Result<std::optional<std::vector<std::uint32_t>>, EngineError> find_shortest_path(
    const DirGraph& graph, std::uint32_t start, std::uint32_t end,
    const ShortestPathOptions& options) {
  const std::optional<engine::ConnectionTypeKeys> keys =
      connection_type_keys(options.connection_types);
  std::optional<NodeTypeNameFilter> filter;
  // An absent list leaves the filter unset, whereas an empty list still creates a filter, one that
  // holds no names.
  if (options.node_types) filter.emplace(options.node_types->begin(), options.node_types->end());
  // The search receives a pointer to the local `keys`, null when no types were given.
  return bidirectional_shortest_path(graph, start, end, keys ? &*keys : nullptr, std::move(filter),
                                     options.direction, options.deadline);
}

Result<std::uint64_t, std::string> shortest_path_pair_count(
    std::span<const std::pair<std::uint64_t, std::uint64_t>> per_row) {
  std::uint64_t total = 0;
  for (const auto& [starts, ends] : per_row) {
    std::uint64_t pairs = 0;
    // Each row contributes starts times ends: rows of (3, 4) and (2, 5) give 12 + 10 = 22. An
    // overflow is reported as an error, because a wrapped total could look small enough to pass
    // the budget check.
    if (__builtin_mul_overflow(starts, ends, &pairs) ||
        __builtin_add_overflow(total, pairs, &total)) {
      return std::unexpected(
          fmt::format("Query row count overflow while executing {}", kOperation));
    }
  }
  return total;
}

ResultRow build_shortest_path_row(const ResultRow* row, const NodePattern& start_pattern,
                                  const NodePattern& end_pattern, std::uint32_t start,
                                  std::uint32_t end, const std::string& variable,
                                  std::uint64_t hops, std::vector<PathStep> steps) {
  // The incoming row is cloned, not moved, because the same row serves every pair and path that it
  // produces.
  ResultRow out = row != nullptr ? clone_binding_row(*row) : ResultRow{};
  if (start_pattern.variable)
    bindings_insert_node(out.node_bindings, *start_pattern.variable, start);
  if (end_pattern.variable) bindings_insert_node(out.node_bindings, *end_pattern.variable, end);
  // A step names only the node it reaches, so the start node is stored beside the steps; without
  // it a zero-hop path would hold no node at all.
  bindings_insert_path(out.path_bindings, variable, PathBinding{std::move(steps), hops, start});
  return out;
}

Result<RowSet, EngineError> execute_shortest_path_match(CypherExecutor& executor,
                                                        const MatchClause& clause,
                                                        const PathAssignment& assignment,
                                                        RowSet incoming) {
  TARNEL_TRY(const ShortestPathShape shape, shape_of(clause, assignment));
  const Pattern& pattern = clause.patterns[assignment.pattern_index];
  const DirGraph& graph = executor.graph();

  // Every row's pairs are known, and counted against the budget, before the first search.
  EndCandidates start_candidates(executor, *shape.start);
  EndCandidates end_candidates(executor, *shape.end);
  std::vector<RowPairs> rows;
  const ResultRow empty;
  // Resolves both ends against the same set of bindings and records the resulting lists; no search
  // happens yet.
  const auto add_row = [&](const ResultRow* row) -> Status<EngineError> {
    const Bindings<std::uint32_t> bound = bound_nodes(clause, pattern, row ? *row : empty);
    TARNEL_TRY(const Nodes* starts, start_candidates.for_row(bound, row));
    TARNEL_TRY(const Nodes* ends, end_candidates.for_row(bound, row));
    rows.push_back(RowPairs{row, starts, ends});
    return {};
  };
  // With no incoming rows the clause runs once without a row, and its output rows are then built
  // from an empty one.
  if (incoming.rows.empty()) {
    TARNEL_TRY_VOID(add_row(nullptr));
  } else {
    rows.reserve(incoming.rows.size());
    for (std::uint64_t i = 0; i < incoming.rows.size(); ++i) {
      if (auto stop = check_deadline_or_cancel(executor, i)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
      // The address of the row is kept, so the incoming rows must not be moved or resized before
      // the search loop ends.
      TARNEL_TRY_VOID(add_row(&incoming.rows[i]));
    }
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;
  sizes.reserve(rows.size());
  // Pairs whose two ends are the same node are counted as well, although they are never searched.
  for (const RowPairs& row : rows) sizes.emplace_back(row.starts->size(), row.ends->size());
  auto pair_count = shortest_path_pair_count(sizes);
  if (!pair_count) return std::unexpected(EngineError::execution(std::move(pair_count).error()));
  if (auto over = budget_check_rows(*executor.work_budget, 0, *pair_count, kOperation)) {
    return std::unexpected(EngineError::execution(std::move(*over)));
  }

  const CallDeadline deadline{executor.deadline, executor.cancel};
  // A single shortest path keeps one row per pair even when parallel edges would offer several.
  const std::uint64_t cap = assignment.all_shortest ? kMaxShortestPaths : 1;
  RowSet out;
  // Only the columns are moved out; the rows stay behind because `rows` still points to them.
  out.columns = std::move(incoming.columns);
  std::uint64_t pair_index = 0;
  for (const RowPairs& row : rows) {
    for (const std::uint32_t start : *row.starts) {
      for (const std::uint32_t end : *row.ends) {
        // The index runs on across rows instead of restarting, so the stop test sees one
        // continuous count of pairs.
        if (auto stop = check_deadline_or_cancel(executor, pair_index++)) {
          return std::unexpected(EngineError::execution(std::move(*stop)));
        }
        // Equal ends are settled without a search: one row with no steps and 0 hops if the pattern
        // permits zero length, otherwise no row.
        if (start == end) {
          if (shape.zero_length) {
            out.rows.push_back(build_shortest_path_row(row.row, *shape.start, *shape.end, start,
                                                       end, assignment.variable, 0, {}));
          }
          continue;
        }
        TARNEL_TRY(const std::vector<NodePath> paths,
                   search_pair(graph, shape, assignment, start, end, deadline));
        // A search that ran out of time reports no path; counting on would answer a partial
        // result as if it were whole.
        if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
          return std::unexpected(EngineError::execution(std::move(*stop)));
        }
        std::set<Nodes> handled;
        std::uint64_t emitted = 0;
        for (const NodePath& path : paths) {
          if (emitted >= cap) break;
          // A node sequence reported twice would be expanded into the same edge paths again, so
          // only its first occurrence is used.
          if (!handled.insert(path.nodes).second) continue;
          // The check at the top of the loop keeps `emitted` below `cap`, so the unsigned
          // difference cannot wrap. With a cap of 1 and three parallel edges, exactly one row is
          // emitted.
          for (std::vector<PathStep>& steps :
               edge_paths(graph.backend, shape, path.nodes, cap - emitted)) {
            out.rows.push_back(build_shortest_path_row(row.row, *shape.start, *shape.end, start,
                                                       end, assignment.variable, path.hops,
                                                       std::move(steps)));
            ++emitted;
          }
        }
      }
    }
  }
  return out;
}

}  // namespace tarnel::engine::cypher
