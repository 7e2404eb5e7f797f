/*
 * Each WHERE text is parsed into a predicate inside a MATCH that binds both a and c, and the
 * predicate is then asked whether it mentions c.
 */
#include "engine/graph/cypher/exec/match/variable_mentions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/match/match_test_support.h"

namespace tarnel::engine::cypher {
namespace variable_mentions_tests {
namespace {

TEST(PredicateMentionsVariable, LooksIntoPlainFormsAndCountsOtherFormsAsMentions) {
  struct Case {
    std::string where;
    bool mentions_c;
  };
  // The CASE and EXISTS rows never name c and still expect true: such forms count as mentions, so
  // true may mean only that c was not ruled out. The paired rows differ in whether c appears among
  // the operands.
  const std::vector<Case> cases = {
      {"c.age > 1", true},
      {"a.age > 1", false},
      {"a.age > 1 AND (a.x = 2 OR NOT c.y = 3)", true},
      {"a.x = 1 XOR a.y = 2", false},
      {"c:Person", true},
      {"a:Person", false},
      {"a.x IN [1, c.y]", true},
      {"a.x IN [1, 2]", false},
      {"a.name STARTS WITH c.name", true},
      {"a.name CONTAINS 'x'", false},
      {"c IS NULL", true},
      {"a.x IS NOT NULL", false},
      {"size(c.tags) > $n", true},
      {"size(a.tags) + 1 > -$n", false},
      {"a.x = CASE WHEN a.y = 1 THEN 1 ELSE 2 END", true},
      {"EXISTS { (a)-->(b) }", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const Predicate p =
        match_clause_test::where_of("MATCH (a), (c) WHERE " + c.where + " RETURN a");
    EXPECT_EQ(predicate_mentions_variable(p, "c"), c.mentions_c);
  }
}

}  // namespace
}  // namespace variable_mentions_tests
}  // namespace tarnel::engine::cypher
