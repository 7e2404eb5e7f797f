/*
 * Moves WHERE conjuncts that test a node property into the property maps of the MATCH patterns.
 * `split_pushable_predicates` walks the ANDs with a `Splitter`, which fills the lists of a
 * `PushdownPlan` and returns the rest as residual; `apply_pushdown` then writes the lists into the
 * patterns. A map holds one condition per key, so a conjunct must first claim its (variable,
 * property) pair, and one that finds the pair taken stays in the WHERE. String tests and IN over a
 * constant expression are pushed and also kept. `where_restates_pattern` reuses both steps on a
 * stripped copy to compare a WHERE with its pattern.
 */
#include "engine/graph/cypher/optimizer/simplification/where_pushdown.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <variant>

#include "engine/base/stack_growth.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/ast/mirrored_comparison.h"
#include "engine/graph/cypher/optimizer/simplification/constant_operand.h"
#include "engine/graph/cypher/values/membership_set.h"
#include "engine/graph/cypher/values/regex_cache.h"
#include "engine/graph/cypher/values/regex_literals.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

using Pair = std::pair<std::string, std::string>;

// A claimed pair: exclusively, or its lower and upper bound slots.
struct Claim {
  // An exclusive claim shuts out all later ones. The two bound slots can be held together, as for
  // n.a > 1 AND n.a < 5, because `apply_bound` merges such a pair into one range.
  bool exclusive = false;
  bool lower = false;
  bool upper = false;
};

// Meant for the four ordering operators: anything that is not > or >= reads as an upper bound, so
// callers sort out other operators first.
bool is_lower_bound(ComparisonOp op) {
  return op == ComparisonOp::GreaterThan || op == ComparisonOp::GreaterThanEq;
}

// An empty side is one that was pushed completely, so the other side stands alone; two empty sides
// give an empty residual.
std::optional<Predicate> join_and(std::optional<Predicate> left, std::optional<Predicate> right) {
  if (left && right)
    return Predicate(Predicate::And{box(std::move(*left)), box(std::move(*right))});
  return left ? std::move(left) : std::move(right);
}

class Splitter {
 public:
  Splitter(const NodeBindings& bindings, const NameSet& outer, const NameSet& projected,
           const QueryParams& parameters, const PropertyPairs& inline_pairs)
      : bindings_(bindings), outer_(outer), projected_(projected), parameters_(parameters) {
    // Properties written in the pattern count as taken from the start. For (n {a: 1}) WHERE n.a =
    // 2 the key a is already in the map and would not be replaced, so the test has to stay in the
    // WHERE.
    for (const Pair& pair : inline_pairs) claims_[pair].exclusive = true;
  }

  // The residual of `p`; the pushed entries go to `plan_`.
  std::optional<Predicate> split(const Predicate& p) {
    if (const auto* both = p.as<Predicate::And>()) {
      // Left before right decides who gets a contested pair: in n.a = 1 AND n.a = 2 the first
      // equality is pushed and the second stays.
      auto left = maybe_grow([&] { return split(*both->left); });
      auto right = maybe_grow([&] { return split(*both->right); });
      return join_and(std::move(left), std::move(right));
    }
    if (const auto* c = p.as<Predicate::Comparison>()) {
      if (c->op == ComparisonOp::RegexMatch) {
        // The comparison stays whole in the residual, whatever prefix is noted, because a matching
        // prefix does not prove a match.
        regex_prefix(*c);
        return p;
      }
      const bool pushed = c->op == ComparisonOp::Equals ? equality(*c) : bound(*c);
      // Operators such as <> also go to `bound`, which refuses them, so they stay.
      return pushed ? std::nullopt : std::optional<Predicate>(p);
    }
    if (const auto* in = p.as<Predicate::In>()) {
      return in_list(*in) ? std::nullopt : std::optional<Predicate>(p);
    }
    if (const auto* in = p.as<Predicate::InExpression>()) return in_expression(*in, p);
    // These tests stay in the residual whether or not they were pushed, so a pushed matcher serves
    // to drop candidates early and losing the claim costs no correctness.
    if (const auto* s = p.as<Predicate::StartsWith>()) {
      string_test(s->expr, s->pattern, [](std::string t) {
        return PropertyCondition(PropertyCondition::StartsWith{std::move(t)});
      });
    } else if (const auto* s = p.as<Predicate::EndsWith>()) {
      string_test(s->expr, s->pattern, [](std::string t) {
        return PropertyCondition(PropertyCondition::EndsWith{std::move(t)});
      });
    } else if (const auto* s = p.as<Predicate::Contains>()) {
      string_test(s->expr, s->pattern, [](std::string t) {
        return PropertyCondition(PropertyCondition::Contains{std::move(t)});
      });
    }
    return p;
  }

  // To be called once, after `split` has seen the whole predicate: it needs the finished claims
  // and moves the plan and the prefixes out.
  PushdownPlan take_plan(std::optional<Predicate> residual) {
    // A prefix only narrows what its regular expression tests again, so it takes a pair last.
    for (auto& [pair, prefix] : regex_prefixes_) {
      // Of two regular expressions on one pair the first to appear gets it; the other still runs
      // from the residual.
      if (!claim_exclusive(pair)) continue;
      plan_.string_matchers.push_back(
          {pair.first, pair.second, PropertyCondition::StartsWith{std::move(prefix)}});
    }
    plan_.residual = std::move(residual);
    return std::move(plan_);
  }

 private:
  bool is_node(const std::string& name) const {
    return std::any_of(bindings_.begin(), bindings_.end(),
                       [&](const NodeBinding& b) { return b.variable == name; });
  }

  // n.p of a node n, or id(n) (property "id").
  std::optional<Pair> node_property(const Expression& e) const {
    if (const auto* pa = e.as<Expression::PropertyAccess>()) {
      if (is_node(pa->variable)) return Pair{pa->variable, pa->property};
      return std::nullopt;
    }
    if (const auto* call = e.as<Expression::FunctionCall>()) {
      if (call->name != "id" || call->args.empty()) return std::nullopt;
      const auto* v = call->args.front().as<Expression::Variable>();
      if (v != nullptr && is_node(v->name)) return Pair{v->name, "id"};
    }
    return std::nullopt;
  }

  bool claim_exclusive(const Pair& pair) {
    // A single bound is enough to refuse this: in n.a > 1 AND n.a = 5 the bound comes first, so
    // the equality stays in the WHERE.
    if (claims_.contains(pair)) return false;
    claims_[pair].exclusive = true;
    return true;
  }

  bool claim_slot(const Pair& pair, bool lower) {
    Claim& claim = claims_[pair];
    if (claim.exclusive) return false;
    bool& slot = lower ? claim.lower : claim.upper;
    // A second bound on the same side is refused, since a range has one lower and one upper end:
    // of n.a > 1 AND n.a > 3 the second stays in the WHERE.
    if (slot) return false;
    slot = true;
    return true;
  }

  bool equality(const Predicate::Comparison& c) {
    // A node property against a constant.
    for (const auto& [side, other] : {std::pair{&c.left, &c.right}, std::pair{&c.right, &c.left}}) {
      const auto pair = node_property(*side);
      if (!pair) continue;
      auto value = constant_operand_value(*other, parameters_);
      if (!value) continue;
      // The side fits but its pair is taken, so the search ends here and the whole conjunct goes
      // to the residual.
      if (!claim_exclusive(*pair)) return false;
      plan_.equalities.push_back({pair->first, pair->second, std::move(*value)});
      return true;
    }
    // A node property against a property of an outer node.
    const auto* l = c.left.as<Expression::PropertyAccess>();
    const auto* r = c.right.as<Expression::PropertyAccess>();
    // Different variables are required, so n.a = n.b is left in the WHERE. Both directions are
    // tried because either side may be the node of this clause.
    if (l != nullptr && r != nullptr && l->variable != r->variable) {
      for (const auto& [n, m] : {std::pair{l, r}, std::pair{r, l}}) {
        if (!is_node(n->variable) || !outer_.contains(m->variable)) continue;
        if (!claim_exclusive({n->variable, n->property})) return false;
        plan_.node_property_equalities.push_back(
            {n->variable, n->property, m->variable, m->property});
        return true;
      }
    }
    // A node property against a projected variable.
    for (const auto& [side, other] : {std::pair{&c.left, &c.right}, std::pair{&c.right, &c.left}}) {
      const auto* pa = side->as<Expression::PropertyAccess>();
      const auto* x = other->as<Expression::Variable>();
      // Unlike the constant case above, this one takes a property access alone: id(n) = x is not
      // pushed.
      if (pa == nullptr || x == nullptr || !is_node(pa->variable) ||
          !projected_.contains(x->name)) {
        continue;
      }
      if (!claim_exclusive({pa->variable, pa->property})) return false;
      plan_.variable_equalities.push_back({pa->variable, pa->property, x->name});
      return true;
    }
    return false;
  }

  bool bound(const Predicate::Comparison& c) {
    if (c.op != ComparisonOp::LessThan && c.op != ComparisonOp::LessThanEq &&
        c.op != ComparisonOp::GreaterThan && c.op != ComparisonOp::GreaterThanEq) {
      return false;
    }
    const Expression::PropertyAccess* pa = c.left.as<Expression::PropertyAccess>();
    const Expression* other = &c.right;
    ComparisonOp op = c.op;
    // With the property on the right the operator turns round as well: 5 > n.a becomes n.a < 5 and
    // takes the upper slot.
    if (pa == nullptr) {
      pa = c.right.as<Expression::PropertyAccess>();
      other = &c.left;
      op = mirrored(c.op);
    }
    if (pa == nullptr || !is_node(pa->variable)) return false;
    auto value = constant_operand_value(*other, parameters_);
    if (!value) return false;
    // The claim comes after the other checks, so a bound that cannot be pushed does not block the
    // pair for a later conjunct.
    if (!claim_slot({pa->variable, pa->property}, is_lower_bound(op))) return false;
    plan_.bounds.push_back({pa->variable, pa->property, op, std::move(*value)});
    return true;
  }

  bool in_list(const Predicate::In& in) {
    const auto* pa = in.expr.as<Expression::PropertyAccess>();
    if (pa == nullptr || !is_node(pa->variable)) return false;
    std::vector<Value> values;
    for (const Expression& item : in.list) {
      const auto* literal = item.as<Expression::Literal>();
      // A single item that is not a literal keeps the whole IN in the WHERE, so n.a IN [1, $p] is
      // not pushed here.
      if (literal == nullptr) return false;
      values.push_back(literal->value);
    }
    if (!claim_exclusive({pa->variable, pa->property})) return false;
    plan_.memberships.push_back({pa->variable, pa->property, std::move(values)});
    return true;
  }

  std::optional<Predicate> in_expression(const Predicate::InExpression& in, const Predicate& p) {
    const auto* pa = in.expr.as<Expression::PropertyAccess>();
    if (pa == nullptr || !is_node(pa->variable)) return p;
    const auto value = constant_operand_value(in.list_expr, parameters_);
    if (!value || value->is_null()) return p;
    std::vector<Value> values = value_to_list(*value);
    if (!claim_exclusive({pa->variable, pa->property})) return p;
    // `values` is copied into the plan because the residual below takes the vector itself.
    plan_.memberships.push_back({pa->variable, pa->property, values});
    // The test stays in the WHERE, but with its list expression replaced by the finished set, so
    // the list need not be worked out again. When the claim fails above, the original predicate is
    // kept unchanged.
    return Predicate(Predicate::InLiteralSet{in.expr, membership_set_build(std::move(values))});
  }

  template <class Make>
  void string_test(const Expression& tested, const Expression& pattern, Make make) {
    // Nothing is returned, because `split` keeps the conjunct in any case; each early return here
    // simply means that no matcher is added.
    const auto* pa = tested.as<Expression::PropertyAccess>();
    if (pa == nullptr || !is_node(pa->variable)) return;
    const auto value = constant_operand_value(pattern, parameters_);
    if (!value || value->kind() != ValueKind::String || value->as_string().empty()) return;
    if (!claim_exclusive({pa->variable, pa->property})) return;
    plan_.string_matchers.push_back(
        {pa->variable, pa->property, make(std::string(value->as_string()))});
  }

  // n.p =~ 'pattern' with a constant pattern that compiles: the literal text every whole match of
  // it starts with, kept for `take_plan`.
  void regex_prefix(const Predicate::Comparison& c) {
    const auto* pa = c.left.as<Expression::PropertyAccess>();
    if (pa == nullptr || !is_node(pa->variable)) return;
    const auto value = constant_operand_value(c.right, parameters_);
    if (!value || value->kind() != ValueKind::String) return;
    std::string prefix = regex_required_literals(value->as_string()).prefix;
    // A pattern that does not compile fails on the first text it meets: no candidate may be
    // dropped before it.
    if (prefix.empty() || !compile_full_match(value->as_string())) return;
    // Claiming is put off so that a conjunct further right can still have the pair: in n.a =~
    // 'Ab.*' AND n.a = 'Abc' the equality takes it and the prefix is dropped.
    regex_prefixes_.emplace_back(Pair{pa->variable, pa->property}, std::move(prefix));
  }

  const NodeBindings& bindings_;
  const NameSet& outer_;
  const NameSet& projected_;
  const QueryParams& parameters_;
  std::map<Pair, Claim> claims_;
  std::vector<std::pair<Pair, std::string>> regex_prefixes_;
  PushdownPlan plan_;
};

// Finds the first node with this variable. When a variable occurs several times in the patterns,
// conditions are therefore written at its first place, and repeated calls reach the same node.
NodePattern* target_node(std::vector<Pattern>& patterns, const std::string& variable) {
  for (Pattern& pattern : patterns) {
    for (PatternElement& element : pattern.elements) {
      NodePattern* node = element.node();
      if (node != nullptr && node->variable == variable) return node;
    }
  }
  return nullptr;
}

PropertyConditions* target_map(std::vector<Pattern>& patterns, const std::string& variable) {
  NodePattern* node = target_node(patterns, variable);
  if (node == nullptr) return nullptr;
  // The map is created on demand, so asking for it already changes a node that had no properties.
  // Null means that no pattern has the variable.
  if (!node->properties) node->properties.emplace();
  return &*node->properties;
}

// Inserts key -> condition unless the key is present; false when the entry could not be applied.
bool insert_new(std::vector<Pattern>& patterns, const std::string& variable, const std::string& key,
                PropertyCondition condition) {
  PropertyConditions* map = target_map(patterns, variable);
  if (map == nullptr) return false;
  return map->emplace(key, std::move(condition)).second;
}

// The default branch stands for >=, so `op` must be one of the four ordering operators.
PropertyCondition one_sided(ComparisonOp op, Value value) {
  switch (op) {
    case ComparisonOp::LessThan:
      return PropertyCondition::LessThan{std::move(value)};
    case ComparisonOp::LessThanEq:
      return PropertyCondition::LessOrEqual{std::move(value)};
    case ComparisonOp::GreaterThan:
      return PropertyCondition::GreaterThan{std::move(value)};
    default:
      return PropertyCondition::GreaterOrEqual{std::move(value)};
  }
}

// The first bound on a property is stored one-sided and an opposite second one turns it into a
// range. For n.a > 1 AND n.a <= 5 the map first holds GreaterThan 1, then Range 1 (exclusive) to 5
// (inclusive).
bool apply_bound(std::vector<Pattern>& patterns, const PushedBound& b) {
  PropertyConditions* map = target_map(patterns, b.variable);
  if (map == nullptr) return false;
  const auto it = map->find(b.property);
  if (it == map->end()) {
    map->emplace(b.property, one_sided(b.op, b.value));
    return true;
  }
  PropertyCondition::Kind& existing = it->second.kind;
  const bool new_is_lower = is_lower_bound(b.op);
  const bool new_inclusive =
      b.op == ComparisonOp::LessThanEq || b.op == ComparisonOp::GreaterThanEq;
  if (!new_is_lower) {
    // The range is built apart from the map entry because `gt` and `ge` point into that entry, and
    // the assignment below destroys what they point to.
    std::optional<PropertyCondition::Range> range;
    if (const auto* gt = std::get_if<PropertyCondition::GreaterThan>(&existing)) {
      range = PropertyCondition::Range{gt->value, false, b.value, new_inclusive};
    } else if (const auto* ge = std::get_if<PropertyCondition::GreaterOrEqual>(&existing)) {
      range = PropertyCondition::Range{ge->value, true, b.value, new_inclusive};
    }
    // A condition of another kind, or a bound on the same side, cannot be merged; the entry keeps
    // its old value and the caller learns of it.
    if (!range) return false;
    it->second = PropertyCondition(std::move(*range));
    return true;
  }
  // Same merge with the roles swapped: the new bound is the lower end and the stored one the
  // upper.
  std::optional<PropertyCondition::Range> range;
  if (const auto* lt = std::get_if<PropertyCondition::LessThan>(&existing)) {
    range = PropertyCondition::Range{b.value, new_inclusive, lt->value, false};
  } else if (const auto* le = std::get_if<PropertyCondition::LessOrEqual>(&existing)) {
    range = PropertyCondition::Range{b.value, new_inclusive, le->value, true};
  }
  if (!range) return false;
  it->second = PropertyCondition(std::move(*range));
  return true;
}

bool same_values(const std::vector<Value>& a, const std::vector<Value>& b) {
  // Lists of different length compare unequal, and the order counts, since elements are compared
  // position by position.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Value& x, const Value& y) { return value_eq(x, y); });
}

// Whether two conditions of the kinds push-down writes say the same.
bool same_condition(const PropertyCondition& a, const PropertyCondition& b) {
  // Needed before the visit below: `std::get` throws when the two variants hold different kinds.
  if (a.kind.index() != b.kind.index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::remove_cvref_t<decltype(x)>;
        const T& y = std::get<T>(b.kind);
        if constexpr (std::is_same_v<T, PropertyCondition::Equals> ||
                      std::is_same_v<T, PropertyCondition::GreaterThan> ||
                      std::is_same_v<T, PropertyCondition::GreaterOrEqual> ||
                      std::is_same_v<T, PropertyCondition::LessThan> ||
                      std::is_same_v<T, PropertyCondition::LessOrEqual>) {
          return value_eq(x.value, y.value);
        } else if constexpr (std::is_same_v<T, PropertyCondition::In>) {
          return x.set.has_null == y.set.has_null && same_values(x.set.values, y.set.values);
        } else if constexpr (std::is_same_v<T, PropertyCondition::Range>) {
          return value_eq(x.lower, y.lower) && value_eq(x.upper, y.upper) &&
                 x.lower_inclusive == y.lower_inclusive && x.upper_inclusive == y.upper_inclusive;
        } else {
          // For the remaining kinds the answer is no even if they are equal, which errs towards
          // keeping a WHERE.
          return false;
        }
      },
      a.kind);
}

}  // namespace

// The residual is not considered, so a plan that merely hands the predicate back reports false.
bool PushdownPlan::pushes_anything() const {
  return !equalities.empty() || !memberships.empty() || !bounds.empty() ||
         !variable_equalities.empty() || !node_property_equalities.empty() ||
         !string_matchers.empty();
}

// A variable that appears twice is listed twice, in pattern order. Anonymous nodes are left out,
// as no predicate can name them.
NodeBindings match_node_bindings(const std::vector<Pattern>& patterns) {
  NodeBindings out;
  for (const Pattern& pattern : patterns) {
    for (const PatternElement& element : pattern.elements) {
      const NodePattern* node = element.node();
      if (node != nullptr && node->variable) out.push_back({*node->variable, node->node_type});
    }
  }
  return out;
}

// Gives the pairs that `Splitter` treats as taken before it reads the WHERE.
PropertyPairs inline_property_pairs(const std::vector<Pattern>& patterns) {
  PropertyPairs out;
  for (const Pattern& pattern : patterns) {
    for (const PatternElement& element : pattern.elements) {
      const NodePattern* node = element.node();
      if (node == nullptr || !node->variable || !node->properties) continue;
      for (const auto& entry : *node->properties) out.emplace(*node->variable, entry.first);
    }
  }
  return out;
}

NameSet outer_node_variables(const std::vector<Clause>& clauses, std::size_t index,
                             const NodeBindings& bindings) {
  NameSet out;
  for (std::size_t i = 0; i < index && i < clauses.size(); ++i) {
    const MatchClause* match = nullptr;
    if (const auto* m = clauses[i].as<Clause::Match>()) match = &m->clause;
    if (const auto* m = clauses[i].as<Clause::OptionalMatch>()) match = &m->clause;
    if (match == nullptr) continue;
    for (NodeBinding& b : match_node_bindings(match->patterns)) out.insert(std::move(b.variable));
  }
  // A node bound again by this clause is not an outer one: for MATCH (a) MATCH (a)-->(b) the
  // second clause has no outer nodes, since a is among its own bindings.
  for (const NodeBinding& b : bindings) out.erase(b.variable);
  return out;
}

// Collects the names that WITH, UNWIND and LOAD CSV introduce before `index`; these are what
// `equality` accepts as the variable in n.a = x. Items without an output name are passed over.
NameSet projected_names_before(const std::vector<Clause>& clauses, std::size_t index) {
  NameSet out;
  for (std::size_t i = 0; i < index && i < clauses.size(); ++i) {
    if (const auto* with = clauses[i].as<Clause::With>()) {
      for (const ReturnItem& item : with->clause.items) {
        if (auto name = projection_output_name(item)) out.insert(std::move(*name));
      }
    } else if (const auto* unwind = clauses[i].as<Clause::Unwind>()) {
      out.insert(unwind->clause.alias);
    } else if (const auto* load = clauses[i].as<Clause::LoadCsv>()) {
      out.insert(load->clause.variable);
    }
  }
  return out;
}

PushdownPlan split_pushable_predicates(const Predicate& predicate, const NodeBindings& bindings,
                                       const NameSet& outer_node_variables,
                                       const NameSet& projected_names,
                                       const QueryParams& parameters,
                                       const PropertyPairs& inline_pairs) {
  Splitter splitter(bindings, outer_node_variables, projected_names, parameters, inline_pairs);
  // The split has to finish before the plan is taken, because regular expression prefixes get the
  // pairs that are left over. An empty residual means the WHERE was pushed completely.
  auto residual = splitter.split(predicate);
  return splitter.take_plan(std::move(residual));
}

// Writes the plan into the patterns list by list. Nothing is rolled back, so a false result can
// come with part of the plan already in place.
bool apply_pushdown(std::vector<Pattern>& patterns, const PushdownPlan& plan) {
  // Cleared by a bound, a variable equality or a node property equality that could not be written.
  // Results for the other lists are not counted.
  bool complete = true;
  for (const PushedEquality& e : plan.equalities) {
    (void)insert_new(patterns, e.variable, e.property, PropertyCondition::Equals{e.value});
  }
  for (const PushedMembership& m : plan.memberships) {
    (void)insert_new(patterns, m.variable, m.property,
                     PropertyCondition::In{membership_set_build(m.values)});
  }
  // `apply_bound` stands to the left of && so that it still runs after an earlier failure; the
  // inserts below are ordered the same way.
  for (const PushedBound& b : plan.bounds) complete = apply_bound(patterns, b) && complete;
  for (const PushedVariableEquality& v : plan.variable_equalities) {
    complete =
        insert_new(patterns, v.variable, v.property, PropertyCondition::EqualsVar{v.other}) &&
        complete;
  }
  for (const PushedNodePropertyEquality& n : plan.node_property_equalities) {
    complete = insert_new(patterns, n.variable, n.property,
                          PropertyCondition::EqualsNodeProp{n.other_variable, n.other_property}) &&
               complete;
  }
  // A matcher that finds its key taken can be dropped, because the string test or regular
  // expression behind it is still in the residual.
  for (const PushedStringMatch& s : plan.string_matchers) {
    (void)insert_new(patterns, s.variable, s.property, s.matcher);
  }
  return complete;
}

bool where_restates_pattern(const Predicate& predicate, const std::vector<Pattern>& patterns,
                            const QueryParams& parameters) {
  // No inline pairs are passed, so that the pattern's own properties do not block the very tests
  // they are to be compared with. With no outer or projected names either, just comparisons with
  // constants can be pushed.
  const PushdownPlan plan =
      split_pushable_predicates(predicate, match_node_bindings(patterns), {}, {}, parameters, {});
  // A residual means that part of the WHERE goes beyond plain conditions on constants. String
  // tests and IN over a parameter leave one too, so a WHERE with either is not taken as a
  // restatement.
  if (plan.residual || !plan.variable_equalities.empty() ||
      !plan.node_property_equalities.empty() || !plan.string_matchers.empty()) {
    return false;
  }
  // The copy loses all its properties, so that the maps built in it below come from the WHERE
  // alone.
  std::vector<Pattern> copy = patterns;
  for (Pattern& pattern : copy) {
    for (PatternElement& element : pattern.elements) {
      if (NodePattern* node = element.node()) node->properties.reset();
    }
  }
  PushdownPlan constants;
  constants.equalities = plan.equalities;
  constants.memberships = plan.memberships;
  constants.bounds = plan.bounds;
  if (!apply_pushdown(copy, constants)) return false;
  // The copy has the same patterns and elements as the original, so equal positions mean the same
  // node.
  for (std::size_t p = 0; p < copy.size() && p < patterns.size(); ++p) {
    const auto& mine = copy[p].elements;
    const auto& given = patterns[p].elements;
    for (std::size_t e = 0; e < mine.size() && e < given.size(); ++e) {
      const NodePattern* a = mine[e].node();
      const NodePattern* b = given[e].node();
      if (a == nullptr || b == nullptr || !a->properties) continue;
      // The check runs one way: what the WHERE says must be in the pattern, but the pattern may
      // say more. For (n {a: 1, b: 2}), n.a = 1 is a restatement, while n.a = 3 or n.c = 1 is not.
      for (const auto& [key, condition] : *a->properties) {
        if (!b->properties) return false;
        const auto it = b->properties->find(key);
        if (it == b->properties->end() || !same_condition(condition, it->second)) return false;
      }
    }
  }
  return true;
}

}  // namespace tarnel::engine::cypher
