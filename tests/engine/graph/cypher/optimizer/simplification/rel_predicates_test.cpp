/*
 * Splits WHERE conditions on a relationship pattern into a filter that needs only the relationship
 * and a residual that still has to be tested afterwards. Each case states both halves, and both
 * are compared through debug_string. A second test covers the joining of two such filters with
 * AND, where neutral operands vanish and nested lists are flattened.
 */
#include "engine/graph/cypher/optimizer/simplification/rel_predicates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"

namespace tarnel::engine::cypher {
namespace rel_predicates_tests {
namespace {

using R = EdgeFilterPredicate;

// The fixed pattern makes r the relationship and p the node at its far end, which are the names
// handed to the extraction below.
Predicate where(const std::string& condition) {
  return testing::first_where("MATCH (n)-[r]->(p) WHERE " + condition + " RETURN n");
}

R property(const char* name, EdgeFilterOp op, Value value) {
  return R::Property{name, op, std::move(value)};
}

R type_in(std::vector<std::string_view> names) {
  R::TypeIn t;
  for (std::string_view n : names) t.types.push_back(InternedKey::of(n));
  return t;
}

TEST(ExtractRelPredicate, TakesTheConjunctsThatTestOnlyTheRelationship) {
  QueryParams params;
  // Only $min has a value, so `r.w > $min` is taken with the constant 3 while `r.w > $max` has to
  // stay in the residual.
  params.emplace("min", Value::int64(3));
  struct Case {
    const char* name;
    const char* where;
    R taken;
    const char* residual;  // nullptr: the neutral residual
  };
  // Conjuncts of an AND are judged one by one, but an OR is taken whole or not at all: keeping
  // only `r.since > 2000` from `r.since > 2000 OR n.x = 1` would lose relationships whose node has
  // x = 1. `5 < r.weight` is turned round into weight > 5. Conditions that are not taken come back
  // unchanged, with True as the filter.
  const std::vector<Case> cases = {
      {"property and a node test", "r.weight > 5 AND n.name = 'x'",
       property("weight", EdgeFilterOp::Gt, Value::int64(5)), "n.name = 'x'"},
      {"mirrored", "5 < r.weight", property("weight", EdgeFilterOp::Gt, Value::int64(5)), nullptr},
      {"null constant", "r.weight = null", R::True{}, "r.weight = null"},
      {"type equality", "type(r) = 'KNOWS'", type_in({"KNOWS"}), nullptr},
      {"type inequality", "type(r) <> 'KNOWS'", R::Not{Box<R>(type_in({"KNOWS"}))}, nullptr},
      {"type list", "type(r) IN ['A', 'B']", type_in({"A", "B"}), nullptr},
      {"type list with a variable", "type(r) IN ['A', x]", R::True{}, "type(r) IN ['A', x]"},
      {"or of two properties", "r.since > 2000 OR r.active = true",
       R::Or{{property("since", EdgeFilterOp::Gt, Value::int64(2000)),
              property("active", EdgeFilterOp::Eq, Value::boolean(true))}},
       nullptr},
      {"or with a node test", "r.since > 2000 OR n.x = 1", R::True{}, "r.since > 2000 OR n.x = 1"},
      {"start node is the peer", "startNode(r) = p", R::StartNodeIsPeer{}, nullptr},
      {"end node is the peer", "endnode(r) = p", R::EndNodeIsPeer{}, nullptr},
      {"start node is another node", "startNode(r) = n", R::True{}, "startNode(r) = n"},
      {"prefix", "r.name STARTS WITH 'A'",
       property("name", EdgeFilterOp::StartsWith, Value::string("A")), nullptr},
      {"empty prefix", "r.name STARTS WITH ''", R::True{}, "r.name STARTS WITH ''"},
      {"parameter", "r.w > $min", property("w", EdgeFilterOp::Gt, Value::int64(3)), nullptr},
      {"missing parameter", "r.w > $max", R::True{}, "r.w > $max"},
      {"all taken", "r.a = 1 AND r.b <= 2",
       R::And{{property("a", EdgeFilterOp::Eq, Value::int64(1)),
               property("b", EdgeFilterOp::Le, Value::int64(2))}},
       nullptr},
      {"negation", "NOT r.a = 1", R::Not{Box<R>(property("a", EdgeFilterOp::Eq, Value::int64(1)))},
       nullptr},
      {"xor", "r.a = 1 XOR r.b = 2", R::True{}, "r.a = 1 XOR r.b = 2"},
      {"regex", "r.a =~ 'x'", R::True{}, "r.a =~ 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Passing "p" as the peer is what lets `startNode(r) = p` become a filter, while the same test
    // against n remains residual.
    const auto [taken, residual] = extract_rel_predicate(where(c.where), "r", "p", params);
    EXPECT_EQ(debug_string(taken), debug_string(c.taken));
    EXPECT_EQ(debug_string(residual),
              c.residual ? debug_string(where(c.residual)) : debug_string(neutral_residual()));
  }
  // Pins the form of the neutral residual itself, since the loop above compares against it without
  // showing what it is.
  EXPECT_EQ(debug_string(neutral_residual()), debug_string(where("true = true")));
}

// Flattening keeps operand order and repeats: And{a, b} joined with a gives And{a, b, a}, and b
// joined with And{a, b} gives And{b, a, b}. True disappears on either side, and False absorbs the
// other operand.
TEST(AndRelPredicates, SimplifiesAndFlattens) {
  const R a = property("a", EdgeFilterOp::Eq, Value::int64(1));
  const R b = property("b", EdgeFilterOp::Eq, Value::int64(2));
  EXPECT_EQ(debug_string(and_rel_predicates(R::True{}, a)), debug_string(a));
  EXPECT_EQ(debug_string(and_rel_predicates(a, R::True{})), debug_string(a));
  EXPECT_EQ(debug_string(and_rel_predicates(a, R::False{})), debug_string(R(R::False{})));
  EXPECT_EQ(debug_string(and_rel_predicates(R::And{{a, b}}, a)),
            debug_string(R(R::And{{a, b, a}})));
  EXPECT_EQ(debug_string(and_rel_predicates(b, R::And{{a, b}})),
            debug_string(R(R::And{{b, a, b}})));
}

}  // namespace
}  // namespace rel_predicates_tests
}  // namespace tarnel::engine::cypher
