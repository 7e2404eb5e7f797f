/*
 * Shrinks one vector of rows in passes: index probes first, then at most one fast path, then the
 * evaluator on whatever is left of the condition. Probes are collected from the condition before
 * folding, while fast paths are looked for in the folded copy. The row-at-a-time entry point
 * repeats the same collection and recognition, but only to refuse conditions that need those batch
 * passes. The lenient filter uses neither and goes straight to the evaluator.
 */
#include "engine/graph/cypher/exec/where/where_clause.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/base/stack_growth.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/input_error.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/where/where_fast_paths.h"
#include "engine/graph/cypher/exec/where/where_vector_score.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

// `v.p` against one literal (an equality) or a list of literals (an IN).
struct IndexProbe {
  std::string variable;
  std::string property;
  std::vector<Value> values;
};

// Two lists, so that equalities are applied before memberships whatever their order in the
// condition.
struct Probes {
  std::vector<IndexProbe> equalities;
  std::vector<IndexProbe> memberships;
};

// Null when the expression is not a literal node. The pointer borrows from the expression, so
// callers copy the value they keep.
const Value* literal_value(const Expression& e) {
  const auto* literal = e.as<Expression::Literal>();
  return literal != nullptr ? &literal->value : nullptr;
}

// Takes either operand order: for `5 = v.p` the first attempt fails and the sides are swapped.
// Both pointers are reassigned together, so `v.a = w.b`, which has no literal, yields no probe.
void collect_equality(const Predicate::Comparison& c, Probes& probes) {
  if (c.op != ComparisonOp::Equals) return;
  const auto* access = c.left.as<Expression::PropertyAccess>();
  const Value* value = literal_value(c.right);
  if (access == nullptr || value == nullptr) {
    access = c.right.as<Expression::PropertyAccess>();
    value = literal_value(c.left);
  }
  if (access == nullptr || value == nullptr) return;
  probes.equalities.push_back({access->variable, access->property, {*value}});
}

void collect_in(const Predicate::In& in, Probes& probes) {
  const auto* access = in.expr.as<Expression::PropertyAccess>();
  if (access == nullptr) return;
  std::vector<Value> values;
  for (const Expression& item : in.list) {
    const Value* value = literal_value(item);
    // One item that is not a literal voids the whole probe: for `v.p IN [1, w.q]`, probing for 1
    // alone would drop rows that match through `w.q`.
    if (value == nullptr) return;
    values.push_back(*value);
  }
  probes.memberships.push_back({access->variable, access->property, std::move(values)});
}

// The probes of the top-level AND chain, left side first.
void collect_probes(const Predicate& p, Probes& probes) {
  // Descends through AND alone, because a probe may drop rows only when its term must hold; under
  // OR or NOT a row can fail the term and still satisfy the condition. `v.a = 1 AND (v.b = 2 OR
  // v.c = 3)` gives one probe, on `a`.
  maybe_grow([&] {
    if (const auto* a = p.as<Predicate::And>()) {
      collect_probes(*a->left, probes);
      collect_probes(*a->right, probes);
    } else if (const auto* c = p.as<Predicate::Comparison>()) {
      collect_equality(*c, probes);
    } else if (const auto* in = p.as<Predicate::In>()) {
      collect_in(*in, probes);
    } else if (const auto* set = p.as<Predicate::InLiteralSet>()) {
      if (const auto* access = set->expr.as<Expression::PropertyAccess>()) {
        probes.memberships.push_back({access->variable, access->property, set->values.values});
      }
    }
  });
}

// Narrows `rows` by one probe; does nothing when no row binds the variable as a node or when
// the index does not answer every value.
void apply_probe(const DirGraph& graph, const IndexProbe& probe, std::vector<ResultRow>& rows) {
  std::optional<InternedKey> type;
  for (const ResultRow& row : rows) {
    if (const std::uint32_t* node = row.node_binding(probe.variable)) {
      type = backend_node_type(graph.backend, *node);
      break;
    }
  }
  if (!type) return;
  const auto type_name = graph.interner.resolve(*type);
  if (!type_name) return;
  std::unordered_set<std::uint32_t> matching;
  for (const Value& value : probe.values) {
    auto nodes = index_lookup_for_predicate(graph, *type_name, probe.property, value);
    // Gives up before any row is touched: if the index answered 1 but not 2 for `IN [1, 2]`,
    // erasing by the partial set would lose nodes that hold 2.
    if (!nodes) return;
    matching.insert(nodes->begin(), nodes->end());
  }
  std::erase_if(rows, [&](const ResultRow& row) {
    const std::uint32_t* node = row.node_binding(probe.variable);
    if (node == nullptr) return true;
    const std::optional<InternedKey> node_type = backend_node_type(graph.backend, *node);
    if (!node_type || *node_type != *type) return false;
    return !matching.contains(*node);
  });
}

void narrow_through_indexes(const DirGraph& graph, const Predicate& predicate,
                            std::vector<ResultRow>& rows) {
  Probes probes;
  collect_probes(predicate, probes);
  // Each probe sees the rows the previous one left and takes its node type from the first of those
  // that binds its variable, so the type can differ from probe to probe.
  for (const IndexProbe& probe : probes.equalities) apply_probe(graph, probe, rows);
  for (const IndexProbe& probe : probes.memberships) apply_probe(graph, probe, rows);
}

}  // namespace

Result<RowSet, EngineError> execute_where(const CypherExecutor& executor,
                                          const Predicate& predicate, RowSet batch) {
  std::vector<ResultRow>& rows = batch.rows;
  narrow_through_indexes(executor.graph(), predicate, rows);
  const Predicate folded = fold_constant_predicate(executor, predicate);
  const Predicate* remaining = &folded;
  const std::optional<SpatialFastPath> spatial = recognise_spatial_fast_path(folded);
  // Declared outside the branch because `remaining` may point into its residual, which the loop
  // further down still reads.
  std::optional<VectorScoreFastPath> fast_path;
  if (spatial) {
    TARNEL_TRY_VOID(apply_spatial_fast_path(executor, *spatial, rows));
    remaining = spatial->residual ? &*spatial->residual : nullptr;
  } else if ((fast_path = recognise_vector_score_fast_path(folded))) {
    TARNEL_TRY_VOID(apply_vector_score_fast_path(executor, *fast_path, rows));
    remaining = fast_path->residual ? &*fast_path->residual : nullptr;
  }
  if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
    return std::unexpected(EngineError::execution(std::move(*stop)));
  }
  if (remaining == nullptr) return batch;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TARNEL_TRY(const TriBool holds, evaluate_predicate(executor, *remaining, rows[i]));
    if (holds != TriBool::True) continue;
    // Compacts in place: `kept` never exceeds `i`, so the target slot belongs to a row already
    // judged, and the guard avoids moving a row onto itself. For True, False, True the third row
    // moves to slot 1 and two rows remain.
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  return batch;
}

std::optional<Predicate> row_by_row_condition(const CypherExecutor& executor,
                                              const Predicate& predicate) {
  Probes probes;
  collect_probes(predicate, probes);
  // Any probe refuses the condition, whether or not an index could answer it, since the indexes
  // are not consulted here.
  if (!probes.equalities.empty() || !probes.memberships.empty()) return std::nullopt;
  Predicate folded = fold_constant_predicate(executor, predicate);
  if (recognise_spatial_fast_path(folded) || recognise_vector_score_fast_path(folded)) {
    return std::nullopt;
  }
  return folded;
}

Status<EngineError> retain_rows_matching(const CypherExecutor& executor,
                                         std::vector<ResultRow>& rows, const Predicate& predicate) {
  std::optional<EngineError> input_error;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto holds = evaluate_predicate(executor, predicate, rows[i]);
    if (!holds) {
      // Later input errors are ignored once one is held, and the pass goes on.
      if (!input_error && is_input_error(holds.error())) input_error = std::move(holds.error());
      continue;
    }
    if (*holds != TriBool::True) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  // Done before the error is returned, so that even on failure the caller's vector holds just the
  // kept rows and none that were moved from.
  rows.resize(kept);
  if (input_error) return std::unexpected(std::move(*input_error));
  return {};
}

}  // namespace tarnel::engine::cypher
