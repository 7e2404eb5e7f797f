/*
 * Translates WHERE conjuncts on one relationship into an edge filter tree and hands back what
 * could not be translated. `extract_here` splits the predicate at its ANDs and tries each conjunct
 * through `translate`, which succeeds for a whole subtree or not at all. The leaves go to the
 * comparison and string helpers, which need a constant operand or, for an endpoint test, the peer
 * variable. On the way up, filters are joined by `and_rel_predicates` and residuals by AND, with
 * true = true standing for a conjunct that was taken.
 */
#include "engine/graph/cypher/optimizer/simplification/rel_predicates.h"

#include <string_view>
#include <vector>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/ast/mirrored_comparison.h"
#include "engine/graph/cypher/optimizer/simplification/constant_operand.h"

namespace tarnel::engine::cypher {
namespace {

using R = EdgeFilterPredicate;

bool is_rel_property(const Expression& e, const std::string& rel) {
  const auto* pa = e.as<Expression::PropertyAccess>();
  return pa != nullptr && pa->variable == rel;
}

// A call `name`(r), not DISTINCT, with the bare relationship variable as its only argument.
bool is_call_on(const Expression& e, std::string_view name, const std::string& rel) {
  const auto* call = e.as<Expression::FunctionCall>();
  if (call == nullptr || call->distinct || call->name != name || call->args.size() != 1) {
    return false;
  }
  const auto* v = call->args.front().as<Expression::Variable>();
  return v != nullptr && v->name == rel;
}

std::optional<EdgeFilterOp> property_op(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Equals:
      return EdgeFilterOp::Eq;
    case ComparisonOp::NotEquals:
      return EdgeFilterOp::Ne;
    case ComparisonOp::LessThan:
      return EdgeFilterOp::Lt;
    case ComparisonOp::LessThanEq:
      return EdgeFilterOp::Le;
    case ComparisonOp::GreaterThan:
      return EdgeFilterOp::Gt;
    case ComparisonOp::GreaterThanEq:
      return EdgeFilterOp::Ge;
    default:
      return std::nullopt;
  }
}

// The operands of a list of the asked kind, or `p` itself as a list of one. Joining through this
// keeps AND and OR lists flat: And[a, b] with c gives And[a, b, c], not And[And[a, b], c].
std::vector<R> operands_of(R p, bool as_and) {
  if (as_and) {
    if (auto* list = std::get_if<R::And>(&p.kind)) return std::move(list->operands);
  } else {
    if (auto* list = std::get_if<R::Or>(&p.kind)) return std::move(list->operands);
  }
  std::vector<R> single;
  single.push_back(std::move(p));
  return single;
}

// Mirror image of `and_rel_predicates`: False gives way to the other side and True absorbs it.
R or_rel_predicates(R a, R b) {
  if (std::holds_alternative<R::False>(a.kind)) return b;
  if (std::holds_alternative<R::False>(b.kind)) return a;
  if (std::holds_alternative<R::True>(a.kind) || std::holds_alternative<R::True>(b.kind)) {
    return R::True{};
  }
  std::vector<R> items = operands_of(std::move(a), false);
  for (R& item : operands_of(std::move(b), false)) items.push_back(std::move(item));
  return R::Or{std::move(items)};
}

std::optional<R> translate(const Predicate& p, const std::string& rel, const std::string& peer,
                           const QueryParams& params) {
  const auto sub = [&](const Predicate& x) {
    return maybe_grow([&] { return translate(x, rel, peer, params); });
  };
  if (const auto* c = p.as<Predicate::Comparison>()) {
    if (c->op == ComparisonOp::RegexMatch) return std::nullopt;
    // The left side is tried as the relationship's side first, then the right with the operator
    // turned round, so 5 < r.w is read as r.w > 5.
    if (auto r = comparison_side_to_rel_predicate(c->left, c->op, c->right, rel, peer, params)) {
      return r;
    }
    return comparison_side_to_rel_predicate(c->right, mirrored(c->op), c->left, rel, peer, params);
  }
  // An AND of which one side fails is refused whole, since it may sit inside an OR or NOT, where
  // dropping a side would change the result. Splitting an AND is left to `extract_here`.
  if (const auto* a = p.as<Predicate::And>()) {
    auto left = sub(*a->left);
    if (!left) return std::nullopt;
    auto right = sub(*a->right);
    if (!right) return std::nullopt;
    return and_rel_predicates(std::move(*left), std::move(*right));
  }
  if (const auto* o = p.as<Predicate::Or>()) {
    auto left = sub(*o->left);
    if (!left) return std::nullopt;
    auto right = sub(*o->right);
    if (!right) return std::nullopt;
    return or_rel_predicates(std::move(*left), std::move(*right));
  }
  if (const auto* n = p.as<Predicate::Not>()) {
    auto inner = sub(*n->operand);
    if (!inner) return std::nullopt;
    return R(R::Not{Box<R>(std::move(*inner))});
  }
  if (const auto* in = p.as<Predicate::In>()) {
    if (!is_call_on(in->expr, "type", rel)) return std::nullopt;
    R::TypeIn types;
    for (const Expression& item : in->list) {
      const auto* literal = item.as<Expression::Literal>();
      // One item that is not a string literal, a parameter included, refuses the whole list.
      if (literal == nullptr || literal->value.kind() != ValueKind::String) return std::nullopt;
      types.types.push_back(InternedKey::of(literal->value.as_string()));
    }
    return R(std::move(types));
  }
  if (const auto* in = p.as<Predicate::InLiteralSet>()) {
    // A null in the set makes a miss null instead of false, and a plain list of type keys cannot
    // express that.
    if (!is_call_on(in->expr, "type", rel) || in->values.has_null) return std::nullopt;
    R::TypeIn types;
    for (const Value& v : in->values.values) {
      if (v.kind() != ValueKind::String) return std::nullopt;
      types.types.push_back(InternedKey::of(v.as_string()));
    }
    return R(std::move(types));
  }
  if (const auto* s = p.as<Predicate::StartsWith>()) {
    return string_test_to_rel_predicate(s->expr, s->pattern, rel, params, EdgeFilterOp::StartsWith);
  }
  if (const auto* s = p.as<Predicate::EndsWith>()) {
    return string_test_to_rel_predicate(s->expr, s->pattern, rel, params, EdgeFilterOp::EndsWith);
  }
  if (const auto* s = p.as<Predicate::Contains>()) {
    return string_test_to_rel_predicate(s->expr, s->pattern, rel, params, EdgeFilterOp::Contains);
  }
  return std::nullopt;
}

std::pair<R, Predicate> extract_here(const Predicate& p, const std::string& rel,
                                     const std::string& peer, const QueryParams& params) {
  // Each side of an AND can be taken by itself: r.w > 5 AND n.a = 1 gives the filter w > 5 and the
  // residual n.a = 1. With OR in place of AND the whole predicate stays.
  if (const auto* a = p.as<Predicate::And>()) {
    auto [left_rel, left_rest] =
        maybe_grow([&] { return extract_here(*a->left, rel, peer, params); });
    auto [right_rel, right_rest] =
        maybe_grow([&] { return extract_here(*a->right, rel, peer, params); });
    R joined = and_rel_predicates(std::move(left_rel), std::move(right_rel));
    // If both residuals are neutral this returns the right one, so a fully taken AND again leaves
    // a single true = true for the level above.
    if (is_neutral_residual(left_rest)) return {std::move(joined), std::move(right_rest)};
    if (is_neutral_residual(right_rest)) return {std::move(joined), std::move(left_rest)};
    return {std::move(joined),
            Predicate(Predicate::And{box(std::move(left_rest)), box(std::move(right_rest))})};
  }
  if (auto r = predicate_to_rel_predicate(p, rel, peer, params)) {
    return {std::move(*r), neutral_residual()};
  }
  // True is the neutral element of `and_rel_predicates`, so an untaken conjunct adds nothing to
  // the joined filter.
  return {R::True{}, p};
}

}  // namespace

Predicate neutral_residual() {
  return Predicate::Comparison{Expression::Literal{Value::boolean(true)}, ComparisonOp::Equals,
                               Expression::Literal{Value::boolean(true)}};
}

// Recognised by shape, so a true = true written in the query also counts; leaving that out does
// not alter an AND.
bool is_neutral_residual(const Predicate& predicate) {
  const auto* c = predicate.as<Predicate::Comparison>();
  if (c == nullptr || c->op != ComparisonOp::Equals) return false;
  const auto is_true = [](const Expression& e) {
    const auto* literal = e.as<Expression::Literal>();
    return literal != nullptr && literal->value.kind() == ValueKind::Boolean &&
           literal->value.as_boolean();
  };
  return is_true(c->left) && is_true(c->right);
}

std::pair<RelPredicate, Predicate> extract_rel_predicate(const Predicate& predicate,
                                                         const std::string& rel_variable,
                                                         const std::string& peer_variable,
                                                         const QueryParams& parameters) {
  return maybe_grow(
      [&] { return extract_here(predicate, rel_variable, peer_variable, parameters); });
}

std::optional<RelPredicate> predicate_to_rel_predicate(const Predicate& predicate,
                                                       const std::string& rel_variable,
                                                       const std::string& peer_variable,
                                                       const QueryParams& parameters) {
  return maybe_grow([&] { return translate(predicate, rel_variable, peer_variable, parameters); });
}

std::optional<RelPredicate> comparison_side_to_rel_predicate(const Expression& left,
                                                             ComparisonOp op,
                                                             const Expression& right,
                                                             const std::string& rel_variable,
                                                             const std::string& peer_variable,
                                                             const QueryParams& parameters) {
  if (is_rel_property(left, rel_variable)) {
    const auto value = constant_operand_value(right, parameters);
    const auto mapped = property_op(op);
    // `mapped` is empty for a regex match. `translate` returns before that case, but this function
    // can also be called directly.
    if (!value || value->is_null() || !mapped) return std::nullopt;
    return R(R::Property{left.as<Expression::PropertyAccess>()->property, *mapped, *value});
  }
  if (is_call_on(left, "type", rel_variable)) {
    const auto value = constant_operand_value(right, parameters);
    if (!value || value->kind() != ValueKind::String) return std::nullopt;
    // The type test becomes a list of one, and <> the negation of that list; other operators on a
    // type are not translated.
    R type_in = R::TypeIn{{InternedKey::of(value->as_string())}};
    if (op == ComparisonOp::Equals) return type_in;
    if (op == ComparisonOp::NotEquals) return R(R::Not{Box<R>(std::move(type_in))});
    return std::nullopt;
  }
  // Both spellings are listed because `is_call_on` compares the name exactly.
  const bool start =
      is_call_on(left, "startNode", rel_variable) || is_call_on(left, "startnode", rel_variable);
  const bool end =
      is_call_on(left, "endNode", rel_variable) || is_call_on(left, "endnode", rel_variable);
  if (!start && !end) return std::nullopt;
  // An endpoint can be compared with nothing but the peer: with peer b, startNode(r) = b is taken
  // and startNode(r) = a stays in the WHERE. An empty peer name means there is none to compare
  // with.
  if (op != ComparisonOp::Equals || peer_variable.empty()) return std::nullopt;
  const auto* v = right.as<Expression::Variable>();
  if (v == nullptr || v->name != peer_variable) return std::nullopt;
  return start ? R(R::StartNodeIsPeer{}) : R(R::EndNodeIsPeer{});
}

std::optional<RelPredicate> string_test_to_rel_predicate(const Expression& tested,
                                                         const Expression& pattern,
                                                         const std::string& rel_variable,
                                                         const QueryParams& parameters,
                                                         RelPropertyOp op) {
  if (!is_rel_property(tested, rel_variable)) return std::nullopt;
  const auto value = constant_operand_value(pattern, parameters);
  // An empty pattern is not translated, so such a test stays in the WHERE.
  if (!value || value->kind() != ValueKind::String || value->as_string().empty()) {
    return std::nullopt;
  }
  return R(R::Property{tested.as<Expression::PropertyAccess>()->property, op, *value});
}

RelPredicate and_rel_predicates(RelPredicate a, RelPredicate b) {
  if (std::holds_alternative<R::True>(a.kind)) return b;
  if (std::holds_alternative<R::True>(b.kind)) return a;
  if (std::holds_alternative<R::False>(a.kind) || std::holds_alternative<R::False>(b.kind)) {
    return R::False{};
  }
  // The True and False cases are dealt with above, so two actual conditions are joined here, those
  // of `a` first.
  std::vector<R> items = operands_of(std::move(a), true);
  for (R& item : operands_of(std::move(b), true)) items.push_back(std::move(item));
  return R::And{std::move(items)};
}

}  // namespace tarnel::engine::cypher
