/*
 * Turns elementId equality tests into (variable, node index) pairs. The walk over the conjuncts
 * hands each comparison to take_comparison, which looks for the call on one side and an id on the
 * other, then appends to the caller's list. A value that cannot be read as an id is passed over
 * without an error, and the predicate is left as it was.
 */
#include "engine/graph/cypher/optimizer/join_order/element_id_anchors.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/graph/cypher/binder/predicate_leaves.h"
#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {
namespace {

// The variable of elementId(v) when `e` is such a call on one of `variables`.
const std::string* element_id_variable(const Expression& e,
                                       const std::vector<std::string>& variables) {
  const auto* call = e.as<Expression::FunctionCall>();
  if (call == nullptr || !equals_ignore_ascii_case(call->name, "elementid") || call->args.empty()) {
    return nullptr;
  }
  // The argument must be a bare variable from the caller's list; a property or a nested call gives
  // no anchor.
  const auto* var = call->args.front().as<Expression::Variable>();
  if (var == nullptr ||
      std::find(variables.begin(), variables.end(), var->name) == variables.end()) {
    return nullptr;
  }
  return &var->name;
}

// Reads a node id from a literal or a parameter; a parameter that was not supplied gives none.
std::optional<std::uint64_t> read_id(const Expression& e, const QueryParams& parameters) {
  const Value* value = nullptr;
  if (const auto* param = e.as<Expression::Parameter>()) {
    const auto it = parameters.find(param->name);
    if (it == parameters.end()) return std::nullopt;
    value = &it->second;
  } else if (const auto* literal = e.as<Expression::Literal>()) {
    value = &literal->value;
  } else {
    return std::nullopt;
  }
  if (value->kind() == ValueKind::Int64) {
    if (value->as_int64() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(value->as_int64());
  }
  if (value->kind() != ValueKind::String) return std::nullopt;
  std::string_view text = value->as_string();
  // std::from_chars accepts no plus sign, so one is removed here. "+42" reads as 42, while "+",
  // "++42" and "-42" give none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id, 10);
  // The error code catches digits beyond 64 bits, and the end test catches trailing text: "12a"
  // parses as 12 but stops before the a.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

void take_comparison(const Predicate::Comparison& c, const std::vector<std::string>& variables,
                     const QueryParams& parameters, ElementIdAnchors& anchors) {
  if (c.op != ComparisonOp::Equals) return;
  const std::string* variable = element_id_variable(c.left, variables);
  std::optional<std::uint64_t> id = variable ? read_id(c.right, parameters) : std::nullopt;
  // Tries the sides the other way round, so 7 = elementId(n) anchors too. The variable is set
  // again together with the id, so whenever an id is present the variable is not null.
  if (!id) {
    variable = element_id_variable(c.right, variables);
    id = variable ? read_id(c.left, parameters) : std::nullopt;
  }
  // 4294967295 still fits; without this test the cast below would turn 4294967296 into node 0.
  if (!id || *id > std::numeric_limits<std::uint32_t>::max()) return;
  // Anchors already in the caller's list count as well. For elementId(n) = 3 AND elementId(n) = 5,
  // n is anchored at 3 and the second test adds nothing.
  const bool anchored = std::any_of(anchors.begin(), anchors.end(),
                                    [&](const auto& anchor) { return anchor.first == *variable; });
  if (!anchored) anchors.emplace_back(*variable, static_cast<std::uint32_t>(*id));
}

}  // namespace

void collect_element_id_anchors(const Predicate& predicate,
                                const std::vector<std::string>& variables,
                                const QueryParams& parameters, ElementIdAnchors& anchors) {
  for_each_conjunct(predicate, [&](const Predicate& p) {
    if (const auto* c = p.as<Predicate::Comparison>()) {
      take_comparison(*c, variables, parameters, anchors);
    }
    return true;
  });
}

}  // namespace tarnel::engine::cypher
