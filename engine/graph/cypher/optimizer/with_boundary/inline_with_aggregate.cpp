/*
 * Builds one RETURN that does the work of a WITH and the aggregating RETURN after it, putting the
 * WITH expressions where their aliases were read. One group of helpers grades whether an
 * expression may be evaluated elsewhere; the expression and predicate graders call each other, and
 * the worst part decides. Another group counts the alias reads in the RETURN and checks that later
 * sorting and paging still see the same columns. The entry function gives up at the first failed
 * check and never changes the clause list, so putting the result in place is left to its caller.
 */
#include "engine/graph/cypher/optimizer/with_boundary/inline_with_aggregate.h"

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/optimizer/with_boundary/with_alias_map.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// How a WITH item may be moved: ordered so that the larger of two parts decides the whole.
enum class Movable : std::uint8_t { CannotFail = 0, MayFail = 1, Refused = 2 };

Movable worse(Movable a, Movable b) { return std::max(a, b); }

// A random call yields a new value at each evaluation, so moving one could change the result; such
// calls are refused.
bool is_random_call(std::string_view name) {
  return name == "rand" || name == "random" || name == "randomuuid";
}

Movable predicate_movable(const Predicate& predicate);

Movable expression_movable_here(const Expression& e);

// The recursion passes through here and through predicate_movable, both wrapped in maybe_grow, so
// a deeply nested expression does not exhaust the stack.
Movable expression_movable(const Expression& e) {
  return maybe_grow([&] { return expression_movable_here(e); });
}

// `start` is the lowest grade the result can have: a function call passes MayFail, so it keeps
// that grade even without arguments, while an empty list literal stays CannotFail.
Movable all_movable(const std::vector<Expression>& items, Movable start) {
  for (const Expression& item : items) start = worse(start, expression_movable(item));
  return start;
}

// Every branch counts, although a row takes only one, because which one is taken is not known
// here. A missing ELSE adds nothing.
Movable case_movable(const Expression::Case& c) {
  Movable out = c.operand ? expression_movable(**c.operand) : Movable::CannotFail;
  for (const CaseWhen& when : c.when_clauses) {
    if (const Predicate* p = when.condition.predicate()) out = worse(out, predicate_movable(*p));
    if (const Expression* x = when.condition.expression()) out = worse(out, expression_movable(*x));
    out = worse(out, expression_movable(when.result));
  }
  if (c.else_expr) out = worse(out, expression_movable(**c.else_expr));
  return out;
}

// Arithmetic is MayFail whatever its operands are: n.a + 1 gives MayFail, while n.a IS NULL takes
// the grade of n.a, CannotFail.
Movable expression_movable_here(const Expression& e) {
  using E = Expression;
  return std::visit(
      [&](const auto& x) -> Movable {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, E::Variable> || std::is_same_v<T, E::PropertyAccess> ||
                      std::is_same_v<T, E::Literal>) {
          return Movable::CannotFail;
        } else if constexpr (std::is_same_v<T, E::Parameter>) {
          return Movable::MayFail;
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
          return worse(Movable::MayFail,
                       worse(expression_movable(*x.left), expression_movable(*x.right)));
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          return worse(Movable::MayFail, expression_movable(*x.operand));
        } else if constexpr (std::is_same_v<T, E::IsNull> || std::is_same_v<T, E::IsNotNull>) {
          return expression_movable(*x.operand);
        } else if constexpr (std::is_same_v<T, E::Case>) {
          return case_movable(x);
        } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
          return worse(Movable::MayFail,
                       worse(expression_movable(*x.expr), expression_movable(*x.index)));
        } else if constexpr (std::is_same_v<T, E::ListSlice>) {
          Movable out = worse(Movable::MayFail, expression_movable(*x.expr));
          if (x.start) out = worse(out, expression_movable(**x.start));
          if (x.end) out = worse(out, expression_movable(**x.end));
          return out;
        } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
          return worse(Movable::MayFail, expression_movable(*x.expr));
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          return all_movable(x.items, Movable::CannotFail);
        } else if constexpr (std::is_same_v<T, E::MapLiteral>) {
          Movable out = Movable::CannotFail;
          for (const auto& entry : x.entries) out = worse(out, expression_movable(entry.second));
          return out;
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          // These calls are refused before their arguments are looked at, since no argument could
          // improve the grade.
          if (x.distinct || is_random_call(x.name) || is_aggregate_function_name(x.name)) {
            return Movable::Refused;
          }
          return all_movable(x.args, Movable::MayFail);
        } else if constexpr (std::is_same_v<T, E::PredicateExpr>) {
          return predicate_movable(*x.predicate);
        } else {
          // An expression kind without a branch above is refused, so a new kind blocks the rewrite
          // until it is graded here.
          return Movable::Refused;
        }
      },
      e.kind);
}

Movable predicate_movable_here(const Predicate& p) {
  using P = Predicate;
  return std::visit(
      [&](const auto& x) -> Movable {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, P::Comparison>) {
          // Only the regular-expression operator can fail by itself: n.age > 30 is CannotFail,
          // n.name =~ 'a.*' is MayFail. Other comparisons take the worse grade of their two sides.
          const Movable start =
              x.op == ComparisonOp::RegexMatch ? Movable::MayFail : Movable::CannotFail;
          return worse(start, worse(expression_movable(x.left), expression_movable(x.right)));
        } else if constexpr (std::is_same_v<T, P::And> || std::is_same_v<T, P::Or> ||
                             std::is_same_v<T, P::Xor>) {
          return worse(predicate_movable(*x.left), predicate_movable(*x.right));
        } else if constexpr (std::is_same_v<T, P::Not>) {
          return predicate_movable(*x.operand);
        } else if constexpr (std::is_same_v<T, P::IsNull> || std::is_same_v<T, P::IsNotNull>) {
          return expression_movable(x.operand);
        } else if constexpr (std::is_same_v<T, P::In>) {
          return all_movable(x.list, expression_movable(x.expr));
        } else if constexpr (std::is_same_v<T, P::InLiteralSet>) {
          // The prebuilt set adds nothing to the grade; only the tested expression is evaluated
          // per row.
          return expression_movable(x.expr);
        } else if constexpr (std::is_same_v<T, P::StartsWith> || std::is_same_v<T, P::EndsWith> ||
                             std::is_same_v<T, P::Contains>) {
          return worse(Movable::MayFail,
                       worse(expression_movable(x.expr), expression_movable(x.pattern)));
        } else if constexpr (std::is_same_v<T, P::InExpression>) {
          return worse(Movable::MayFail,
                       worse(expression_movable(x.expr), expression_movable(x.list_expr)));
        } else {
          return Movable::Refused;
        }
      },
      p.kind);
}

Movable predicate_movable(const Predicate& p) {
  return maybe_grow([&] { return predicate_movable_here(p); });
}

// The pointer refers into `e` and is valid only as long as `e` is; it is null for anything but a
// bare variable.
const std::string* variable_name(const Expression& e) {
  const auto* v = e.as<Expression::Variable>();
  return v != nullptr ? &v->name : nullptr;
}

// The WITH names a RETURN item reads once per row, each counted in `reads`; false for an item of
// another form (one reading a name only under a condition, or more than once).
bool count_item_reads(const Expression& e, const WithAliasMap& map,
                      std::map<std::string, int, std::less<>>& reads) {
  NameSet names;
  collect_expression_variables(e, names);
  // An item that names no variable, such as a literal, is accepted without counting a read.
  if (names.empty()) return true;
  const auto read = [&](const std::string& name) {
    // A name the WITH does not output has no expression to substitute, so the item is refused.
    if (!map.contains(name)) return false;
    ++reads[name];
    return true;
  };
  if (const std::string* name = variable_name(e)) return read(*name);
  const auto* call = e.as<Expression::FunctionCall>();
  // sum(x) counts one read of x. x + 1 fails here because it is not an aggregate call, and sum(x +
  // 1) fails below because its argument is neither a bare name nor a literal or star.
  if (call == nullptr || !is_aggregate_function_name(call->name)) return false;
  for (const Expression& argument : call->args) {
    if (const std::string* name = variable_name(argument)) {
      if (!read(*name)) return false;
    } else if (!argument.is<Expression::Literal>() && !argument.is<Expression::Star>()) {
      return false;
    }
  }
  return true;
}

// Whether the ORDER BY, SKIP and LIMIT after the RETURN read only its columns, each meaning the
// same before and after the rewrite.
bool tail_reads_columns(const std::vector<Clause>& clauses, std::size_t from,
                        const ReturnClause& ret, const WithAliasMap& map) {
  // The map points into `ret`, which outlives it. When two columns share a name, emplace keeps the
  // first.
  std::map<std::string, const Expression*, std::less<>> columns;
  for (const ReturnItem& item : ret.items)
    columns.emplace(return_item_name(item), &item.expression);
  for (std::size_t i = from; i < clauses.size(); ++i) {
    NameSet names;
    if (const auto* order = clauses[i].as<Clause::OrderBy>()) {
      for (const OrderItem& item : order->clause.items) {
        collect_expression_variables(item.expression, names);
      }
    } else if (const auto* skip = clauses[i].as<Clause::Skip>()) {
      collect_expression_variables(skip->clause.count, names);
    } else if (const auto* limit = clauses[i].as<Clause::Limit>()) {
      collect_expression_variables(limit->clause.count, names);
    } else {
      return false;
    }
    for (const std::string& name : names) {
      const auto column = columns.find(name);
      if (column == columns.end()) return false;
      // A name that is both a column and an alias must be that alias returned as itself. With
      // RETURN sum(a) AS b, b AS c ORDER BY b, column b is sum(a) and not the alias b, so the
      // rewrite is refused.
      if (map.contains(name)) {
        const std::string* read = variable_name(*column->second);
        if (read == nullptr || *read != name) return false;
      }
    }
  }
  return true;
}

}  // namespace

std::optional<Clause> inline_with_into_aggregate(const std::vector<Clause>& clauses,
                                                 std::size_t with_at) {
  if (with_at + 1 >= clauses.size()) return std::nullopt;
  const auto* with = clauses[with_at].as<Clause::With>();
  const auto* ret = clauses[with_at + 1].as<Clause::Return>();
  if (with == nullptr || ret == nullptr || !is_clean_with(with->clause)) return std::nullopt;
  const ReturnClause& r = ret->clause;
  if (r.having) return std::nullopt;

  // Holds the names in scope just before the WITH, which become visible to the RETURN once the
  // WITH is gone.
  NameSet before;
  for (std::size_t i = 0; i < with_at; ++i) update_scope_after_clause(before, clauses[i]);
  WithAliasMap map;
  int may_fail = 0;
  for (const ReturnItem& item : with->clause.items) {
    if (item.expression.is<Expression::Star>()) return std::nullopt;
    const std::optional<std::string> name = projection_output_name(item);
    // The alias map needs one expression per name, so an unnamed item or a repeated name ends the
    // attempt.
    if (!name || map.contains(*name)) return std::nullopt;
    const std::string* variable = variable_name(item.expression);
    // An alias may reuse a name already in scope only by passing it through. WITH n is accepted;
    // WITH n.age AS n is not, because without the WITH the name n would mean the node again.
    if (before.contains(*name) && (variable == nullptr || *variable != *name)) return std::nullopt;
    const Movable movable = expression_movable(item.expression);
    if (movable == Movable::Refused) return std::nullopt;
    // One item that may fail is allowed, and the second ends the attempt: the rewrite can change
    // the order of evaluation, and with two of them that order could decide which error is
    // reported.
    if (movable == Movable::MayFail && ++may_fail > 1) return std::nullopt;
    NameSet used;
    collect_expression_variables(item.expression, used);
    for (const std::string& read : used) {
      // The moved expression is evaluated in the earlier scope, so each variable it reads must be
      // bound there.
      if (!before.contains(read)) return std::nullopt;
    }
    map.emplace(*name, item.expression);
  }

  bool aggregates = false;
  std::map<std::string, int, std::less<>> reads;
  ReturnClause out;
  out.distinct = r.distinct;
  out.group_limit_hint = r.group_limit_hint;
  for (const ReturnItem& item : r.items) {
    if (item.expression.is<Expression::Star>()) return std::nullopt;
    if (!count_item_reads(item.expression, map, reads)) return std::nullopt;
    aggregates = aggregates || expression_contains_aggregate(item.expression);
    // The name is taken from the item as written, before substitution, so the column of sum(a) is
    // still named after a when it comes to sum n.age.
    std::string name = return_item_name(item);
    // Refuses a column named like a variable the WITH dropped: in MATCH (n) WITH n.age AS a RETURN
    // sum(a) AS n, removing the WITH would bring the node n back into scope beside the column n.
    if (before.contains(name) && !map.contains(name)) return std::nullopt;
    auto expression = substitute_aliases(item.expression, map);
    if (!expression) return std::nullopt;
    out.items.push_back(ReturnItem{std::move(*expression), std::move(name)});
  }
  // `reads` holds only names found in `map`, so equal sizes mean that each alias is read. An
  // unread item would vanish in the rewrite, together with any error its evaluation raises.
  if (!aggregates || reads.size() != map.size()) return std::nullopt;
  for (const auto& entry : reads) {
    // WITH n.x + 1 AS a RETURN sum(a), avg(a) counts two reads of a and is refused, since the
    // addition would be written, and evaluated, twice.
    if (entry.second != 1) return std::nullopt;
  }
  // Starts at the clause after the RETURN; when there is none, the check passes.
  if (!tail_reads_columns(clauses, with_at + 2, r, map)) return std::nullopt;
  return Clause(Clause::Return{std::move(out)});
}

}  // namespace tarnel::engine::cypher
