#include "engine/graph/cypher/values/ternary_equality.h"

#include <utility>
#include <vector>

#include "engine/graph/cypher/values/filter_equality.h"

namespace tarnel::engine::cypher {
namespace {

bool is_container(const Value& v) {
  return v.kind() == ValueKind::List || v.kind() == ValueKind::Map;
}

// The answer for a pair that is not two lists or two maps.
TriBool equal_leaf(const Value& a, const Value& b) {
  if (a.is_null() || b.is_null()) return TriBool::Unknown;
  return tri_bool(filter_values_equal(a, b));
}

}  // namespace

TriBool values_equal_ternary(const Value& a, const Value& b) {
  if (a.kind() != b.kind() || !is_container(a)) return equal_leaf(a, b);
  // Every pair is compared unless one is False, so the answer does not depend on the visiting
  // order: the pairs wait on an explicit stack and nesting depth costs no thread stack.
  std::vector<std::pair<const Value*, const Value*>> pending{{&a, &b}};
  bool unknown = false;
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->kind() != y->kind() || !is_container(*x)) {
      const TriBool t = equal_leaf(*x, *y);
      if (t == TriBool::False) return TriBool::False;
      unknown = unknown || t == TriBool::Unknown;
      continue;
    }
    if (x->kind() == ValueKind::List) {
      const auto& xs = x->as_list();
      const auto& ys = y->as_list();
      if (xs.size() != ys.size()) return TriBool::False;
      for (std::size_t i = xs.size(); i-- > 0;) pending.emplace_back(&xs[i], &ys[i]);
      continue;
    }
    const auto xs = x->as_map().entries();
    const auto ys = y->as_map().entries();
    if (xs.size() != ys.size()) return TriBool::False;
    for (std::size_t i = xs.size(); i-- > 0;) {
      if (xs[i].name != ys[i].name) return TriBool::False;
      pending.emplace_back(&xs[i].value, &ys[i].value);
    }
  }
  return unknown ? TriBool::Unknown : TriBool::True;
}

TriBool list_any_equal_ternary(const Value& value, std::span<const Value> items) {
  if (items.empty()) return TriBool::False;
  if (value.is_null()) return TriBool::Unknown;
  bool unknown = false;
  for (const Value& item : items) {
    const TriBool t = values_equal_ternary(value, item);
    if (t == TriBool::True) return TriBool::True;
    unknown = unknown || t == TriBool::Unknown;
  }
  return unknown ? TriBool::Unknown : TriBool::False;
}

}  // namespace tarnel::engine::cypher
