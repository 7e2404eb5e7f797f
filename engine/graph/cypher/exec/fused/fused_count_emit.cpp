/*
 * Counts the edges of a pattern per group node, then turns those counts into result rows. The
 * counting functions add to the map in a shared context and share one step counter, which decides
 * when the deadline and cancel flag are looked at; on a stop they leave a text in the context and
 * return early. The emitters send every entry through one row builder, which binds the group node,
 * evaluates the plain items and writes the count under each count item's name. For a count buried
 * in a larger expression, a separate tree walk swaps the call for a literal, so that the
 * expression can be evaluated like any other.
 */
#include "engine/graph/cypher/exec/fused/fused_count_emit.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <variant>

#include "engine/base/stack_growth.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/disk_graph.h"

namespace tarnel::engine::cypher {
namespace {

// Empty while the query may go on; otherwise the text that the counting loops move into
// `context.error`.
std::optional<std::string> stop_error(const CypherExecutor& executor) {
  return stop_condition_error(executor.deadline, executor.cancel);
}

std::string column_name(const ReturnItem& item) {
  return item.alias ? *item.alias : expression_column_name(item.expression);
}

// One row: the group binding, the plain items evaluated against it, the count items.
Result<ResultRow, EngineError> group_row(const CypherExecutor& executor,
                                         std::span<const ReturnItem> items,
                                         const std::string& group_variable,
                                         std::span<const std::size_t> plain_items,
                                         std::span<const std::size_t> count_items,
                                         std::uint32_t node, std::uint64_t count) {
  ResultRow row;
  // The binding has to be in the row before the loop below, because the plain items are evaluated
  // against this row.
  bindings_insert_node(row.node_bindings, group_variable, node);
  Bindings<Value> projected = projected_with_capacity(plain_items.size() + count_items.size());
  for (const std::size_t i : plain_items) {
    // WITH n passes the group's node on as its binding: the clauses after it read n through the
    // binding as they would read the projected node, without the node's whole value being built
    // for every group.
    const auto* variable = items[i].expression.as<Expression::Variable>();
    // Both tests are needed: `WITH n` is skipped here, while `WITH n AS m` has the column name m
    // and so is evaluated and projected like any other item.
    if (variable != nullptr && variable->name == group_variable &&
        column_name(items[i]) == group_variable) {
      continue;
    }
    TARNEL_TRY(Value value, evaluate_expression(executor, items[i].expression, row));
    bindings_insert_value(projected, column_name(items[i]), std::move(value));
  }
  // Every count item gets the same number; its argument is not looked at here. Count columns are
  // inserted after all plain ones, whatever their order in the clause.
  for (const std::size_t i : count_items) {
    bindings_insert_value(projected, column_name(items[i]), fused_count_value(count));
  }
  // Attached only now, so while the items are evaluated none of them sees a column that another
  // item of the same clause has just made.
  row.projected = std::move(projected);
  return row;
}

// The comparison is exact, so only a name spelled in lower case matches.
bool is_count_call(const Expression::FunctionCall& call) { return call.name == "count"; }

// Rewrites an expression tree in place. `expression` and `predicate` call each other through the
// `_here` methods, since expressions can hold predicates (CASE conditions, list filters) and
// predicates hold expressions. One object carries one pair of counts, so it serves one row.
class CountSubstitution {
 public:
  CountSubstitution(std::uint64_t star, std::uint64_t expression)
      : star_(star), expression_(expression) {}

  void expression(Expression& e) {
    // Each level of recursion passes through maybe_grow, here and in `predicate`, so that a deeply
    // nested expression does not run out of stack.
    maybe_grow([&] { expression_here(e); });
  }

 private:
  void boxed(const Box<Expression>& b) { expression(*b); }
  void predicate(Predicate& p) {
    maybe_grow([&] { predicate_here(p); });
  }

  void expression_here(Expression& e) {
    // The call is tested before its children are visited and is replaced whole, so nothing inside
    // its arguments is rewritten or evaluated later.
    if (auto* call = e.as<Expression::FunctionCall>(); call != nullptr && is_count_call(*call)) {
      const bool star = call->args.empty() || call->args.front().is<Expression::Star>();
      const std::uint64_t count = star ? star_ : expression_;
      // The assignment destroys the node that `call` points into. That is why `star` is worked out
      // first and the method returns straight after.
      e = Expression(Expression::Literal{fused_count_value(count)});
      return;
    }
    // A node kind without a branch below is left as it stands. A new kind that holds child
    // expressions needs its own branch, or count calls inside it stay unreplaced.
    std::visit(
        [&](auto& node) {
          using T = std::remove_cvref_t<decltype(node)>;
          if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
            for (Expression& a : node.args) expression(a);
          } else if constexpr (std::is_same_v<T, Expression::Add> ||
                               std::is_same_v<T, Expression::Subtract> ||
                               std::is_same_v<T, Expression::Multiply> ||
                               std::is_same_v<T, Expression::Divide> ||
                               std::is_same_v<T, Expression::Modulo> ||
                               std::is_same_v<T, Expression::Concat>) {
            boxed(node.left);
            boxed(node.right);
          } else if constexpr (std::is_same_v<T, Expression::Negate> ||
                               std::is_same_v<T, Expression::IsNull> ||
                               std::is_same_v<T, Expression::IsNotNull>) {
            boxed(node.operand);
          } else if constexpr (std::is_same_v<T, Expression::ListLiteral>) {
            for (Expression& item : node.items) expression(item);
          } else if constexpr (std::is_same_v<T, Expression::MapLiteral>) {
            for (auto& entry : node.entries) expression(entry.second);
          } else if constexpr (std::is_same_v<T, Expression::Case>) {
            if (node.operand) boxed(*node.operand);
            for (CaseWhen& when : node.when_clauses) {
              // A WHEN condition is held either as a predicate or as a plain expression, so both
              // alternatives are tried and the matching one is walked.
              if (auto* p = std::get_if<Predicate>(&when.condition.kind)) predicate(*p);
              if (auto* x = std::get_if<Expression>(&when.condition.kind)) expression(*x);
              expression(when.result);
            }
            if (node.else_expr) boxed(*node.else_expr);
          } else if constexpr (std::is_same_v<T, Expression::ListComprehension>) {
            boxed(node.list_expr);
            if (node.filter) predicate(**node.filter);
            if (node.map_expr) boxed(*node.map_expr);
          } else if constexpr (std::is_same_v<T, Expression::IndexAccess>) {
            boxed(node.expr);
            boxed(node.index);
          } else if constexpr (std::is_same_v<T, Expression::ListSlice>) {
            boxed(node.expr);
            if (node.start) boxed(*node.start);
            if (node.end) boxed(*node.end);
          } else if constexpr (std::is_same_v<T, Expression::PredicateExpr>) {
            predicate(*node.predicate);
          } else if constexpr (std::is_same_v<T, Expression::ExprPropertyAccess>) {
            boxed(node.expr);
          }
        },
        e.kind);
  }

  // The predicate half of the walk. It replaces nothing itself; it only leads to the operand
  // expressions, where `expression_here` finds the calls.
  void predicate_here(Predicate& p) {
    std::visit(
        [&](auto& node) {
          using T = std::remove_cvref_t<decltype(node)>;
          if constexpr (std::is_same_v<T, Predicate::Comparison>) {
            expression(node.left);
            expression(node.right);
          } else if constexpr (std::is_same_v<T, Predicate::And> ||
                               std::is_same_v<T, Predicate::Or> ||
                               std::is_same_v<T, Predicate::Xor>) {
            predicate(*node.left);
            predicate(*node.right);
          } else if constexpr (std::is_same_v<T, Predicate::Not>) {
            predicate(*node.operand);
          } else if constexpr (std::is_same_v<T, Predicate::IsNull> ||
                               std::is_same_v<T, Predicate::IsNotNull>) {
            expression(node.operand);
          } else if constexpr (std::is_same_v<T, Predicate::In>) {
            expression(node.expr);
            for (Expression& item : node.list) expression(item);
          } else if constexpr (std::is_same_v<T, Predicate::StartsWith> ||
                               std::is_same_v<T, Predicate::EndsWith> ||
                               std::is_same_v<T, Predicate::Contains>) {
            expression(node.expr);
            expression(node.pattern);
          } else if constexpr (std::is_same_v<T, Predicate::InExpression>) {
            expression(node.expr);
            expression(node.list_expr);
          }
        },
        p.kind);
  }

  std::uint64_t star_;
  std::uint64_t expression_;
};

}  // namespace

Value fused_count_value(std::uint64_t count) {
  // The clamp comes before the cast, because a count above this bound would turn negative as an
  // Int64: 2^63 gives 9223372036854775807 rather than the smallest Int64.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Value::int64(static_cast<std::int64_t>(std::min(count, kMax)));
}

// Every call advances the counter, also for a peer of the wrong type, so a long run of peers that
// do not match still reaches the stop test. On the call that finds a stop, the edge is not
// counted.
bool fused_count_peer_step(FusedPeerCountContext& context, std::uint32_t peer,
                           std::uint32_t group) {
  if (++*context.steps % kPeerStepStride == 0) {
    if (auto stop = stop_error(*context.executor)) {
      context.error = std::move(*stop);
      return false;
    }
  }
  const auto type = backend_node_type(context.executor->graph().backend, peer);
  // The group's entry is touched only after the type matched, which keeps zero counts out of the
  // map.
  if (type && type->value() == context.peer_type) ++context.counts[group];
  return true;
}

void fused_count_edges_by_peer(const DiskGraph& graph, std::uint64_t type,
                               FusedPeerCountContext& context) {
  for (std::uint64_t i = 0; i < graph.next_edge_idx; ++i) {
    const EdgeEndpoint endpoint = disk_edge_endpoint(graph, static_cast<std::uint32_t>(i));
    // Skipped edges do not advance the step counter; only live edges of the wanted type do.
    if (endpoint.is_deleted() || endpoint.connection_type != type) continue;
    if (++*context.steps % kPeerSweepStride == 0) {
      if (auto stop = stop_error(*context.executor)) {
        context.error = std::move(*stop);
        return;
      }
    }
    // In this sweep the source is always the peer and the target the group node.
    const auto source_type = disk_node_type(graph, endpoint.source);
    if (source_type && source_type->value() == context.peer_type) {
      ++context.counts[endpoint.target];
    }
  }
}

FusedCountList fused_group_counts_top_k(FusedCountList list, std::optional<AggregateTopK> top_k) {
  if (!top_k) return list;
  // Zero counts must go before the sort: in ascending order they would come first and use up the
  // limit, although a group without a match gives no row.
  std::erase_if(list, [](const auto& entry) { return entry.second == 0; });
  const bool descending = top_k->descending;
  // The sort is stable, so equal counts stay in group order. Counts 3, 0, 1, 3 for groups a to d,
  // descending with limit 2, give a and d.
  std::stable_sort(list.begin(), list.end(), [descending](const auto& a, const auto& b) {
    return descending ? a.second > b.second : a.second < b.second;
  });
  // A list shorter than the limit is left at its own length.
  if (list.size() > top_k->limit) list.resize(static_cast<std::size_t>(top_k->limit));
  return list;
}

Result<std::vector<ResultRow>, EngineError> fused_emit_group_rows(
    const CypherExecutor& executor, const FusedCountMap& counts, std::span<const ReturnItem> items,
    const std::string& group_variable, std::span<const std::size_t> plain_items,
    std::span<const std::size_t> count_items, const Predicate* where) {
  std::vector<ResultRow> rows;
  rows.reserve(counts.size());
  for (const auto& [node, count] : counts) {
    TARNEL_TRY(ResultRow row,
               group_row(executor, items, group_variable, plain_items, count_items, node, count));
    rows.push_back(std::move(row));
  }
  // The filter runs on finished rows, so it can read the group binding as well as the projected
  // columns. The predicate is folded once for all rows.
  if (where != nullptr) {
    const Predicate folded = fold_constant_predicate(executor, *where);
    TARNEL_TRY_VOID(retain_rows_matching(executor, rows, folded));
  }
  return rows;
}

Result<std::vector<ResultRow>, EngineError> fused_emit_list_rows(
    const CypherExecutor& executor, FusedCountList counts, std::span<const ReturnItem> items,
    const std::string& group_variable, std::span<const std::size_t> plain_items,
    std::span<const std::size_t> count_items) {
  std::vector<ResultRow> rows;
  rows.reserve(counts.size());
  for (const auto& [node, count] : counts) {
    // A list, unlike the count map, may hold groups without a match; they give no row.
    if (count == 0) continue;
    TARNEL_TRY(ResultRow row,
               group_row(executor, items, group_variable, plain_items, count_items, node, count));
    rows.push_back(std::move(row));
  }
  return rows;
}

Expression substitute_count_calls(const Expression& expression, std::uint64_t star_count,
                                  std::uint64_t expression_count) {
  // The original stays untouched, so the caller can use it again with the next row's numbers. With
  // a star count of 4, count(*) + 1 becomes 4 + 1 in the copy.
  Expression copy = expression;
  CountSubstitution(star_count, expression_count).expression(copy);
  return copy;
}

}  // namespace tarnel::engine::cypher
