/*
 * Checks eval_property_condition, which answers a relationship condition with true, false or
 * unknown. A table of conditions runs against one fixed relationship, covering constants, type
 * sets, property comparisons, the logical connectives and tests on the end nodes. A second test
 * covers a self-loop, where the peer is both the start and the end.
 */
#include "engine/graph/cypher/exec/match/edge_condition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnel::engine::cypher {
namespace edge_condition_tests {
namespace {

using P = EdgeFilterPredicate;

// Shorthand for conditions on w; cases about another property spell the condition out.
P property(EdgeFilterOp op, Value value) { return P::Property{"w", op, std::move(value)}; }

TEST(EvalPropertyCondition, AnswersInThreeValues) {
  // The relationship under test: 4 → 7 of type 5, w = 2.5, tag = "alpha", nan = NaN, empty Null.
  const PropertyList properties{{InternedKey::of("w"), Value::float64(2.5)},
                                {InternedKey::of("tag"), Value::string("alpha")},
                                {InternedKey::of("nan"), Value::float64(std::nan(""))},
                                {InternedKey::of("empty"), Value::null()}};
  // peer_is_start tells which end the walk reaches: true makes the start node 4 the peer, false
  // the end node 7. Only the peer conditions at the end of the table depend on it.
  struct Case {
    const char* name;
    P condition;
    bool peer_is_start;
    TriBool expected;
  };
  std::vector<Case> cases;
  cases.push_back({"true", P::True{}, false, TriBool::True});
  cases.push_back({"false", P::False{}, false, TriBool::False});
  // Empty connectives give their neutral element: an And with nothing to refute it is true, an Or
  // with nothing to satisfy it is false.
  cases.push_back({"empty and", P::And{}, false, TriBool::True});
  cases.push_back({"empty or", P::Or{}, false, TriBool::False});
  cases.push_back({"type in", P::TypeIn{{InternedKey(3), InternedKey(5)}}, false, TriBool::True});
  cases.push_back({"type not in", P::TypeIn{{InternedKey(3)}}, false, TriBool::False});
  cases.push_back({"equal", property(EdgeFilterOp::Eq, Value::float64(2.5)), false, TriBool::True});
  cases.push_back({"equal across kinds", P::Property{"w", EdgeFilterOp::Ne, Value::int64(2)}, false,
                   TriBool::True});
  // 2.5 > 2 holds only if the integer is compared by its numeric value; cutting 2.5 down to 2
  // would make this false and the next case true.
  cases.push_back({"greater", property(EdgeFilterOp::Gt, Value::int64(2)), false, TriBool::True});
  cases.push_back(
      {"less or equal", property(EdgeFilterOp::Le, Value::int64(2)), false, TriBool::False});
  cases.push_back({"text against number is unknown",
                   P::Property{"tag", EdgeFilterOp::Gt, Value::int64(1)}, false, TriBool::Unknown});
  // NaN is still a number, so the comparison has an answer, false, unlike the text above, which
  // cannot be ordered against a number.
  cases.push_back({"nan against number is false",
                   P::Property{"nan", EdgeFilterOp::Gt, Value::int64(1)}, false, TriBool::False});
  cases.push_back({"missing property is unknown",
                   P::Property{"gone", EdgeFilterOp::Eq, Value::int64(1)}, false,
                   TriBool::Unknown});
  cases.push_back({"null property is unknown",
                   P::Property{"empty", EdgeFilterOp::Eq, Value::int64(1)}, false,
                   TriBool::Unknown});
  // Negation swaps true and false only. Turning unknown into true would let relationships without
  // the property pass a negated filter.
  cases.push_back({"not of unknown stays unknown",
                   P::Not{P(P::Property{"gone", EdgeFilterOp::Eq, Value::int64(1)})}, false,
                   TriBool::Unknown});
  cases.push_back({"starts with", P::Property{"tag", EdgeFilterOp::StartsWith, Value::string("al")},
                   false, TriBool::True});
  cases.push_back({"contains", P::Property{"tag", EdgeFilterOp::Contains, Value::string("ph")},
                   false, TriBool::True});
  // A text operator on a number answers false, not unknown, so its negation would be true.
  cases.push_back({"ends with on a number",
                   P::Property{"w", EdgeFilterOp::EndsWith, Value::string("5")}, false,
                   TriBool::False});
  // Here the null is on the condition's side: comparing w with null is unknown, and the true
  // operand cannot settle the And.
  cases.push_back({"and with unknown",
                   P::And{{P::True{}, property(EdgeFilterOp::Eq, Value::null())}}, false,
                   TriBool::Unknown});
  // The unknown operand comes first on purpose of the check: evaluation must go on past it, since
  // a later false decides the And. The Or below does the same with a later true.
  cases.push_back({"and with false",
                   P::And{{P::Property{"gone", EdgeFilterOp::Eq, Value::int64(1)}, P::False{}}},
                   false, TriBool::False});
  cases.push_back({"or with true",
                   P::Or{{P::Property{"gone", EdgeFilterOp::Eq, Value::int64(1)}, P::True{}}},
                   false, TriBool::True});
  cases.push_back({"or with unknown",
                   P::Or{{P::Property{"gone", EdgeFilterOp::Eq, Value::int64(1)}, P::False{}}},
                   false, TriBool::Unknown});
  // The relationship runs 4 -> 7, so node 4 is its start and not its end, whichever way it is
  // walked.
  cases.push_back({"start node is", P::StartNodeIs{4}, false, TriBool::True});
  cases.push_back({"end node is", P::EndNodeIs{4}, false, TriBool::False});
  cases.push_back(
      {"start node is peer walking against", P::StartNodeIsPeer{}, true, TriBool::True});
  cases.push_back(
      {"start node is peer walking along", P::StartNodeIsPeer{}, false, TriBool::False});
  cases.push_back({"end node is peer walking along", P::EndNodeIsPeer{}, false, TriBool::True});
  cases.push_back({"end node is peer walking against", P::EndNodeIsPeer{}, true, TriBool::False});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments after the condition are the type 5, the peer flag, the start 4, the end 7 and
    // the properties.
    EXPECT_EQ(eval_property_condition(c.condition, 5, c.peer_is_start, 4, 7, properties),
              c.expected);
  }
}

TEST(EvalPropertyCondition, SelfLoopIsPeerAtBothEnds) {
  for (const bool peer_is_start : {false, true}) {
    SCOPED_TRACE(peer_is_start);
    // Start and end are both node 3, so the peer is at either end whatever the flag says. Deciding
    // by the flag alone would fail one of the two conditions in each round.
    EXPECT_EQ(eval_property_condition(P::StartNodeIsPeer{}, 1, peer_is_start, 3, 3, {}),
              TriBool::True);
    EXPECT_EQ(eval_property_condition(P::EndNodeIsPeer{}, 1, peer_is_start, 3, 3, {}),
              TriBool::True);
  }
}

}  // namespace
}  // namespace edge_condition_tests
}  // namespace tarnel::engine::cypher
