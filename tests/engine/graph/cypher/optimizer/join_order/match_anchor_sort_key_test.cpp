/*
 * Computes the sort key that puts MATCH clauses pinned by an id equality ahead of the others. The
 * key is a pair: false in the first place means anchored, and since false sorts before true, plain
 * pair comparison brings those clauses forward. Conditions needing a particular form are written
 * straight into the parsed query before the key is taken.
 */
#include "engine/graph/cypher/optimizer/join_order/match_anchor_sort_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/graph/cypher/values/membership_set.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/plan_edits.h"

namespace tarnel::engine::cypher {
namespace match_anchor_sort_key_tests {
namespace {

// Replaces the "id" condition of the node named `variable` in the first clause.
std::function<void(CypherQuery&)> id_condition(std::string variable, PropertyCondition condition) {
  // The captures are copies, because the returned function runs later from the case table, after
  // the arguments of this call are gone.
  return [=](CypherQuery& q) {
    for (Pattern& pattern : testing::match_at(q, 0).patterns) {
      for (PatternElement& element : pattern.elements) {
        NodePattern* node = element.node();
        // The pointer is null for a relationship element, so it has to be tested before the
        // variable is read.
        if (node != nullptr && node->variable == variable) {
          // Starts from an empty property map, which drops conditions the node had before; the id
          // condition is then its sole entry.
          node->properties.emplace();
          node->properties->insert_or_assign("id", condition);
        }
      }
    }
  };
}

// A clause counts as anchored when every one of its patterns has an id equality with a literal or
// parameter at its first or last node. One free pattern out of two, or an id on a middle node, is
// not enough.
TEST(MatchAnchorSortKey, AnchorsOnAnIdEqualityAtAnEnd) {
  struct Case {
    const char* name;
    const char* match;
    std::function<void(CypherQuery&)> edit;
    bool anchored;
  };
  // Used by the cases whose query text already says everything.
  const auto none = [](CypherQuery&) {};
  const std::vector<Case> cases = {
      {"literal at the first node", "MATCH (a {id: 1})-->(b)", none, true},
      {"parameter at the first node", "MATCH (a {id: $x})-->(b)", none, true},
      {"the last node alone", "MATCH (a)-->(b {id: 1})", none, true},
      {"a single node", "MATCH (a {id: 1})", none, true},
      {"a middle node", "MATCH (a)-->(b {id: 1})-->(c)", none, false},
      {"another key", "MATCH (a {name: 'x'})-->(b)", none, false},
      {"one pattern of two", "MATCH (a {id: 1})-->(b), (c)", none, false},
      {"both patterns", "MATCH (a {id: 1})-->(b), (c {id: 2})", none, true},
      {"a range", "MATCH (a)-->(b)",
       id_condition("a", PropertyCondition::GreaterThan{Value::int64(1)}), false},
      {"an IN list", "MATCH (a)-->(b)",
       id_condition("a", PropertyCondition::In{membership_set_build({Value::int64(1)})}), false},
      {"equal to a variable", "MATCH (a)-->(b)",
       id_condition("a", PropertyCondition::EqualsVar{"x"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CypherQuery q = testing::parse_query(std::string(c.match) + " RETURN 1");
    c.edit(q);
    // The anchored flag is negated to give the first half of the pair. The second half is 0 here
    // for anchored and unanchored clauses alike, as the clause examined is the one at index 0.
    EXPECT_EQ(match_anchor_sort_key(q.clauses, 0),
              (std::pair<bool, std::uint64_t>{!c.anchored, 0}));
  }
}

// Clauses 1 and 2 are anchored and clause 0 is not, so the sorted order is 1, 2, 0. Between the
// two anchored ones the second half of the pair decides and keeps the written order.
TEST(MatchAnchorSortKey, SortsAnchoredClausesFirstInWrittenOrder) {
  const CypherQuery q = testing::parse_query(
      "MATCH (a)-->(b) MATCH (b {id: $x})-->(c) MATCH (c)-->(d {id: 4}) RETURN d");
  EXPECT_LT(match_anchor_sort_key(q.clauses, 1), match_anchor_sort_key(q.clauses, 0));
  EXPECT_LT(match_anchor_sort_key(q.clauses, 1), match_anchor_sort_key(q.clauses, 2));
  EXPECT_LT(match_anchor_sort_key(q.clauses, 2), match_anchor_sort_key(q.clauses, 0));
}

}  // namespace
}  // namespace match_anchor_sort_key_tests
}  // namespace tarnel::engine::cypher
