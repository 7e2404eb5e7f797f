/*
 * Decides whether the names a WITH gives can be replaced by their expressions, and does the
 * replacing in the clauses after it. build_with_alias_map replays the scope up to the WITH and
 * yields the map, and rewrite_tail_clauses then carries that map through the tail. Both rest on a
 * visitor over expression nodes, one that tests and one that rebuilds, and each step down the tree
 * goes through maybe_grow so that deep nesting does not exhaust the stack. Inputs are const and
 * results are built apart, so a refusal halfway leaves the caller's clauses as they were.
 */
#include "engine/graph/cypher/optimizer/with_boundary/with_alias_map.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "engine/base/stack_growth.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

// The comparison is exact, case included. A name added here becomes inlinable as a WITH item
// through is_inlinable_here.
bool is_score_call(const std::string& name) {
  return name == "text_bm25" || name == "text_score" || name == "vector_score";
}

// Rebuilds a two-operand node as the same node type, so one body serves the arithmetic kinds and
// Concat. Node must be an aggregate of exactly two boxed operands, left first.
template <class Node>
std::optional<Expression> substitute_pair(const Node& node, const WithAliasMap& map) {
  auto left = substitute_aliases(*node.left, map);
  if (!left) return std::nullopt;
  auto right = substitute_aliases(*node.right, map);
  if (!right) return std::nullopt;
  return Expression(Node{box(std::move(*left)), box(std::move(*right))});
}

// Builds a new tree with the aliases replaced. With x standing for n.age + 1, x * 2 becomes a
// Multiply whose left child is the whole Add, so precedence holds without parentheses.
std::optional<Expression> substitute_here(const Expression& e, const WithAliasMap& map) {
  using E = Expression;
  return std::visit(
      [&](const auto& x) -> std::optional<Expression> {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, E::Variable>) {
          const auto it = map.find(x.name);
          // A name outside the map, such as a RETURN column read by ORDER BY, stays as written. A
          // mapped expression is put in as it is and not substituted again, because its names
          // already belong to the scope before the WITH.
          return it == map.end() ? e : it->second;
        } else if constexpr (std::is_same_v<T, E::PropertyAccess>) {
          const auto it = map.find(x.variable);
          if (it == map.end()) return e;
          const auto* base = it->second.template as<E::Variable>();
          // PropertyAccess holds a variable name, not an expression, so the alias must stand for a
          // plain variable. With m standing for n, m.age becomes n.age; with m standing for
          // n.address, m.city has no such form and the rewrite is refused.
          if (base == nullptr) return std::nullopt;
          return Expression(E::PropertyAccess{base->name, x.property});
        } else if constexpr (std::is_same_v<T, E::Literal> || std::is_same_v<T, E::Parameter> ||
                             std::is_same_v<T, E::Star>) {
          return e;
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          // The distinct flag must travel with the call: count(DISTINCT x) would otherwise count
          // repeated values.
          E::FunctionCall call{x.name, {}, x.distinct};
          for (const Expression& arg : x.args) {
            auto a = substitute_aliases(arg, map);
            if (!a) return std::nullopt;
            call.args.push_back(std::move(*a));
          }
          return Expression(std::move(call));
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
          return substitute_pair(x, map);
        } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
          auto inner = substitute_aliases(*x.expr, map);
          if (!inner) return std::nullopt;
          auto index = substitute_aliases(*x.index, map);
          if (!index) return std::nullopt;
          return Expression(E::IndexAccess{box(std::move(*inner)), box(std::move(*index))});
        } else if constexpr (std::is_same_v<T, E::Negate> || std::is_same_v<T, E::IsNull> ||
                             std::is_same_v<T, E::IsNotNull>) {
          auto operand = substitute_aliases(*x.operand, map);
          if (!operand) return std::nullopt;
          // T is the node type being visited, so a Negate stays a Negate and the two null tests
          // keep their sense.
          return Expression(T{box(std::move(*operand))});
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          E::ListLiteral list;
          for (const Expression& item : x.items) {
            auto s = substitute_aliases(item, map);
            if (!s) return std::nullopt;
            list.items.push_back(std::move(*s));
          }
          return Expression(std::move(list));
        } else if constexpr (std::is_same_v<T, E::MapLiteral>) {
          E::MapLiteral literal;
          for (const auto& [key, value] : x.entries) {
            auto s = substitute_aliases(value, map);
            if (!s) return std::nullopt;
            literal.entries.emplace_back(key, std::move(*s));
          }
          return Expression(std::move(literal));
        } else {
          // Kinds not listed above, such as window functions and COUNT { }, refuse the rewrite.
          // Passing one through unchanged could leave it reading a name that is gone once the WITH
          // is removed, so a new kind needs its own branch here.
          return std::nullopt;
        }
      },
      e.kind);
}

// Says what may stand as a WITH item, which is narrower than what substitute_here can rewrite.
// WITH n.age AS a RETURN a IS NULL passes both, while WITH n.age IS NULL AS a is refused here.
bool is_inlinable_here(const Expression& e, bool allow_count) {
  using E = Expression;
  const auto inlinable = [&](const Expression& x) {
    return maybe_grow([&] { return is_inlinable_here(x, allow_count); });
  };
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, E::Variable> || std::is_same_v<T, E::PropertyAccess> ||
                      std::is_same_v<T, E::Literal> || std::is_same_v<T, E::Parameter>) {
          return true;
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
          return inlinable(*x.left) && inlinable(*x.right);
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          return inlinable(*x.operand);
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          // Calls other than the score functions are refused, aggregates among them, and so is a
          // score call marked DISTINCT.
          if (x.distinct || !is_score_call(x.name)) return false;
          for (const Expression& arg : x.args) {
            if (!inlinable(arg)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, E::CountSubquery>) {
          // allow_count is handed down unchanged, so COUNT { } is also accepted inside arithmetic,
          // as in COUNT { } + 1. One with a WHERE is refused whatever the flag says.
          return allow_count && !x.where_clause;
        } else {
          return false;
        }
      },
      e.kind);
}

// Rewrites the items but fixes the column names first, so the result set looks the same to its
// reader.
std::optional<Clause> rewrite_return(const ReturnClause& ret, const WithAliasMap& map) {
  if (ret.having) return std::nullopt;
  ReturnClause out;
  out.distinct = ret.distinct;
  out.lazy_eligible = ret.lazy_eligible;
  out.group_limit_hint = ret.group_limit_hint;
  for (const ReturnItem& item : ret.items) {
    // `*` takes its columns from the names in scope, and removing the WITH changes which names
    // those are.
    if (item.expression.is<Expression::Star>()) return std::nullopt;
    // The name must be taken before substitution. With a standing for n.age, RETURN a has to stay
    // column `a`, though its expression becomes n.age.
    std::string name = return_item_name(item);
    // A later ORDER BY is rewritten through the same map, so a column sharing a WITH name must
    // mean the same value. In WITH n.age AS a RETURN a + 1 AS a ORDER BY a, the sort key would
    // turn into n.age instead of n.age + 1.
    if (map.contains(name)) {
      const auto* v = item.expression.as<Expression::Variable>();
      if (v == nullptr || v->name != name) return std::nullopt;
    }
    auto expression = substitute_aliases(item.expression, map);
    if (!expression) return std::nullopt;
    out.items.push_back(ReturnItem{std::move(*expression), std::move(name)});
  }
  return Clause(Clause::Return{std::move(out)});
}

}  // namespace

bool with_folding_allows_count(const DirGraph& graph) {
  return resolve(graph.backend).kind() != BackendKind::Mapped;
}

// build_with_alias_map looks at the items alone, so DISTINCT and WHERE have to be ruled out with
// this test. Folding such a WITH would lose its deduplication or its row filter.
bool is_clean_with(const WithClause& with) {
  if (with.distinct || with.where_clause || with.group_limit_hint) return false;
  for (const ReturnItem& item : with.items) {
    if (expression_contains_aggregate(item.expression)) return false;
    if (item.expression.is<Expression::WindowFunction>()) return false;
  }
  return true;
}

bool is_inlinable_expression(const Expression& expression, bool allow_count) {
  return maybe_grow([&] { return is_inlinable_here(expression, allow_count); });
}

// The map values are copies of the item expressions, so the map stays valid after the clause list
// changes. An index past the end or a clause that is not a WITH gives none.
std::optional<WithAliasMap> build_with_alias_map(const std::vector<Clause>& clauses,
                                                 std::size_t index, bool allow_count) {
  if (index >= clauses.size()) return std::nullopt;
  const auto* with = clauses[index].as<Clause::With>();
  if (with == nullptr) return std::nullopt;
  NameSet before;
  // Replays the clauses in order from the first, since an earlier WITH can also drop names from
  // the scope.
  for (std::size_t i = 0; i < index; ++i) update_scope_after_clause(before, clauses[i]);
  WithAliasMap map;
  bool real_alias = false;
  for (const ReturnItem& item : with->clause.items) {
    if (!is_inlinable_expression(item.expression, allow_count)) return std::nullopt;
    NameSet used;
    collect_expression_variables(item.expression, used);
    for (const std::string& name : used) {
      // Items may read only what was bound before the WITH. In WITH n.age AS x, x + 1 AS y the
      // second item reads x, which is not bound yet, so the fold is refused.
      if (!before.contains(name)) return std::nullopt;
    }
    std::string key;
    const auto* variable = item.expression.as<Expression::Variable>();
    if (item.alias) {
      key = *item.alias;
    } else if (variable != nullptr) {
      key = variable->name;
    } else {
      // An item that is neither aliased nor a plain variable, such as a bare n.age, has no name
      // that later clauses could be mapped from.
      return std::nullopt;
    }
    const bool identity = variable != nullptr && variable->name == key;
    if (!identity) {
      // WITH n.age AS n would give n two meanings once the WITH is gone. A swap such as WITH a AS
      // b, b AS a is refused here too.
      if (before.contains(key)) return std::nullopt;
      real_alias = true;
    }
    map.insert_or_assign(std::move(key), item.expression);
  }
  // With nothing but pass-through items, such as WITH n, m, substitution would change no
  // expression.
  if (!real_alias) return std::nullopt;
  NameSet later;
  for (std::size_t i = index + 1; i < clauses.size(); ++i) {
    collect_clause_bound_names(clauses[i], later);
  }
  for (const std::string& name : later) {
    // In MATCH (n)-->(m) WITH n.age AS a MATCH (m), the second m is a new variable because the
    // WITH hid the first. Without the WITH it would be tied to the first m, so the answer would
    // change. Names the WITH passes through are in the map and raise no such conflict.
    if (before.contains(name) && !map.contains(name)) return std::nullopt;
  }
  return map;
}

std::optional<Expression> substitute_aliases(const Expression& expression,
                                             const WithAliasMap& map) {
  return maybe_grow([&] { return substitute_here(expression, map); });
}

// Expects the clauses after the WITH, without the WITH itself, which would be refused like any
// other kind not handled below. An empty list gives an empty list.
std::optional<std::vector<Clause>> rewrite_tail_clauses(const std::vector<Clause>& clauses,
                                                        const WithAliasMap& map) {
  std::vector<Clause> out;
  out.reserve(clauses.size());
  for (const Clause& clause : clauses) {
    if (const auto* ret = clause.as<Clause::Return>()) {
      auto rewritten = rewrite_return(ret->clause, map);
      if (!rewritten) return std::nullopt;
      out.push_back(std::move(*rewritten));
    } else if (const auto* order = clause.as<Clause::OrderBy>()) {
      OrderByClause rewritten;
      for (const OrderItem& item : order->clause.items) {
        auto expression = substitute_aliases(item.expression, map);
        if (!expression) return std::nullopt;
        // Only the sort expression changes. Direction, null placement and `written` are copied
        // from the original item.
        rewritten.items.push_back(
            OrderItem{std::move(*expression), item.ascending, item.nulls, item.written});
      }
      out.emplace_back(Clause::OrderBy{std::move(rewritten)});
    } else if (const auto* skip = clause.as<Clause::Skip>()) {
      auto count = substitute_aliases(skip->clause.count, map);
      if (!count) return std::nullopt;
      out.emplace_back(Clause::Skip{SkipClause{std::move(*count)}});
    } else if (const auto* limit = clause.as<Clause::Limit>()) {
      auto count = substitute_aliases(limit->clause.count, map);
      if (!count) return std::nullopt;
      out.emplace_back(Clause::Limit{LimitClause{std::move(*count)}});
    } else {
      // A MATCH, a second WITH or any other clause kind ends the attempt, and what was rewritten
      // so far is dropped.
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace tarnel::engine::cypher
