#pragma once
// The analysis behind WHERE push-down: it splits a WHERE into conjuncts, recognises those that
// constrain one property of a named node of the MATCH against a constant, an earlier variable or
// another node's property, turns them into inline property conditions of the node pattern (which
// the matcher tests while it scans and expands), and reports what the WHERE must still test.
//
// Claims keep the inline map exact: a (variable, property) pair written inline is taken before the
// split starts; the first conjunct in predicate order to claim a pair wins it, an equality,
// membership or string test exclusively, a bound only its lower or upper slot (so n.age > 30 AND
// n.age <= 40 becomes one range). A string test is pushed and also kept in the WHERE; a
// membership against a parameter list is kept as a prebuilt set test. A regular-expression match
// n.p =~ pattern against a constant pattern that compiles, whose every whole match starts with a
// known literal text (regex_literals.h), stays in the WHERE and pushes n.p STARTS WITH that text,
// claiming the pair only after every other conjunct has had its claim.
//
// A constant is a literal or a supplied parameter. Property maps are ordered by name, so the
// result is the same on every run.
//
// Pure functions; any thread may call them.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/binder/query_params.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

// A named node element of a MATCH with its label, in pattern and element order; a variable may
// appear more than once.
struct NodeBinding {
  std::string variable;
  std::optional<std::string> node_type;
};
using NodeBindings = std::vector<NodeBinding>;

// (node variable, property key) pairs.
using PropertyPairs = std::set<std::pair<std::string, std::string>>;

struct PushedEquality {
  std::string variable;
  std::string property;
  Value value;
};
struct PushedMembership {
  std::string variable;
  std::string property;
  std::vector<Value> values;
};
struct PushedBound {
  std::string variable;
  std::string property;
  ComparisonOp op = ComparisonOp::LessThan;  // LessThan, LessThanEq, GreaterThan or GreaterThanEq
  Value value;
};
struct PushedVariableEquality {
  std::string variable;
  std::string property;
  std::string other;
};
struct PushedNodePropertyEquality {
  std::string variable;
  std::string property;
  std::string other_variable;
  std::string other_property;
};
struct PushedStringMatch {
  std::string variable;
  std::string property;
  PropertyCondition matcher;  // StartsWith, EndsWith or Contains
};

struct PushdownPlan {
  std::vector<PushedEquality> equalities;
  std::vector<PushedMembership> memberships;
  std::vector<PushedBound> bounds;
  std::vector<PushedVariableEquality> variable_equalities;
  std::vector<PushedNodePropertyEquality> node_property_equalities;
  std::vector<PushedStringMatch> string_matchers;
  std::optional<Predicate> residual;  // none: nothing left to test

  // Whether any of the six lists holds an entry.
  [[nodiscard]] bool pushes_anything() const;
};

[[nodiscard]] NodeBindings match_node_bindings(const std::vector<Pattern>& patterns);
[[nodiscard]] PropertyPairs inline_property_pairs(const std::vector<Pattern>& patterns);

// The node variables of the MATCH and OPTIONAL MATCH clauses before `index` that are not node
// variables of the MATCH at `index` (`bindings`, its node bindings).
[[nodiscard]] NameSet outer_node_variables(const std::vector<Clause>& clauses, std::size_t index,
                                           const NodeBindings& bindings);

// The names WITH items, UNWIND and LOAD CSV introduce before `index`.
[[nodiscard]] NameSet projected_names_before(const std::vector<Clause>& clauses, std::size_t index);

[[nodiscard]] PushdownPlan split_pushable_predicates(const Predicate& predicate,
                                                     const NodeBindings& bindings,
                                                     const NameSet& outer_node_variables,
                                                     const NameSet& projected_names,
                                                     const QueryParams& parameters,
                                                     const PropertyPairs& inline_pairs);

// Writes the plan's lists into the patterns' inline maps (the first node element of each
// variable); a key already present is left as it is, except that a bound of the opposite
// direction merges with a one-sided bound into a range. True when every bound, variable equality
// and node-property equality was applied.
[[nodiscard]] bool apply_pushdown(std::vector<Pattern>& patterns, const PushdownPlan& plan);

// True when the predicate says nothing the inline conditions of `patterns` do not already say.
[[nodiscard]] bool where_restates_pattern(const Predicate& predicate,
                                          const std::vector<Pattern>& patterns,
                                          const QueryParams& parameters);

}  // namespace tarnel::engine::cypher
