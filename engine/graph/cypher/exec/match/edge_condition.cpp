/*
 * Evaluates a filter condition on a single edge in three-valued logic, where a missing value gives
 * Unknown rather than False. The evaluator recurses through And, Or and Not down to leaves that
 * test the edge's type, its ends or a property. Property values come through a reader that
 * searches a given list or borrows from the backend, and the overload taking a list merely wraps
 * it in such a reader.
 */
#include "engine/graph/cypher/exec/match/edge_condition.h"

#include <algorithm>
#include <compare>

#include "engine/base/overloaded.h"
#include "engine/base/stack_growth.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/values/numeric_conversions.h"
#include "engine/graph/cypher/values/ternary_equality.h"

namespace tarnel::engine::cypher {
namespace {

TriBool ordered(const Value& stored, const Value& bound, EdgeFilterOp op) {
  const std::partial_ordering c = value_compare(stored, bound);
  if (c == std::partial_ordering::unordered) {
    // Two numbers without an order, as when one is NaN, compare as False; other unordered pairs
    // are Unknown. The difference shows under Not, which turns False into True but keeps Unknown.
    return value_is_number(stored) && value_is_number(bound) ? TriBool::False : TriBool::Unknown;
  }
  switch (op) {
    case EdgeFilterOp::Gt:
      return tri_bool(c > 0);
    case EdgeFilterOp::Ge:
      return tri_bool(c >= 0);
    case EdgeFilterOp::Lt:
      return tri_bool(c < 0);
    // Stands for Le, the one remaining operator that property_test sends here.
    default:
      return tri_bool(c <= 0);
  }
}

TriBool text_test(const Value& stored, const Value& pattern, EdgeFilterOp op) {
  // A value that is not a string gives False rather than Unknown, so the negated test is True for
  // it.
  if (stored.kind() != ValueKind::String || pattern.kind() != ValueKind::String) {
    return TriBool::False;
  }
  const std::string_view text = stored.as_string();
  const std::string_view part = pattern.as_string();
  switch (op) {
    case EdgeFilterOp::StartsWith:
      // An empty pattern matches any string, here and in the two tests below.
      return tri_bool(text.starts_with(part));
    case EdgeFilterOp::Contains:
      return tri_bool(text.find(part) != std::string_view::npos);
    default:
      return tri_bool(text.ends_with(part));
  }
}

TriBool property_test(const EdgeFilterPredicate::Property& p, EdgePropertyReader& properties) {
  const Value* found = properties.find(InternedKey::of(p.prop));
  // An absent property and a stored null are treated alike, and before the operator is looked at,
  // so even Ne gives Unknown for them.
  if (found == nullptr || found->is_null()) return TriBool::Unknown;
  const Value& stored = *found;
  switch (p.op) {
    case EdgeFilterOp::Eq:
      return values_equal_ternary(stored, p.value);
    case EdgeFilterOp::Ne:
      return tri_not(values_equal_ternary(stored, p.value));
    case EdgeFilterOp::Gt:
    case EdgeFilterOp::Ge:
    case EdgeFilterOp::Lt:
    case EdgeFilterOp::Le:
      return ordered(stored, p.value, p.op);
    case EdgeFilterOp::StartsWith:
    case EdgeFilterOp::Contains:
    case EdgeFilterOp::EndsWith:
      return text_test(stored, p.value, p.op);
  }
  return TriBool::Unknown;
}

}  // namespace

const Value* EdgePropertyReader::find(InternedKey key) {
  if (properties_ != nullptr) {
    // A linear search by key; the returned pointer refers into the list and lasts only as long as
    // that entry does.
    const auto it = std::find_if(properties_->begin(), properties_->end(),
                                 [&](const auto& entry) { return entry.first == key; });
    return it != properties_->end() ? &it->second : nullptr;
  }
  return backend_edge_property_borrowed(*backend_, edge_, key);
}

TriBool eval_property_condition(const EdgeFilterPredicate& condition, std::uint64_t type_key,
                                bool peer_is_start, std::uint32_t start, std::uint32_t end,
                                const EdgeProperties& properties) {
  EdgePropertyReader reader(properties);
  return eval_property_condition(condition, type_key, peer_is_start, start, end, reader);
}

TriBool eval_property_condition(const EdgeFilterPredicate& condition, std::uint64_t type_key,
                                bool peer_is_start, std::uint32_t start, std::uint32_t end,
                                EdgePropertyReader& properties) {
  using P = EdgeFilterPredicate;
  // A condition nests as deeply as the parser allows: deep levels continue on a fresh stack.
  const auto recurse = [&](const P& operand) {
    return maybe_grow([&] {
      return eval_property_condition(operand, type_key, peer_is_start, start, end, properties);
    });
  };
  // In the leaves below, an empty type list gives False. On a self-loop the peer is both start and
  // end, so both peer tests are True whatever peer_is_start says.
  return std::visit(
      Overloaded{
          [](const P::True&) { return TriBool::True; },
          [](const P::False&) { return TriBool::False; },
          [&](const P::TypeIn& c) {
            return tri_bool(std::any_of(c.types.begin(), c.types.end(),
                                        [&](InternedKey k) { return k.value() == type_key; }));
          },
          [&](const P::Property& c) { return property_test(c, properties); },
          [&](const P::StartNodeIsPeer&) { return tri_bool(start == end || peer_is_start); },
          [&](const P::EndNodeIsPeer&) { return tri_bool(start == end || !peer_is_start); },
          [&](const P::StartNodeIs& c) { return tri_bool(start == c.node); },
          [&](const P::EndNodeIs& c) { return tri_bool(end == c.node); },
          [&](const P::And& c) {
            // Unknown is only remembered, because a later False still decides: {True, Unknown,
            // False} gives False, {True, Unknown} gives Unknown. No operands give True.
            bool unknown = false;
            for (const P& operand : c.operands) {
              const TriBool t = recurse(operand);
              if (t == TriBool::False) return TriBool::False;
              unknown = unknown || t == TriBool::Unknown;
            }
            return unknown ? TriBool::Unknown : TriBool::True;
          },
          [&](const P::Or& c) {
            // The mirror of And: the first True decides, so {Unknown, True} is True and {Unknown,
            // False} is Unknown. No operands give False.
            bool unknown = false;
            for (const P& operand : c.operands) {
              const TriBool t = recurse(operand);
              if (t == TriBool::True) return TriBool::True;
              unknown = unknown || t == TriBool::Unknown;
            }
            return unknown ? TriBool::Unknown : TriBool::False;
          },
          [&](const P::Not& c) { return tri_not(recurse(*c.operand)); },
      },
      condition.kind);
}

}  // namespace tarnel::engine::cypher
