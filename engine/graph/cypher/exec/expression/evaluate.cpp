/*
 * Turns one expression tree and one row into a value. Each level of the tree enters through
 * evaluate_expression, which sees to stack room and then lets evaluate_expression_here choose a
 * handler by the node's kind; the handlers come back through evaluate_expression for their
 * operands. List forms, predicates, property reads, scalar functions and COUNT subqueries are
 * passed on to their own evaluators. Node values go through the executor's cache, so repeated
 * reads of a node share one property map. eval_return_items runs a whole projection this way and
 * touches the row last.
 */
#include "engine/graph/cypher/exec/expression/evaluate.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/base/overloaded.h"
#include "engine/base/stack_growth.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/expression/evaluate_lists.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/expression/negation.h"
#include "engine/graph/cypher/exec/expression/property_access.h"
#include "engine/graph/cypher/exec/expression/row_scope.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/cypher/values/filter_equality.h"
#include "engine/graph/cypher/values/list_footprint.h"
#include "engine/graph/cypher/values/ternary_equality.h"
#include "engine/graph/cypher/values/value_coercions.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/values/element_values.h"

namespace tarnel::engine::cypher {
namespace {

EvalResult node_variable(const CypherExecutor& ex, std::uint32_t node) {
  TARNEL_TRY(std::optional<NodeValue> value, node_value_of_index(ex, node));
  if (value) return Value::node(std::move(*value));
  // The row still binds an index that no longer resolves, so the result is a node that carries its
  // id and nothing else. It is not Null, and an IS NULL test on the variable therefore gives
  // false.
  NodeValue removed;
  removed.id = node;
  return Value::node(std::move(removed));
}

EvalResult edge_variable(const DirGraph& graph, const EdgeBinding& edge) {
  TARNEL_TRY(std::optional<RelValue> value, build_rel_value(edge.edge, graph));
  if (value) return Value::relationship(std::move(*value));
  // As with a removed node, the value stays a relationship. Its id and both end points come from
  // the binding, which holds them independently of the graph; type and properties keep their
  // defaults.
  RelValue removed;
  removed.id = edge.edge;
  removed.start_id = edge.from;
  removed.end_id = edge.to;
  return Value::relationship(std::move(removed));
}

EvalResult path_variable(const CypherExecutor& ex, const PathBinding& path) {
  const DirGraph& graph = executor_graph(ex);
  PathValue value;
  // A path of n steps has n + 1 nodes, because the start is held apart from the steps: 2 steps
  // reserve 3 nodes and 2 relationships.
  value.nodes.reserve(path.steps.size() + 1);
  value.rels.reserve(path.steps.size());
  TARNEL_TRY(std::optional<NodeValue> start, node_value_of_index(ex, path.start));
  if (start) value.nodes.push_back(std::move(*start));
  for (const PathStep& step : path.steps) {
    TARNEL_TRY(std::optional<NodeValue> node, node_value_of_index(ex, step.node));
    if (node) value.nodes.push_back(std::move(*node));
    TARNEL_TRY(std::optional<RelValue> rel, build_rel_value(step.edge, graph));
    if (rel) value.rels.push_back(std::move(*rel));
  }
  return Value::path(std::move(value));
}

// Projected values first, then node, edge and path bindings; Null when unbound.
EvalResult variable(const CypherExecutor& ex, const std::string& name, const ResultRow& row) {
  // A projected value hides a binding of the same name, even when the projected value is Null,
  // since the test is on the pointer and not on the value. projected_node keeps the same order,
  // and the two must change together.
  if (const Value* value = row.projected_value(name)) return *value;
  const DirGraph& graph = executor_graph(ex);
  if (const std::uint32_t* node = row.node_binding(name)) return node_variable(ex, *node);
  if (const EdgeBinding* edge = row_edge(row, name)) return edge_variable(graph, *edge);
  if (const PathBinding* path = row_path(row, name)) return path_variable(ex, *path);
  return Value::null();
}

EvalResult parameter(const CypherExecutor& ex, const std::string& name) {
  if (const Value* value = executor_param(ex, name)) return *value;
  // A parameter that was not supplied is an error, unlike an unbound variable, which reads as
  // Null. A parameter supplied as Null has an entry and is returned as Null.
  return std::unexpected(EngineError::execution(fmt::format("Missing parameter: ${}", name)));
}

EvalResult negate(const CypherExecutor& ex, const Expression& operand, const ResultRow& row) {
  TARNEL_TRY(const Value value, evaluate_expression(ex, operand, row));
  auto negated = value_negate(value);
  // The operator helpers report failure as plain text; wrapping it here turns it into the
  // execution error the rest of the evaluator passes along. evaluate_binary_operator does the
  // same.
  if (!negated) return std::unexpected(EngineError::execution(std::move(negated).error()));
  return std::move(*negated);
}

EvalResult function_call(const CypherExecutor& ex, const Expression& call,
                         const Expression::FunctionCall& f, const ResultRow& row) {
  // An aggregate already computed for this row is read back under its column text; a row without
  // projected values has none to read, so the walk over the call's arguments is skipped.
  if (!row.projected.empty() && expression_contains_aggregate(call)) {
    // The lookup key is the column name derived from the whole call, so it must match the name
    // under which the aggregate was projected. When no such column exists, the call goes on to the
    // scalar functions below.
    if (const Value* value = row.projected_value(expression_column_name(call))) return *value;
  }
  return call_scalar_function(ex, f.name, f.args, row);
}

EvalResult list_literal(const CypherExecutor& ex, const Expression::ListLiteral& list,
                        const ResultRow& row) {
  std::vector<Value> items;
  items.reserve(list.items.size());
  std::uint64_t values = 0;
  for (const Expression& item : list.items) {
    TARNEL_TRY(Value value, evaluate_expression(ex, item, row));
    // The running total is tested after each item, before that item is stored. A literal that
    // grows too large is refused at the item that passes the limit, and the items after it are not
    // evaluated.
    values += list_item_footprint(value);
    if (auto refused = list_footprint_refusal("List literal", values)) {
      return std::unexpected(EngineError::execution(std::move(*refused)));
    }
    items.push_back(std::move(value));
  }
  return Value::list(std::move(items));
}

// The map of `entries`, refused when what it would expand to passes the collection limit.
EvalResult built_map(std::string_view what, std::vector<PropEntry> entries) {
  // The footprint is taken from the finished map rather than from the entries, so it measures what
  // prop_map_from_pairs made of them. Map literals and map projections both end here and differ
  // only in the name given in the refusal.
  Value map = Value::map(prop_map_from_pairs(std::move(entries)));
  if (auto refused = list_footprint_refusal(what, list_item_footprint(map))) {
    return std::unexpected(EngineError::execution(std::move(*refused)));
  }
  return map;
}

EvalResult map_literal(const CypherExecutor& ex, const Expression::MapLiteral& map,
                       const ResultRow& row) {
  std::vector<PropEntry> entries;
  entries.reserve(map.entries.size());
  for (const auto& [key, expression] : map.entries) {
    TARNEL_TRY(Value value, evaluate_expression(ex, expression, row));
    entries.push_back(PropEntry{key, std::move(value)});
  }
  return built_map("Map literal", std::move(entries));
}

// The simple form's match: Null never matches; two lists or two maps must be equal in three
// values; anything else by the filter equality.
bool case_values_match(const Value& operand, const Value& candidate) {
  // A Null operand matches no WHEN at all, not even WHEN null, so such a CASE ends in its ELSE or
  // in Null.
  if (operand.is_null() || candidate.is_null()) return false;
  const bool containers = operand.kind() == candidate.kind() &&
                          (operand.kind() == ValueKind::List || operand.kind() == ValueKind::Map);
  // Unknown does not count as a match, only True does. A list compared with a map or with a scalar
  // is not caught by this branch and goes to the filter equality.
  if (containers) return values_equal_ternary(operand, candidate) == TriBool::True;
  return filter_values_equal(operand, candidate);
}

EvalResult case_expression(const CypherExecutor& ex, const Expression::Case& c,
                           const ResultRow& row) {
  if (c.operand) {
    // The operand is evaluated once, while candidates are evaluated one by one until a match. With
    // CASE 2 WHEN 1 THEN a WHEN 2 THEN b WHEN 3 THEN c, the candidate 3 and the results a and c
    // are never evaluated, so errors in them do not surface.
    TARNEL_TRY(const Value operand, evaluate_expression(ex, **c.operand, row));
    for (const CaseWhen& when : c.when_clauses) {
      const Expression* condition = when.condition.expression();
      // A clause holds either an expression or a predicate. The form with an operand uses
      // expressions and the form without one uses predicates; a clause of the other kind is passed
      // over.
      if (condition == nullptr) continue;
      TARNEL_TRY(const Value candidate, evaluate_expression(ex, *condition, row));
      if (case_values_match(operand, candidate)) return evaluate_expression(ex, when.result, row);
    }
  } else {
    for (const CaseWhen& when : c.when_clauses) {
      const Predicate* condition = when.condition.predicate();
      if (condition == nullptr) continue;
      TARNEL_TRY(const TriBool holds, evaluate_predicate(ex, *condition, row));
      // False and Unknown both move on to the next clause, so a condition that compares with Null
      // does not select its result.
      if (holds == TriBool::True) return evaluate_expression(ex, when.result, row);
    }
  }
  if (c.else_expr) return evaluate_expression(ex, **c.else_expr, row);
  return Value::null();
}

// The node a map projection's variable names: its node binding, or the node its projected value
// holds (a node renamed or passed on through WITH, or taken from a list); null for anything else.
// Read in the order `variable` reads a name: a projected value first.
std::optional<std::uint32_t> projected_node(const ResultRow& row, std::string_view name) {
  if (const Value* value = row.projected_value(name)) {
    if (value->kind() == ValueKind::Node) return value->as_node().id;
    if (value->kind() == ValueKind::NodeRef) return value->as_node_ref();
    // A projected value that is not a node ends the search. Falling through to the node binding
    // would let the projection read a different thing than the plain variable of that name.
    return std::nullopt;
  }
  if (const std::uint32_t* node = row.node_binding(name)) return *node;
  return std::nullopt;
}

EvalResult map_projection(const CypherExecutor& ex, const Expression::MapProjection& projection,
                          const ResultRow& row) {
  const std::optional<std::uint32_t> node = projected_node(row, projection.variable);
  if (!node) return Value::null();
  const DirGraph& graph = executor_graph(ex);
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, *node);
  // Unlike node_variable, which gives a node with just its id, a projection of a removed node is
  // Null as a whole. Alias items are not evaluated in that case either.
  if (!view) return Value::null();
  std::vector<PropEntry> entries;
  for (const MapProjectionItem& item : projection.items) {
    // Entries are gathered in the order the items are written, and all of them go to built_map
    // together. A key can occur twice, for instance when a property is named next to the
    // all-properties item; prop_map_from_pairs settles which entry stays.
    if (const auto* p = std::get_if<MapProjectionItem::Property>(&item.kind)) {
      TARNEL_TRY(Value value, node_property_value(*view, p->name, graph));
      entries.push_back(PropEntry{p->name, std::move(value)});
    } else if (std::holds_alternative<MapProjectionItem::AllProperties>(item.kind)) {
      TARNEL_TRY(const NodeValue all, build_node_value(*node, *view, graph));
      for (const PropEntry& entry : all.properties.entries()) entries.push_back(entry);
    } else {
      const auto& alias = std::get<MapProjectionItem::Alias>(item.kind);
      TARNEL_TRY(Value value, evaluate_expression(ex, alias.expr, row));
      entries.push_back(PropEntry{alias.key, std::move(value)});
    }
  }
  return built_map("Map projection", std::move(entries));
}

EvalResult predicate_value(const CypherExecutor& ex, const Predicate& predicate,
                           const ResultRow& row) {
  TARNEL_TRY(const TriBool t, evaluate_predicate(ex, predicate, row));
  // Unknown has to become Null here: turning it into false would make IS NULL on a comparison with
  // a missing value give the wrong answer.
  if (t == TriBool::Unknown) return Value::null();
  return Value::boolean(t == TriBool::True);
}

}  // namespace

Result<std::optional<NodeValue>, EngineError> node_value_of_index(const CypherExecutor& ex,
                                                                  std::uint32_t node) {
  // The executor is const, but the cache is reached through a pointer and can be filled from here.
  // Nothing is stored for an index that does not resolve, so such an index is looked up again at
  // each call.
  NodeValueCache& cache = *ex.node_values;
  if (std::optional<NodeValue> cached = cache.find(node)) return cached;
  const DirGraph& graph = executor_graph(ex);
  const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
  if (!view) return std::optional<NodeValue>();
  TARNEL_TRY(NodeValue value, build_node_value(node, *view, graph));
  // The value handed back is the one insert returns, not the one just built, because that is the
  // value whose property map the run shares.
  return std::optional<NodeValue>(cache.insert(std::move(value)));
}

EvalResult evaluate_binary_operator(const CypherExecutor& ex, const Expression& left,
                                    const Expression& right, const ResultRow& row,
                                    BinaryOperator op) {
  TARNEL_TRY(const Value l, evaluate_expression(ex, left, row));
  // Both sides are evaluated even when the left is Null; what Null does to the result is left to
  // apply_binary_operator. An error on the right is thus reported for a Null left side too.
  TARNEL_TRY(const Value r, evaluate_expression(ex, right, row));
  auto result = apply_binary_operator(op, l, r);
  if (!result) return std::unexpected(EngineError::execution(std::move(result).error()));
  return std::move(*result);
}

namespace {

EvalResult evaluate_expression_here(const CypherExecutor& ex, const Expression& expression,
                                    const ResultRow& row) {
  using E = Expression;
  using Op = BinaryOperator;
  // One lambda per alternative of the expression's kind, with no catch-all, so a kind added to the
  // variant does not compile until it is handled here. Lambdas that build a Value or an error
  // directly name EvalResult as their return type, because std::visit needs the same type from all
  // of them.
  return std::visit(
      Overloaded{
          [&](const E::PropertyAccess& e) {
            return evaluate_property_access(ex, e.variable, e.property, row);
          },
          [&](const E::Variable& e) { return variable(ex, e.name, row); },
          [&](const E::Literal& e) -> EvalResult { return e.value; },
          [&](const E::FunctionCall& e) { return function_call(ex, expression, e, row); },
          [&](const E::Add& e) {
            return evaluate_binary_operator(ex, *e.left, *e.right, row, Op::Add);
          },
          [&](const E::Subtract& e) {
            return evaluate_binary_operator(ex, *e.left, *e.right, row, Op::Subtract);
          },
          [&](const E::Multiply& e) {
            return evaluate_binary_operator(ex, *e.left, *e.right, row, Op::Multiply);
          },
          [&](const E::Divide& e) {
            return evaluate_binary_operator(ex, *e.left, *e.right, row, Op::Divide);
          },
          [&](const E::Modulo& e) {
            return evaluate_binary_operator(ex, *e.left, *e.right, row, Op::Modulo);
          },
          [&](const E::Concat& e) {
            return evaluate_binary_operator(ex, *e.left, *e.right, row, Op::Concat);
          },
          [&](const E::Negate& e) { return negate(ex, *e.operand, row); },
          [&](const E::Star&) -> EvalResult { return Value::int64(1); },
          [&](const E::ListLiteral& e) { return list_literal(ex, e, row); },
          [&](const E::Case& e) { return case_expression(ex, e, row); },
          [&](const E::Parameter& e) { return parameter(ex, e.name); },
          [&](const E::ListComprehension& e) { return evaluate_list_comprehension(ex, e, row); },
          [&](const E::IndexAccess& e) { return evaluate_index_access(ex, e, row); },
          [&](const E::ListSlice& e) { return evaluate_list_slice(ex, e, row); },
          [&](const E::MapProjection& e) { return map_projection(ex, e, row); },
          [&](const E::IsNull& e) -> EvalResult {
            TARNEL_TRY(const Value v, evaluate_expression(ex, *e.operand, row));
            return Value::boolean(v.is_null());
          },
          [&](const E::IsNotNull& e) -> EvalResult {
            TARNEL_TRY(const Value v, evaluate_expression(ex, *e.operand, row));
            return Value::boolean(!v.is_null());
          },
          [&](const E::MapLiteral& e) { return map_literal(ex, e, row); },
          [&](const E::QuantifiedList& e) { return evaluate_quantified_list(ex, e, row); },
          [&](const E::Reduce& e) { return evaluate_reduce(ex, e, row); },
          [&](const E::PredicateExpr& e) { return predicate_value(ex, *e.predicate, row); },
          [&](const E::ExprPropertyAccess& e) -> EvalResult {
            TARNEL_TRY(const Value base, evaluate_expression(ex, *e.expr, row));
            return computed_value_property(ex, base, e.property);
          },
          [&](const E::WindowFunction&) -> EvalResult {
            return std::unexpected(
                EngineError::execution("Window function must appear in RETURN/WITH clause"));
          },
          [&](const E::CountSubquery& e) { return evaluate_count_subquery(ex, e, row); },
      },
      expression.kind);
}

}  // namespace

// The tree is as deep as the parser's nesting limit allows, and a frame of the evaluator is large
// (larger still under the sanitizers): deep levels continue on a fresh stack segment, so a query
// at the limit runs on a worker thread's small stack as well.
EvalResult evaluate_expression(const CypherExecutor& ex, const Expression& expression,
                               const ResultRow& row) {
  // Handlers must recurse through this function and not through evaluate_expression_here, or the
  // levels they add would escape the stack check.
  return maybe_grow([&] { return evaluate_expression_here(ex, expression, row); });
}

Status<EngineError> eval_return_items(std::span<const std::pair<std::string, Expression>> items,
                                      const CypherExecutor& ex, ResultRow& row) {
  // Items are collected apart from the row, so each one sees the projected values from before the
  // call. With a = 1 in the row, the items (a, a + 1) and (b, a) give a = 2 and b = 1, not b = 2.
  std::vector<std::pair<std::string, Value>> projected;
  projected.reserve(items.size());
  for (const auto& [column, expression] : items) {
    TARNEL_TRY(Value value, evaluate_expression(ex, expression, row));
    auto same = std::find_if(projected.begin(), projected.end(),
                             [&](const auto& entry) { return entry.first == column; });
    if (same != projected.end()) {
      // The items (x, 1), (y, 2), (x, 3) leave x = 3 in first place and y = 2 in second.
      same->second = std::move(value);
    } else {
      projected.emplace_back(column, std::move(value));
    }
  }
  // The old projected values are replaced as a whole: a name that is not among the items is gone
  // from them afterwards. This is the one write to the row, and it comes after the last point that
  // can fail.
  row.projected = std::move(projected);
  return {};
}

}  // namespace tarnel::engine::cypher
