/*
 * Looks at each pair of neighbouring clauses and, where a projection is followed by ORDER BY,
 * rewrites the sort expressions in place. One pass over the projection items builds lookup tables
 * keyed by rendered expression text. A tree walk over each sort expression then consults those
 * tables and swaps matching parts for column variables. The tables are not changed during the walk
 * and must outlive it. When no tables come back, the ORDER BY is left as it was parsed.
 */
#include "engine/graph/cypher/parser/order_by_key_binding.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/ast/tree_walk.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace order_by_key_binding {
namespace {

using tree_walk::Next;

// Two expressions count as the same when debug_append renders them to the same text. Both the
// table entries and the later lookups must go through this function, or no key would match.
std::string expression_identity(const Expression& expression) {
  std::string text;
  debug_append(text, expression);
  return text;
}

// The grouping keys of one projection, by the text of the expression each projects.
struct GroupingKeys {
  std::map<std::string, std::string, std::less<>> columns;  // expression identity -> column
  std::map<std::string, std::string, std::less<>> variable_columns;  // key variable -> column
  NameSet read;     // every variable a key's expression reads
  NameSet renamed;  // output names that no longer mean the variable of that name
};

// The keys are the items without an aggregate whose output name is other than their own
// variable's; an item without an output name keeps its column under its text.
std::optional<GroupingKeys> grouping_keys(const std::vector<ReturnItem>& items, bool distinct) {
  const auto is_star = [](const ReturnItem& i) { return i.expression.is<Expression::Star>(); };
  const auto is_window = [](const ReturnItem& i) {
    return i.expression.is<Expression::WindowFunction>();
  };
  // With a star or a window function among the items, no tables are built, so every sort key of
  // that projection stays as written.
  if (std::ranges::any_of(items, is_star) || std::ranges::any_of(items, is_window)) {
    return std::nullopt;
  }
  const bool aggregates = std::ranges::any_of(
      items, [](const ReturnItem& i) { return expression_contains_aggregate(i.expression); });
  if (!aggregates && !distinct) return std::nullopt;
  GroupingKeys keys;
  for (const ReturnItem& item : items) {
    const std::optional<std::string> output = projection_output_name(item);
    const bool aggregate = expression_contains_aggregate(item.expression);
    // An item without an output name adds nothing to the tables, not even to renamed.
    if (!output) continue;
    const std::string* name = &*output;
    const auto* variable = item.expression.as<Expression::Variable>();
    // For n or n AS n the name keeps its meaning after the projection, so it must stay out of
    // renamed; otherwise every sort key reading n would be left unbound.
    if (variable != nullptr && variable->name == *name) continue;
    // This comes before the aggregate check because an aggregate's alias hides a variable too.
    // After n.x AS y, count(n) AS n, the name n is the count, so n.x in the sort key must not be
    // bound to y.
    keys.renamed.insert(*name);
    if (aggregate) continue;
    // The first item wins when two project the same expression: after p.x AS a, p.x AS b, a sort
    // on p.x is bound to a.
    keys.columns.try_emplace(expression_identity(item.expression), *name);
    if (variable != nullptr) keys.variable_columns.try_emplace(variable->name, *name);
    collect_expression_variables(item.expression, keys.read);
  }
  // Renamed names alone only block bindings, so without a key column there is nothing to rewrite.
  // RETURN n, count(*) AS c ends here.
  if (keys.columns.empty()) return std::nullopt;
  return keys;
}

// Rewrites one sort key in place, outermost parts first.
class KeyBinder {
 public:
  explicit KeyBinder(const GroupingKeys& keys) : keys_(keys) {}

  // The order of the checks matters: parts that must stay as written, or are walked only partly,
  // are settled before the column lookup. A whole expression is tried before its parts, so the
  // largest matching part is the one replaced.
  Next enter_expression(Expression& e) {
    if (auto* call = e.as<Expression::FunctionCall>()) {
      if (is_aggregate_function_name(call->name)) return Next::SkipChildren;
    }
    if (e.is<Expression::CountSubquery>()) return Next::SkipChildren;
    if (auto* c = e.as<Expression::ListComprehension>()) {
      // The element variable hides the outer one only inside the comprehension; the list itself is
      // evaluated outside it. With n.x AS y, in [n IN n.items | n.x] the source n.items is still
      // walked, but the inner n.x belongs to the element and is left alone.
      if (keys_.read.contains(c->variable)) return walk_only(*c->list_expr);
    }
    if (auto* q = e.as<Expression::QuantifiedList>()) {
      if (keys_.read.contains(q->variable)) return walk_only(*q->list_expr);
    }
    if (auto* r = e.as<Expression::Reduce>()) {
      // The initial value and the list are read outside the scope of the accumulator and the
      // element, so these two are still walked while the body is not.
      if (keys_.read.contains(r->variable) || keys_.read.contains(r->accumulator)) {
        if (walk_only(*r->init) == Next::Stop) return Next::Stop;
        return walk_only(*r->list_expr);
      }
    }
    if (std::optional<std::string> column = key_column(e)) {
      e = Expression(Expression::Variable{std::move(*column)});
      // The new variable already names an output column, so it must not be looked up again.
      return Next::SkipChildren;
    }
    // Reached only when the whole access is not itself a key. After p AS who, p.name becomes
    // who.name; after p.name AS x it was already replaced by x above.
    if (auto* access = e.as<Expression::PropertyAccess>()) bind_base(access->variable);
    if (auto* projection = e.as<Expression::MapProjection>()) bind_base(projection->variable);
    return Next::Children;
  }

  Next enter_predicate(Predicate& p) {
    return p.is<Predicate::Exists>() ? Next::SkipChildren : Next::Children;
  }

  // These hooks return true without touching their argument, so a label test keeps its variable.
  bool label_check(Predicate::LabelCheck&) { return true; }
  bool parameter(const std::string&) { return true; }
  bool subquery_pattern(Pattern&) { return true; }

 private:
  // Starts a separate walk with this same binder over one part. SkipChildren then keeps the outer
  // walk from descending into the remaining parts, and a walk that was cut short is passed on as
  // Stop.
  Next walk_only(Expression& part) {
    return tree_walk::walk_expression(part, *this) ? Next::SkipChildren : Next::Stop;
  }

  // The column of the grouping key `e` projects, when `e` reads a variable and every variable it
  // reads still means what it meant before the projection.
  std::optional<std::string> key_column(const Expression& e) const {
    const auto found = keys_.columns.find(expression_identity(e));
    if (found == keys_.columns.end()) return std::nullopt;
    NameSet read;
    collect_expression_variables(e, read);
    // A constant key reads no variable and is not bound: after DISTINCT 1 AS one, a 1 inside a
    // sort key stays 1.
    if (read.empty()) return std::nullopt;
    // One renamed variable is enough to refuse the match. After q AS p, p.x AS y, the text p.x is
    // in the table, but p in the sort key now means q's value.
    if (std::ranges::any_of(read,
                            [&](const std::string& n) { return keys_.renamed.contains(n); })) {
      return std::nullopt;
    }
    return found->second;
  }

  // A base is a bare name rather than an expression node, so it is changed by assigning the
  // string. A renamed name is kept, since it already refers to an output column.
  void bind_base(std::string& variable) const {
    if (keys_.renamed.contains(variable)) return;
    const auto found = keys_.variable_columns.find(variable);
    if (found != keys_.variable_columns.end()) variable = found->second;
  }

  // Held by reference: the tables must live as long as the binder.
  const GroupingKeys& keys_;
};

void bind_to_projection(const std::vector<ReturnItem>& items, bool distinct, OrderByClause& order) {
  const std::optional<GroupingKeys> keys = grouping_keys(items, distinct);
  if (!keys) return;
  for (OrderItem& sort : order.items) {
    // Taken before the walk, which changes the expression in place. The name is stored in written
    // only if binding altered it, so an untouched key keeps whatever written held before.
    std::string written = expression_column_name(sort.expression);
    KeyBinder binder(*keys);
    (void)tree_walk::walk_expression(sort.expression, binder);
    if (expression_column_name(sort.expression) != written) sort.written = std::move(written);
  }
}

}  // namespace
}  // namespace order_by_key_binding

void bind_order_by_keys(std::vector<Clause>& clauses) {
  // Writing the bound as i + 1 keeps an empty clause list from wrapping around, as size() - 1
  // would.
  for (std::size_t i = 0; i + 1 < clauses.size(); ++i) {
    auto* order = clauses[i + 1].as<Clause::OrderBy>();
    if (order == nullptr) continue;
    if (const auto* ret = clauses[i].as<Clause::Return>()) {
      order_by_key_binding::bind_to_projection(ret->clause.items, ret->clause.distinct,
                                               order->clause);
    } else if (const auto* with = clauses[i].as<Clause::With>()) {
      order_by_key_binding::bind_to_projection(with->clause.items, with->clause.distinct,
                                               order->clause);
    }
  }
}

}  // namespace tarnel::engine::cypher
