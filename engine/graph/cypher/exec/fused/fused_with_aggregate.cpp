/*
 * Answers a one-hop MATCH/WITH count per group node by one of two paths. The entry point checks
 * the work estimate, then turns the clause into a plan that says which pattern end is the group
 * and which items are keys or aggregates; both paths read that plan. A plain edge shape tries to
 * take its counts from storage, and when storage cannot give them, control falls through to
 * counting each candidate's neighbours. Both paths end in a helper that turns node and count pairs
 * into rows, so they differ in how counts are found and where the WITH's WHERE is applied. The
 * plan points into the clause, which must outlive it.
 */
#include "engine/graph/cypher/exec/fused/fused_with_aggregate.h"

#include <fmt/format.h>

#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/fused_count_emit.h"
#include "engine/graph/cypher/exec/fused/fused_match_groups.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/cypher/exec/match/hop_counts.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/exec/par_map_rows.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/disk_graph.h"

namespace tarnel::engine::cypher {
namespace {

constexpr char kFusedWithAggregateClauseName[] = "FusedMatchWithAggregate";
// The bound is inclusive: 4,096 candidates are counted through par_map_rows, 4,095 in a plain loop
// on the calling thread.
constexpr std::size_t kParallelCandidates = 4'096;

EngineError shape_failure(std::string_view what) {
  return EngineError::execution(fmt::format("{}: {}", kFusedWithAggregateClauseName, what));
}

struct WithPlan {
  // Borrowed from the clause's first pattern. plan_of sets it and checks that elements 0 and 2 are
  // nodes, which group_node and peer_node rely on when they dereference without a test.
  const std::vector<PatternElement>* elements = nullptr;
  std::string group_variable;
  bool group_first = true;
  // Key and aggregate items are kept as positions in the WITH's item list, so the emitters can
  // evaluate each kind separately while the columns keep the order of the items.
  std::vector<std::size_t> key_items;
  std::vector<std::size_t> aggregate_items;
  std::vector<std::string> columns;

  [[nodiscard]] const NodePattern& group_node() const {
    return *(*elements)[group_first ? 0 : 2].node();
  }
  [[nodiscard]] const NodePattern& peer_node() const {
    return *(*elements)[group_first ? 2 : 0].node();
  }
};

// Gives the variable an item could group by: a itself for a, and a for a.name. An aggregate is
// refused first, and any other expression, such as a.x + 1, names no variable; plan_of still files
// such an item as a key.
std::optional<std::string> with_group_item_variable(const Expression& expression) {
  if (expression_contains_aggregate(expression)) return std::nullopt;
  if (const auto* v = expression.as<Expression::Variable>()) return v->name;
  if (const auto* p = expression.as<Expression::PropertyAccess>()) return p->variable;
  return std::nullopt;
}

Result<WithPlan, EngineError> plan_of(const Clause::FusedMatchWithAggregate& clause) {
  WithPlan plan;
  const auto& patterns = clause.match_clause.patterns;
  if (!patterns.empty()) plan.elements = &patterns.front().elements;
  // The size is tested before elements 0 and 2 are read. Longer patterns pass here, because a
  // clause with a secondary match may use them; fast_path_type asks for exactly three elements.
  if (plan.elements == nullptr || plan.elements->size() < 3 ||
      (*plan.elements)[0].node() == nullptr || (*plan.elements)[2].node() == nullptr) {
    return std::unexpected(shape_failure("expected node pattern"));
  }
  const auto& items = clause.with_clause.items;
  std::optional<std::string> group;
  // The first item that names a variable decides the group. For WITH count(b) AS n, a the first
  // item is an aggregate and is passed over, so the group is a.
  for (const ReturnItem& item : items) {
    if ((group = with_group_item_variable(item.expression))) break;
  }
  if (!group) return std::unexpected(shape_failure("no group-by variable found"));
  // The group must be one of the first two nodes of the pattern. If both carry the same variable,
  // the first one is taken.
  if ((*plan.elements)[0].node()->variable == group) {
    plan.group_first = true;
  } else if ((*plan.elements)[2].node()->variable == group) {
    plan.group_first = false;
  } else {
    return std::unexpected(shape_failure("group variable not in pattern"));
  }
  plan.group_variable = std::move(*group);
  // For WITH count(b) AS n, a this puts 0 in aggregate_items and 1 in key_items.
  for (std::size_t i = 0; i < items.size(); ++i) {
    (expression_contains_aggregate(items[i].expression) ? plan.aggregate_items : plan.key_items)
        .push_back(i);
  }
  plan.columns = projection_column_names(items);
  return plan;
}

bool has_conditions(const NodePattern& node) {
  return node.properties && !node.properties->empty();
}

// Labels beyond one plain type: left to the general path, which tests them all.
bool has_further_labels(const NodePattern& node) {
  return !node.extra_labels.empty() || node.alt_labels || !node.label_params.empty() ||
         (node.node_type && node.node_type->starts_with("$"));
}

// The connection type of a fast-path shape, else none.
const std::string* fast_path_type(const Clause::FusedMatchWithAggregate& clause,
                                  const WithPlan& plan) {
  // Each test here rules out something that a bare per-node edge count cannot express: a second
  // pattern, distinct far nodes, edge filters, several types, paths of variable length or
  // conditions on either end. The returned pointer refers into the clause.
  if (clause.secondary_match || clause.distinct_count || plan.elements->size() != 3) return nullptr;
  const EdgePattern* edge = (*plan.elements)[1].edge();
  if (edge == nullptr || edge->edge_filter || edge->connection_types || !edge->connection_type) {
    return nullptr;
  }
  if ((edge->properties && !edge->properties->empty()) || edge->var_length ||
      !edge->type_params.empty()) {
    return nullptr;
  }
  // The storage counts are per target node, so the edge has to point into the group: incoming when
  // the group is written first, as in (a)<-[:R]-(b), outgoing when it is written last, as in
  // (b)-[:R]->(a).
  const PatternDirection into_group =
      plan.group_first ? PatternDirection::Incoming : PatternDirection::Outgoing;
  if (edge->direction != into_group) return nullptr;
  const NodePattern& group = plan.group_node();
  const NodePattern& peer = plan.peer_node();
  if (has_conditions(group) || has_conditions(peer)) return nullptr;
  if (has_further_labels(group) || has_further_labels(peer)) return nullptr;
  return &*edge->connection_type;
}

// Edges of the type per target node; none when the fast path cannot count them.
Result<std::optional<FusedCountMap>, EngineError> fast_path_counts(const CypherExecutor& executor,
                                                                   const WithPlan& plan,
                                                                   const std::string& type_name) {
  const DirGraph& graph = executor.graph();
  const std::uint64_t type = InternedKey::of(type_name).value();
  const NodePattern& peer = plan.peer_node();
  // Two empty results must be kept apart from here on. An optional without a value sends the
  // caller to the general path, while a present but empty map is a finished answer with no rows.
  if (!peer.node_type) {
    auto counts = backend_peer_counts(graph.backend, type);
    if (!counts) return std::optional<FusedCountMap>();
    return std::optional<FusedCountMap>(std::move(*counts));
  }
  // This comes before the disk test, so a typed peer with an unknown connection type is answered
  // with no rows on every backend.
  if (!graph_lookup_type_key(graph, type_name))
    return std::optional<FusedCountMap>(FusedCountMap{});
  const DiskGraph* disk = backend_disk_graph(graph.backend);
  if (disk == nullptr) return std::optional<FusedCountMap>();
  std::uint64_t steps = 0;
  FusedPeerCountContext context;
  context.steps = &steps;
  context.executor = &executor;
  context.peer_type = InternedKey::of(*peer.node_type).value();
  fused_count_edges_by_peer(*disk, type, context);
  // The sweep reports its failure through the context, so the error has to be looked at before the
  // counts are moved out; otherwise a stopped sweep would pass for a complete one.
  if (context.error) return std::unexpected(EngineError::execution(std::move(*context.error)));
  return std::optional<FusedCountMap>(std::move(context.counts));
}

// The counts' nodes that the group node pattern's type admits.
void keep_group_type(const DirGraph& graph, const NodePattern& group, FusedCountMap& counts) {
  // The storage counts cover targets of whatever type, so a typed group needs this filter before
  // rows are made. Without a type on the group node every counted node stays.
  if (!group.node_type) return;
  const InternedKey type = InternedKey::of(*group.node_type);
  std::erase_if(counts,
                [&](const auto& entry) { return !node_has_type(graph, entry.first, type); });
}

// The distinct nodes the matches bind to the variable, first seen first.
Result<std::vector<std::uint32_t>, EngineError> secondary_candidates(
    const CypherExecutor& executor, const std::vector<PatternElement>& elements,
    const std::string& variable, std::vector<std::uint64_t>& multiplicities) {
  PatternExecutor matcher;
  matcher.graph = &executor.graph();
  matcher.params = &executor.params();
  matcher.deadline = executor.deadline;
  matcher.cancel = executor.cancel;
  matcher.node_refs_only = true;
  matcher.parallel = executor.parallel;
  auto matches = execute_pattern_with_fallback(matcher, elements);
  if (!matches) return std::unexpected(EngineError::execution(std::move(matches).error()));
  std::vector<std::uint32_t> nodes;
  std::unordered_map<std::uint32_t, std::size_t> position;
  // For matches that bind the variable to 7, 9, 7 the result is nodes 7, 9 with multiplicities 2,
  // 1. Both lists grow together, so an index means the same node in each; the caller passes
  // multiplicities in empty.
  for (const std::uint32_t node : fused_group_nodes_from_matches(*matches, variable)) {
    const auto [at, added] = position.emplace(node, nodes.size());
    if (added) {
      nodes.push_back(node);
      multiplicities.push_back(0);
    }
    ++multiplicities[at->second];
  }
  return nodes;
}

// The candidate's one-hop matches of the count pattern; 0 when the count form
// does not apply.
Result<std::uint64_t, std::string> count_one_hop_from_node(
    const CypherExecutor& executor, std::uint32_t node, const std::vector<PatternElement>& pattern,
    const std::string& variable, bool distinct) {
  Bindings<std::uint32_t> bindings;
  // Binding the group variable beforehand ties the expansion to this one node, so the count covers
  // its neighbours and not the whole pattern's matches.
  bindings_insert_node(bindings, variable, node);
  auto count = expand_one_hop_targets(executor, pattern, bindings, distinct);
  if (!count) return std::unexpected(std::move(count).error());
  return count->value_or(0);
}

RowSetResult general_path(CypherExecutor& executor, const Clause::FusedMatchWithAggregate& clause,
                          const WithPlan& plan) {
  std::vector<std::uint32_t> candidates;
  // How often the first MATCH binds each candidate: every such row joins all of the candidate's
  // second-hop matches, so a plain count is multiplied by it (distinct far nodes are not).
  std::vector<std::uint64_t> multiplicities;
  // Without a secondary match multiplicities stays empty, which later switches the multiplication
  // off.
  if (clause.secondary_match) {
    TARNEL_TRY(candidates,
               secondary_candidates(executor, *plan.elements, plan.group_variable, multiplicities));
  } else {
    TARNEL_TRY(candidates, fused_list_nodes(executor, plan.group_node(), plan.group_variable));
  }
  const std::vector<PatternElement>* counted = plan.elements;
  if (clause.secondary_match) {
    if (clause.secondary_match->patterns.empty()) {
      return std::unexpected(shape_failure("expected node pattern"));
    }
    counted = &clause.secondary_match->patterns.front().elements;
  }
  const auto count = [&](std::uint32_t& node) {
    return count_one_hop_from_node(executor, node, *counted, plan.group_variable,
                                   clause.distinct_count);
  };
  // Entry i of the list belongs to candidate i on both counting branches. The multiplication below
  // depends on that order.
  FusedCountList list;
  list.reserve(candidates.size());
  if (candidates.size() >= kParallelCandidates) {
    auto counts =
        par_map_rows(executor, std::span<std::uint32_t>(candidates), CheckRule::EveryItem, count);
    if (!counts) return std::unexpected(EngineError::execution(std::move(counts).error()));
    for (std::size_t i = 0; i < candidates.size(); ++i)
      list.emplace_back(candidates[i], (*counts)[i]);
  } else {
    for (std::uint32_t& node : candidates) {
      auto n = count(node);
      if (!n) return std::unexpected(EngineError::execution(std::move(n).error()));
      list.emplace_back(node, *n);
    }
  }
  // This must run before the top-k step, which ranks by the final counts and may reorder or
  // shorten the list. A node bound by 3 first-hop rows with 4 second-hop matches counts 12; with a
  // DISTINCT count it stays 4.
  if (!multiplicities.empty() && !clause.distinct_count) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::uint64_t& count = list[i].second;
      // On overflow the builtin leaves the wrapped product in count, so it is replaced by the
      // largest value and the group still ranks as a big one.
      if (__builtin_mul_overflow(count, multiplicities[i], &count)) {
        count = std::numeric_limits<std::uint64_t>::max();
      }
    }
  }
  list = fused_group_counts_top_k(std::move(list), clause.top_k);
  const auto& with = clause.with_clause;
  TARNEL_TRY(std::vector<ResultRow> rows,
             fused_emit_list_rows(executor, std::move(list), with.items, plan.group_variable,
                                  plan.key_items, plan.aggregate_items));
  if (with.where_clause) {
    // Constant parts of the predicate are folded once here, ahead of the test on each row.
    const Predicate folded = fold_constant_predicate(executor, with.where_clause->predicate);
    TARNEL_TRY_VOID(retain_rows_matching(executor, rows, folded));
  }
  return RowSet{std::move(rows), plan.columns, std::nullopt};
}

}  // namespace

RowSetResult run_fused_match_with_aggregate(CypherExecutor& executor,
                                            const Clause::FusedMatchWithAggregate& clause) {
  const DirGraph& graph = executor.graph();
  // Runs before planning, so a refused query does no graph work and reports the estimate's text
  // even if its shape is also unsupported.
  if (auto refused = check_work_estimate(executor, backend_node_count(graph.backend),
                                         "fused MATCH/WITH aggregate")) {
    return std::unexpected(EngineError::execution(std::move(*refused)));
  }
  TARNEL_TRY(const WithPlan plan, plan_of(clause));
  if (const std::string* type = fast_path_type(clause, plan)) {
    TARNEL_TRY(std::optional<FusedCountMap> counts, fast_path_counts(executor, plan, *type));
    if (counts) {
      keep_group_type(graph, plan.group_node(), *counts);
      const auto& with = clause.with_clause;
      // On this path the predicate goes to the emitter along with the counts, whereas general_path
      // filters the rows after they are made.
      const Predicate* where = with.where_clause ? &with.where_clause->predicate : nullptr;
      TARNEL_TRY(std::vector<ResultRow> rows,
                 fused_emit_group_rows(executor, *counts, with.items, plan.group_variable,
                                       plan.key_items, plan.aggregate_items, where));
      return RowSet{std::move(rows), plan.columns, std::nullopt};
    }
  }
  // Reached when the shape does not fit the fast path and also when it fits but storage gave no
  // counts. Nothing has been emitted by then, so the general path starts afresh.
  return general_path(executor, clause, plan);
}

}  // namespace tarnel::engine::cypher
