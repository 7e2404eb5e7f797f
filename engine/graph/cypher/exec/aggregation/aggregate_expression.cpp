/*
 * Evaluates one expression for a group of rows. Aggregate calls go over the whole group, while a
 * part without an aggregate takes its value from the group's first row. Arithmetic, indexing and
 * slicing recurse into their operands and combine the results. Where an aggregate sits inside
 * another construct, its value is computed first and bound to a hidden variable in a temporary
 * row, and the ordinary evaluator then runs on the construct with that variable in its place. The
 * paths call each other, so aggregates may be nested at different depths.
 */
#include "engine/graph/cypher/exec/aggregation/aggregate_expression.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/operators.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {

namespace {

using E = Expression;
using P = Predicate;

// One shared row with a static lifetime, so that evaluation_row can return a reference for an
// empty group too.
const ResultRow& empty_row() {
  static const ResultRow kEmpty;
  return kEmpty;
}

// The row for parts that hold no aggregate: the first of the group stands for all of them.
const ResultRow& evaluation_row(RowGroup group) {
  return group.empty() ? empty_row() : *group.front();
}

// The state of one nested rewrite: the row the rewritten construct is evaluated against and the
// number of the next hidden variable.
struct Rewrite {
  const CypherExecutor& executor;
  RowGroup group;
  // The temporary row: a copy of the group's first row, or an empty row, to which the hidden
  // variables are added.
  ResultRow base;
  std::uint64_t counter = 0;
};

// An operand without an aggregate is returned unchanged and is evaluated later against the base
// row. In [count(n), n.name] only the first item is replaced, by __nested_agg_0, whose value is
// put in the base row. An operand that itself needs a rewrite gets its own Rewrite with its own
// row and counter, so equal hidden names at two depths do not meet.
Result<Expression, EngineError> replace_nested_aggregate(Rewrite& rw, const Expression& s) {
  if (!expression_contains_aggregate(s)) return s;
  TARNEL_TRY(Value v, evaluate_aggregate_expression(rw.executor, s, rw.group));
  std::string name = fmt::format("__nested_agg_{}", rw.counter++);
  bindings_insert_value(rw.base.projected, name, std::move(v));
  return Expression(E::Variable{std::move(name)});
}

Status<EngineError> rewrite_in_place(Rewrite& rw, Expression& s) {
  TARNEL_TRY(Expression replaced, replace_nested_aggregate(rw, s));
  s = std::move(replaced);
  return {};
}

Status<EngineError> rewrite_box(Rewrite& rw, Box<Expression>& s) {
  return rewrite_in_place(rw, *s);
}

Status<EngineError> rewrite_expression_list(Rewrite& rw, std::vector<Expression>& list) {
  for (Expression& e : list) TARNEL_TRY_VOID(rewrite_in_place(rw, e));
  return {};
}

Status<EngineError> rewrite_case_branch(Rewrite& rw, CaseWhen& branch) {
  return rewrite_in_place(rw, branch.result);
}

// Only an alias item carries an expression of its own to rewrite; other items are read from the
// base row as they stand.
Status<EngineError> rewrite_map_projection_item(Rewrite& rw, MapProjectionItem& item) {
  if (auto* alias = std::get_if<MapProjectionItem::Alias>(&item.kind)) {
    return rewrite_in_place(rw, alias->expr);
  }
  return {};
}

// Rewrites the aggregating operands of a predicate used as a value; other predicates stay whole.
Status<EngineError> rewrite_predicate(Rewrite& rw, Predicate& p) {
  // A comparison such as count(n) > 3 becomes __nested_agg_0 > 3, which the ordinary evaluator can
  // decide from the base row.
  if (auto* c = p.as<P::Comparison>()) {
    TARNEL_TRY_VOID(rewrite_in_place(rw, c->left));
    return rewrite_in_place(rw, c->right);
  }
  if (auto* in = p.as<P::In>()) {
    TARNEL_TRY_VOID(rewrite_in_place(rw, in->expr));
    return rewrite_expression_list(rw, in->list);
  }
  if (auto* in = p.as<P::InExpression>()) {
    TARNEL_TRY_VOID(rewrite_in_place(rw, in->expr));
    return rewrite_in_place(rw, in->list_expr);
  }
  if (auto* s = p.as<P::StartsWith>()) {
    TARNEL_TRY_VOID(rewrite_in_place(rw, s->expr));
    return rewrite_in_place(rw, s->pattern);
  }
  if (auto* s = p.as<P::EndsWith>()) {
    TARNEL_TRY_VOID(rewrite_in_place(rw, s->expr));
    return rewrite_in_place(rw, s->pattern);
  }
  if (auto* s = p.as<P::Contains>()) {
    TARNEL_TRY_VOID(rewrite_in_place(rw, s->expr));
    return rewrite_in_place(rw, s->pattern);
  }
  return {};
}

// Rewrites `e` in place; false when its kind is not rewritten.
Result<bool, EngineError> rewrite_kind(Rewrite& rw, Expression& e) {
  if (auto* x = e.as<E::Negate>()) {
    TARNEL_TRY_VOID(rewrite_box(rw, x->operand));
  } else if (auto* x = e.as<E::ListLiteral>()) {
    TARNEL_TRY_VOID(rewrite_expression_list(rw, x->items));
  } else if (auto* x = e.as<E::Case>()) {
    for (CaseWhen& branch : x->when_clauses) TARNEL_TRY_VOID(rewrite_case_branch(rw, branch));
    if (x->else_expr) TARNEL_TRY_VOID(rewrite_box(rw, *x->else_expr));
  } else if (auto* x = e.as<E::ListComprehension>()) {
    // Only the source list is computed ahead. The other parts depend on the element and have no
    // single value for the group.
    TARNEL_TRY_VOID(rewrite_box(rw, x->list_expr));
  } else if (auto* x = e.as<E::MapProjection>()) {
    for (MapProjectionItem& item : x->items) TARNEL_TRY_VOID(rewrite_map_projection_item(rw, item));
  } else if (auto* x = e.as<E::MapLiteral>()) {
    for (auto& entry : x->entries) TARNEL_TRY_VOID(rewrite_in_place(rw, entry.second));
  } else if (auto* x = e.as<E::PredicateExpr>()) {
    TARNEL_TRY_VOID(rewrite_predicate(rw, *x->predicate));
  } else if (auto* x = e.as<E::ExprPropertyAccess>()) {
    TARNEL_TRY_VOID(rewrite_box(rw, x->expr));
  } else {
    return false;
  }
  return true;
}

// Computes every argument first, then calls the function on hidden variables. For round(avg(n.x),
// 2) the row holds the average as __agg_arg_0 and 2 as __agg_arg_1, and the call becomes
// round(__agg_arg_0, __agg_arg_1). The fresh row holds nothing else, so arguments without an
// aggregate must be bound as well.
Result<Value, EngineError> scalar_call_over_aggregates(const CypherExecutor& executor,
                                                       const E::FunctionCall& call,
                                                       RowGroup group) {
  ResultRow fresh;
  E::FunctionCall hidden{call.name, {}, call.distinct};
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    const Expression& arg = call.args[i];
    Value value;
    if (expression_contains_aggregate(arg)) {
      TARNEL_TRY(value, evaluate_aggregate_expression(executor, arg, group));
    } else {
      TARNEL_TRY(value, evaluate_expression(executor, arg, evaluation_row(group)));
    }
    std::string name = fmt::format("__agg_arg_{}", i);
    bindings_insert_value(fresh.projected, name, std::move(value));
    hidden.args.push_back(E::Variable{std::move(name)});
  }
  return evaluate_expression(executor, Expression(std::move(hidden)), fresh);
}

// Both operands are evaluated before the operator is applied, so an error in either one ends the
// evaluation. Operands recurse through the aggregate path, which lets sum(n.x) / count(n)
// aggregate each side separately. The operator reports failure as plain text, wrapped here as an
// execution error.
Result<Value, EngineError> binary(const CypherExecutor& executor, const Expression& left,
                                  const Expression& right, RowGroup group, BinaryOperator op) {
  TARNEL_TRY(Value l, evaluate_aggregate_expression(executor, left, group));
  TARNEL_TRY(Value r, evaluate_aggregate_expression(executor, right, group));
  auto result = apply_binary_operator(op, l, r);
  if (!result) return std::unexpected(EngineError::execution(std::move(result).error()));
  return std::move(*result);
}

// Only the base may aggregate; the index is read from the first row. A string index looks up a
// property, and an index of any other kind than integer gives null.
Result<Value, EngineError> index_access(const CypherExecutor& executor, const E::IndexAccess& x,
                                        RowGroup group) {
  TARNEL_TRY(Value base, evaluate_aggregate_expression(executor, *x.expr, group));
  TARNEL_TRY(Value index, evaluate_expression(executor, *x.index, evaluation_row(group)));
  if (index.kind() == ValueKind::String) return value_property_get(base, index.as_string());
  if (index.kind() != ValueKind::Int64) return Value::null();
  std::vector<Value> list = value_to_list(base);
  std::int64_t i = index.as_int64();
  auto n = static_cast<std::int64_t>(list.size());
  // Negative indexes count from the end. In a list of three, -1 becomes 2, while -4 becomes -1 and
  // gives null, as does 3.
  if (i < 0) i += n;
  if (i < 0 || i >= n) return Value::null();
  return std::move(list[static_cast<std::size_t>(i)]);
}

// A slice bound as an integer: Int64 unchanged, Float64 truncated (saturating, NaN 0).
Result<std::int64_t, EngineError> slice_bound(const CypherExecutor& executor,
                                              const Expression& bound, RowGroup group,
                                              const char* which) {
  TARNEL_TRY(Value v, evaluate_expression(executor, bound, evaluation_row(group)));
  if (v.kind() == ValueKind::Int64) return v.as_int64();
  if (v.kind() == ValueKind::Float64) {
    double x = v.as_float64();
    if (std::isnan(x)) return 0;
    // The limits are tested before the cast because converting a double outside the integer range
    // is undefined. The upper test includes equality, since the largest Int64 has no exact double
    // and 2^63 is already one too large.
    if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
  }
  // Null also ends up here, so a bound that is present but null is an error, unlike a bound left
  // out.
  return std::unexpected(EngineError::execution(
      fmt::format("Slice {} must be integer, got {}", which, debug_string(v))));
}

Result<Value, EngineError> list_slice(const CypherExecutor& executor, const E::ListSlice& x,
                                      RowGroup group) {
  TARNEL_TRY(Value base, evaluate_aggregate_expression(executor, *x.expr, group));
  std::vector<Value> list = value_to_list(base);
  auto n = static_cast<std::int64_t>(list.size());
  // An omitted bound keeps its default, the start or the end of the list.
  std::int64_t start = 0, end = n;
  if (x.start) {
    TARNEL_TRY(start, slice_bound(executor, **x.start, group, "start"));
  }
  if (x.end) {
    TARNEL_TRY(end, slice_bound(executor, **x.end, group, "end"));
  }
  // Brings a bound into 0..n, counting negative ones from the end. With five elements, [-2..10]
  // becomes 3..5 and [-9..2] becomes 0..2.
  auto clamp = [n](std::int64_t b) {
    if (b < 0) b = b < -n ? 0 : b + n;
    return b > n ? n : b;
  };
  start = clamp(start);
  end = clamp(end);
  // Crossed or equal bounds give an empty list. The copy below needs start before end, as a
  // reversed iterator range is invalid.
  if (start >= end) return Value::list({});
  std::vector<Value> out(std::make_move_iterator(list.begin() + start),
                         std::make_move_iterator(list.begin() + end));
  return Value::list(std::move(out));
}

}  // namespace

// Works on copies of the expression and of the first row, so neither the query tree nor the
// group's rows see the hidden variables.
Result<Value, EngineError> evaluate_with_nested_aggregates(const CypherExecutor& executor,
                                                           const Expression& expression,
                                                           RowGroup group) {
  Rewrite rw{executor, group, group.empty() ? ResultRow{} : *group.front(), 0};
  Expression rewritten = expression;
  TARNEL_TRY(bool rewrote, rewrite_kind(rw, rewritten));
  // A kind with no rewrite is evaluated as written on the first row, or is null when there is
  // none.
  if (!rewrote) {
    if (group.empty()) return Value::null();
    return evaluate_expression(executor, expression, *group.front());
  }
  return evaluate_expression(executor, rewritten, rw.base);
}

// The entry point, also used for each operand on the way down. The tests go from specific to
// general: aggregate calls, other calls, operators with their own handling, then anything else
// that contains an aggregate. What remains has no aggregate in it.
Result<Value, EngineError> evaluate_aggregate_expression(const CypherExecutor& executor,
                                                         const Expression& expression,
                                                         RowGroup group) {
  if (const auto* call = expression.as<E::FunctionCall>()) {
    if (is_aggregate_function_name(call->name)) {
      if (call->args.empty()) {
        return std::unexpected(
            EngineError::execution(fmt::format("{}() requires an argument", call->name)));
      }
      return evaluate_aggregate_call(executor, *call, group);
    }
    // Every other function call takes this way, with or without an aggregate among its arguments.
    return scalar_call_over_aggregates(executor, *call, group);
  }
  if (const auto* x = expression.as<E::Add>()) {
    return binary(executor, *x->left, *x->right, group, BinaryOperator::Add);
  }
  if (const auto* x = expression.as<E::Subtract>()) {
    return binary(executor, *x->left, *x->right, group, BinaryOperator::Subtract);
  }
  if (const auto* x = expression.as<E::Multiply>()) {
    return binary(executor, *x->left, *x->right, group, BinaryOperator::Multiply);
  }
  if (const auto* x = expression.as<E::Divide>()) {
    return binary(executor, *x->left, *x->right, group, BinaryOperator::Divide);
  }
  if (const auto* x = expression.as<E::Modulo>()) {
    return binary(executor, *x->left, *x->right, group, BinaryOperator::Modulo);
  }
  if (const auto* x = expression.as<E::Concat>()) {
    return binary(executor, *x->left, *x->right, group, BinaryOperator::Concat);
  }
  if (const auto* x = expression.as<E::IndexAccess>()) return index_access(executor, *x, group);
  if (const auto* x = expression.as<E::ListSlice>()) return list_slice(executor, *x, group);
  if (expression_contains_aggregate(expression)) {
    return evaluate_with_nested_aggregates(executor, expression, group);
  }
  if (!group.empty()) return evaluate_expression(executor, expression, *group.front());
  // A constant needs no row, so the 1 in count(n) + 1 is still 1 for an empty group, whereas
  // n.name has no row to be read from and gives null.
  if (expr_is_constant(expression)) return evaluate_expression(executor, expression, empty_row());
  return Value::null();
}

}  // namespace tarnel::engine::cypher
