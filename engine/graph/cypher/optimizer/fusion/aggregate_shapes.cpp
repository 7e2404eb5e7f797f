/*
 * Answers yes-or-no questions about projections, predicates and patterns by reading the syntax
 * tree, changing nothing. The two count tests recurse over the kinds of an expression: one asks
 * which aggregate is called, the other also what it is called on. The OPTIONAL MATCH fusion
 * applies the stricter one to each item and the looser one to an item that computes with a count.
 * The remaining tests look at the conjuncts of a WHERE or at the node elements of a pattern, and a
 * shape they do not recognise gets the negative answer.
 */
#include "engine/graph/cypher/optimizer/fusion/aggregate_shapes.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/binder/predicate_leaves.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// Looks only at the name of the aggregate: count(DISTINCT x) and count(n.p) pass here, while
// counts_only_here refuses both.
bool only_counts_here(const Expression& e) {
  using E = Expression;
  // The recursion is as deep as the query's expression is nested, so each level goes through
  // maybe_grow.
  const auto pass = [](const Expression& x) {
    return maybe_grow([&] { return only_counts_here(x); });
  };
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, E::FunctionCall>) {
          // A call with no aggregate inside passes whatever its name, as toUpper(n.name) does.
          // Once there is one, the call itself must be count: sum(n.p) fails, and so does
          // round(count(n)), because the outer name is compared as well.
          if (!expression_contains_aggregate(e)) return true;
          return x.name == "count" && std::all_of(x.args.begin(), x.args.end(), pass);
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
          return pass(*x.left) && pass(*x.right);
        } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
          return pass(*x.expr) && pass(*x.index);
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          return pass(*x.operand);
        } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
          return pass(*x.expr);
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          return std::all_of(x.items.begin(), x.items.end(), pass);
        } else if constexpr (std::is_same_v<T, E::Case>) {
          for (const CaseWhen& when : x.when_clauses) {
            if (!pass(when.result)) return false;
          }
          // An absent ELSE has nothing to refuse.
          return !x.else_expr || pass(**x.else_expr);
        } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
          return pass(*x.list_expr) && (!x.map_expr || pass(**x.map_expr));
        } else if constexpr (std::is_same_v<T, E::ListSlice>) {
          return pass(*x.expr) && (!x.start || pass(**x.start)) && (!x.end || pass(**x.end));
        } else if constexpr (std::is_same_v<T, E::MapLiteral>) {
          return std::all_of(x.entries.begin(), x.entries.end(),
                             [&](const auto& entry) { return pass(entry.second); });
        } else {
          // Variables and literals end the recursion here: in count(n) + 1 the left side passes as
          // a count and the 1 passes here.
          return true;
        }
      },
      e.kind);
}

// Accepts a count only if it can be had from the number of matches alone, without the values
// matched.
bool counts_only_here(const Expression& e, const NameSet& names) {
  using E = Expression;
  const auto pass = [&](const Expression& x) {
    return maybe_grow([&] { return counts_only_here(x, names); });
  };
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, E::FunctionCall>) {
          if (x.name == "count") {
            // DISTINCT depends on which values occur, not on how many rows there are. The size
            // test also guards the front() below.
            if (x.distinct || x.args.size() != 1) return false;
            const Expression& arg = x.args.front();
            const auto* v = arg.template as<E::Variable>();
            // With names {r, m}, count(*) and count(m) pass. count(m.p) fails because it skips
            // nulls, so it can differ from the number of matches, and count(a) fails because a is
            // not in the set.
            return arg.template is<E::Star>() || (v != nullptr && names.contains(v->name));
          }
          // An aggregate wrapped in another function, or one other than count, ends the test:
          // round(count(m)) is refused although count(m) alone passes.
          if (expression_contains_aggregate(e)) return false;
          return std::all_of(x.args.begin(), x.args.end(), pass);
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo>) {
          return pass(*x.left) && pass(*x.right);
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          return pass(*x.operand);
        } else {
          return true;
        }
      },
      e.kind);
}

// The variable is not compared, so the id of any variable matches.
bool is_id_access(const Expression& e) {
  const auto* pa = e.as<Expression::PropertyAccess>();
  return pa != nullptr && pa->property == "id";
}

// An anonymous node has an empty optional as its variable, which never equals a name.
const NodePattern* node_named(const PatternElement& element, const std::string& name) {
  const NodePattern* node = element.node();
  return node != nullptr && node->variable == name ? node : nullptr;
}

}  // namespace

bool only_count_aggregates(const Expression& expression) { return only_counts_here(expression); }

bool counts_only_of(const Expression& expression, const NameSet& names) {
  return counts_only_here(expression, names);
}

bool predicate_tests_id(const Predicate& predicate) {
  // The callback returns false on an id test, hence the negation at the end. For n.age > 30 AND
  // n.id = 7 the first conjunct gives true and the second false, so the function returns true.
  const bool no_id_test = for_each_conjunct(predicate, [](const Predicate& p) {
    if (const auto* c = p.as<Predicate::Comparison>()) {
      // Either side may hold the id, so 7 = n.id counts too; other operators, such as n.id > 7, do
      // not.
      return !(c->op == ComparisonOp::Equals && (is_id_access(c->left) || is_id_access(c->right)));
    }
    if (const auto* in = p.as<Predicate::In>()) return !is_id_access(in->expr);
    if (const auto* set = p.as<Predicate::InLiteralSet>()) return !is_id_access(set->expr);
    if (const auto* in_expr = p.as<Predicate::InExpression>()) return !is_id_access(in_expr->expr);
    return true;
  });
  return !no_id_test;
}

std::optional<std::string> unlabeled_node_variable(const PatternElement& element) {
  const NodePattern* node = element.node();
  // The mere presence of a property map disqualifies the node, even an empty one, unlike in
  // group_node_is_constrained.
  if (node == nullptr || !node->variable || node->node_type || !node->extra_labels.empty() ||
      node->alt_labels || node->properties) {
    return std::nullopt;
  }
  return node->variable;
}

// For MATCH (a:Person)-[r]->(b), RETURN a, count(b) gives true, since a has a label; RETURN b,
// count(a) gives false, since b has none.
bool group_node_is_constrained(const Clause& match, const Clause& projection) {
  const auto* m = match.as<Clause::Match>();
  if (m == nullptr || m->clause.patterns.size() != 1) return false;
  const auto& elements = m->clause.patterns.front().elements;
  // A single node has one element and a two-hop pattern five, so both stop here. The size test
  // must come first, as the indexing relies on it.
  if (elements.size() != 3 || !elements[0].node() || !elements[1].edge() || !elements[2].node()) {
    return false;
  }
  // Points into the projection clause, and stays null when that is neither RETURN nor WITH.
  const std::vector<ReturnItem>* items = nullptr;
  if (const auto* r = projection.as<Clause::Return>()) items = &r->clause.items;
  if (const auto* w = projection.as<Clause::With>()) items = &w->clause.items;
  if (items == nullptr || items->empty()) return false;
  const Expression& first = items->front().expression;
  if (expression_contains_aggregate(first)) return false;
  const auto* v = first.as<Expression::Variable>();
  if (v == nullptr) return false;
  const NodePattern* node = node_named(elements[0], v->name);
  if (node == nullptr) node = node_named(elements[2], v->name);
  if (node == nullptr) return false;
  // Alternative labels count as a constraint too.
  return node->node_type.has_value() || node->alt_labels.has_value() ||
         (node->properties && !node->properties->empty());
}

}  // namespace tarnel::engine::cypher
