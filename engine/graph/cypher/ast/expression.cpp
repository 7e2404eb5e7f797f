#include "engine/graph/cypher/ast/expression.h"

#include "engine/base/stack_growth.h"

namespace tarnel::engine::cypher {
namespace {

// Copies and releases recurse once per tree level; every level checks the stack and continues on a
// fresh segment when it runs low, so depth costs heap instead of thread stack.
template <class Kind>
Kind copy_kind(const Kind& kind) {
  return maybe_grow([&]() -> Kind { return kind; });
}

template <class Kind>
void release_kind(Kind& kind) {
  if (remaining_stack() >= kStackRedZone) return;  // the members release normally
  run_on_new_stack(
      kStackSegmentSize, [](void* p) { Kind dead(std::move(*static_cast<Kind*>(p))); }, &kind);
}

}  // namespace

Expression::Expression() : kind(Literal{}) {}
Expression::Expression(const Expression& other) : kind(copy_kind(other.kind)) {}
Expression::Expression(Expression&& other) noexcept : kind(std::move(other.kind)) {}
Expression& Expression::operator=(const Expression& other) {
  if (this != &other) {
    Kind copy = copy_kind(other.kind);
    kind = std::move(copy);
  }
  return *this;
}
Expression& Expression::operator=(Expression&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this node's subtree: take it before releasing the old node.
    Kind taken(std::move(other.kind));
    kind = std::move(taken);
  }
  return *this;
}
Expression::~Expression() { release_kind(kind); }

Predicate::Predicate() : kind(Comparison{}) {}
Predicate::Predicate(const Predicate& other) : kind(copy_kind(other.kind)) {}
Predicate::Predicate(Predicate&& other) noexcept : kind(std::move(other.kind)) {}
Predicate& Predicate::operator=(const Predicate& other) {
  if (this != &other) {
    Kind copy = copy_kind(other.kind);
    kind = std::move(copy);
  }
  return *this;
}
Predicate& Predicate::operator=(Predicate&& other) noexcept {
  if (this != &other) {
    Kind taken(std::move(other.kind));
    kind = std::move(taken);
  }
  return *this;
}
Predicate::~Predicate() { release_kind(kind); }

}  // namespace tarnel::engine::cypher
