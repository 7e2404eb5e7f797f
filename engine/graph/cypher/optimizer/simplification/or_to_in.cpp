/*
 * Turns OR chains into IN lists by building a new predicate tree; the input is left as it is.
 * `rewrite_here` descends through AND and NOT; at an OR it has `collect_or_disjuncts` sort the
 * leaves into groups and others, then rebuilds one chain from them. For n.a = 1 OR m.b = 2 OR n.a
 * = 3 the groups are n.a [1, 3] and m.b [2], which gives n.a IN [1, 3] OR m.b = 2.
 */
#include "engine/graph/cypher/optimizer/simplification/or_to_in.h"

#include <algorithm>
#include <utility>

#include "engine/base/stack_growth.h"

namespace tarnel::engine::cypher {
namespace {

bool is_value_operand(const Expression& e) {
  return e.is<Expression::Literal>() || e.is<Expression::Parameter>();
}

// Adds the comparison to its group when it is a groupable equality.
bool add_to_group(const Predicate& p, std::vector<OrDisjunctGroup>& groups) {
  const auto* c = p.as<Predicate::Comparison>();
  if (c == nullptr || c->op != ComparisonOp::Equals) return false;
  const Expression::PropertyAccess* pa = c->left.as<Expression::PropertyAccess>();
  const Expression* value = &c->right;
  // Second try with the sides swapped, for 1 = n.a. With n.a = m.b neither side is a constant, so
  // both tries fail and the disjunct goes to the others.
  if (pa == nullptr || !is_value_operand(*value)) {
    pa = c->right.as<Expression::PropertyAccess>();
    value = &c->left;
  }
  if (pa == nullptr || !is_value_operand(*value)) return false;
  const auto it = std::find_if(groups.begin(), groups.end(), [&](const OrDisjunctGroup& g) {
    return g.variable == pa->variable && g.property == pa->property;
  });
  if (it != groups.end()) {
    it->values.push_back(*value);
  } else {
    groups.push_back({pa->variable, pa->property, {*value}});
  }
  return true;
}

Predicate rewrite_here(const Predicate& p) {
  const auto rewrite = [](const Predicate& x) {
    return maybe_grow([&] { return rewrite_here(x); });
  };
  if (const auto* a = p.as<Predicate::And>()) {
    return Predicate::And{box(rewrite(*a->left)), box(rewrite(*a->right))};
  }
  if (const auto* n = p.as<Predicate::Not>()) return Predicate::Not{box(rewrite(*n->operand))};
  if (!p.is<Predicate::Or>()) return p;
  std::vector<OrDisjunctGroup> groups;
  std::vector<Predicate> others;
  collect_or_disjuncts(p, groups, others);
  std::vector<Predicate> parts;
  for (OrDisjunctGroup& g : groups) {
    Expression property = Expression::PropertyAccess{g.variable, g.property};
    if (g.values.size() == 1) {
      parts.emplace_back(Predicate::Comparison{std::move(property), ComparisonOp::Equals,
                                               std::move(g.values.front())});
    } else {
      parts.emplace_back(Predicate::In{std::move(property), std::move(g.values)});
    }
  }
  // These are no longer ORs themselves, but an AND or NOT among them can hold a further OR chain.
  for (const Predicate& other : others) parts.push_back(rewrite(other));
  // `parts` cannot be empty here: an OR has at least two leaves, and each lands in a group or in
  // `others`.
  Predicate joined = std::move(parts.back());
  for (std::size_t i = parts.size() - 1; i-- > 0;) {
    joined = Predicate::Or{box(std::move(parts[i])), box(std::move(joined))};
  }
  return joined;
}

}  // namespace

void collect_or_disjuncts(const Predicate& predicate, std::vector<OrDisjunctGroup>& groups,
                          std::vector<Predicate>& others) {
  std::vector<const Predicate*> stack{&predicate};
  while (!stack.empty()) {
    const Predicate& p = *stack.back();
    stack.pop_back();
    if (const auto* o = p.as<Predicate::Or>()) {
      // The right side goes on the stack first so that the left one is popped first, which keeps
      // the written order.
      stack.push_back(&*o->right);
      stack.push_back(&*o->left);
    } else if (!add_to_group(p, groups)) {
      others.push_back(p);
    }
  }
}

Predicate rewrite_or_to_in(const Predicate& predicate) {
  return maybe_grow([&] { return rewrite_here(predicate); });
}

}  // namespace tarnel::engine::cypher
