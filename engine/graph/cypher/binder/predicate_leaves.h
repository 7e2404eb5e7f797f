#pragma once
// The checks before a run and the planner's analyses look at a condition's parts below its boolean
// connectives: AND alone, or AND, OR, XOR and NOT, are looked through, everything else is handed
// to the caller.

#include <vector>

#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

// Calls `visit` with each predicate of `predicate` that is not an And, Or, Xor or Not, in written
// order (left operand first), with an explicit stack so any depth is safe. `visit` returns false to
// stop the walk; the result is false when it stopped early.
template <class Visit>
bool for_each_predicate_leaf(const Predicate& predicate, Visit&& visit) {
  std::vector<const Predicate*> stack{&predicate};
  while (!stack.empty()) {
    const Predicate& p = *stack.back();
    stack.pop_back();
    if (const auto* both = p.as<Predicate::And>()) {
      stack.push_back(&*both->right);
      stack.push_back(&*both->left);
    } else if (const auto* either = p.as<Predicate::Or>()) {
      stack.push_back(&*either->right);
      stack.push_back(&*either->left);
    } else if (const auto* one = p.as<Predicate::Xor>()) {
      stack.push_back(&*one->right);
      stack.push_back(&*one->left);
    } else if (const auto* negation = p.as<Predicate::Not>()) {
      stack.push_back(&*negation->operand);
    } else if (!visit(p)) {
      return false;
    }
  }
  return true;
}

// Calls `visit` with each conjunct of `predicate` (every predicate that is not an And, looking
// through And only), in written order, with an explicit stack so any depth is safe. `visit` returns
// false to stop the walk; the result is false when it stopped early.
template <class Visit>
bool for_each_conjunct(const Predicate& predicate, Visit&& visit) {
  std::vector<const Predicate*> stack{&predicate};
  while (!stack.empty()) {
    const Predicate& p = *stack.back();
    stack.pop_back();
    if (const auto* both = p.as<Predicate::And>()) {
      stack.push_back(&*both->right);
      stack.push_back(&*both->left);
    } else if (!visit(p)) {
      return false;
    }
  }
  return true;
}

}  // namespace tarnel::engine::cypher
