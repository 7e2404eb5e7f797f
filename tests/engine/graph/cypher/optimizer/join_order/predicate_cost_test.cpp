/*
 * Pins the relative weights given to WHERE predicates and the operand swaps that follow from them.
 * A predicate's cost is added up over its parts, and the reordering puts the cheaper operand of
 * AND or OR in front. The exact numbers matter because a small shift can turn a swap into a tie or
 * reverse it.
 */
#include "engine/graph/cypher/optimizer/join_order/predicate_cost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"

namespace tarnel::engine::cypher {
namespace predicate_cost_tests {
namespace {

using testing::first_where;

// The costs are abstract units for comparison, not times. Where a case is written as a sum, the
// terms show the comparison, its operands and any call separately.
TEST(PredicateCost, WeighsTestsByTheWorkTheyDo) {
  struct Case {
    const char* name;
    const char* where;
    std::uint32_t cost;
  };
  // For n.age > 3 the comparison adds 1, the property 2 and the literal 1, giving 4. STARTS WITH
  // makes it 5, and joining the two with AND gives 4 + 5 = 9, as the connective itself is free.
  const std::vector<Case> cases = {
      {"property against literal", "n.age > 3", 4},
      {"string test", "n.name STARTS WITH 'A'", 5},
      {"substring test", "n.name CONTAINS 'A'", 6},
      {"lower-cased call name weighs 3", "toLower(n.name) = 'x'", 7},
      {"connectives add nothing", "n.age > 3 AND n.name STARTS WITH 'A'", 9},
      {"not adds one", "NOT n.age > 3", 5},
      {"unknown function weighs 5", "split(n.name, ',') = 'x'", 1 + (5 + 2 + 1) + 1},
      {"in list counts its items", "n.x IN [1, 2, 3]", 6},
      {"in expression", "n.x IN $xs", 10},
      {"null test", "n.x IS NULL", 2},
      {"exists", "EXISTS { (n)-->() }", 100},
      {"label check", "n:Person", 1},
      {"vector score", "vector_score(n, 'e', $q) > 0.5", 1 + (200 + 1 + 1 + 1) + 1},
      {"arithmetic", "n.a + 1 = 2", 1 + (1 + 2 + 1) + 1},
      {"case", "CASE WHEN n.a = 1 THEN 2 ELSE 3 END = 2", 1 + (2 + 1 + 1) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("MATCH (n) WHERE ") + c.where + " RETURN n";
    EXPECT_EQ(predicate_cost(first_where(text)), c.cost);
  }
}

// Swapping needs a strictly cheaper right operand, so the result is stable for ties.
TEST(ReorderPredicateByCost, PutsTheCheaperOperandOfAndAndOrFirst) {
  struct Case {
    const char* name;
    const char* where;
    const char* expected;
  };
  // CONTAINS costs 6 and ENDS WITH 5, so the end test moves forward; n.b = 2 and n.a = 1 both cost
  // 4 and stay put. XOR keeps its order even with 5 before 4, while NOT passes the reordering on
  // to the operand inside it.
  const std::vector<Case> cases = {
      {"cheaper first stays", "n.age > 3 AND n.name STARTS WITH 'A'",
       "n.age > 3 AND n.name STARTS WITH 'A'"},
      {"dearer first swaps", "n.name STARTS WITH 'A' AND n.age > 3",
       "n.age > 3 AND n.name STARTS WITH 'A'"},
      {"exists goes last", "EXISTS { (n)-->() } AND n.x = 1", "n.x = 1 AND EXISTS { (n)-->() }"},
      {"or swaps too", "n.name ENDS WITH 'A' OR n.x = 1", "n.x = 1 OR n.name ENDS WITH 'A'"},
      {"substring test after an end test", "n.name CONTAINS 'py' AND n.name ENDS WITH '-doc'",
       "n.name ENDS WITH '-doc' AND n.name CONTAINS 'py'"},
      {"end test first stays", "n.name STARTS WITH 'lib' AND n.name CONTAINS 'ocaml'",
       "n.name STARTS WITH 'lib' AND n.name CONTAINS 'ocaml'"},
      {"equal costs keep the written order", "n.b = 2 AND n.a = 1", "n.b = 2 AND n.a = 1"},
      {"xor never swaps", "n.name STARTS WITH 'A' XOR n.age > 3",
       "n.name STARTS WITH 'A' XOR n.age > 3"},
      {"not reorders its operand", "NOT (n.name STARTS WITH 'A' AND n.age > 3)",
       "NOT (n.age > 3 AND n.name STARTS WITH 'A')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto where = [](const char* p) {
      return first_where(std::string("MATCH (n) WHERE ") + p + " RETURN n");
    };
    // The expected text is parsed but not reordered, then printed the same way, so the comparison
    // depends on structure and not on spacing or parentheses in the source text.
    EXPECT_EQ(debug_string(reorder_predicate_by_cost(where(c.where))),
              debug_string(where(c.expected)));
  }
}

}  // namespace
}  // namespace predicate_cost_tests
}  // namespace tarnel::engine::cypher
