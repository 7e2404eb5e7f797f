/*
 * Evaluates collection function calls written as query text and compares the printed result or
 * error. Most tests hand a table of expressions to expect_all, which evaluates them on one fixture
 * and, where a variable is needed, one row. The tests of the work budget and of cancellation
 * instead change the fixture's executor before evaluating, so they take a fixture that is not
 * const. Budget use adds up within a fixture, which makes the order of calls matter there.
 */
#include "engine/graph/cypher/exec/functions/collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace collection_tests {
namespace {

using query_test::QueryFixture;

// The input is an expression and not a whole query; expected is the debug text of its value, or
// "error: " and the message.
struct Case {
  const char* input;
  std::string expected;
};

// The row defaults to an empty one, enough for expressions without variables. A test that names a
// variable has to pass a row that binds it.
void expect_all(const QueryFixture& f, const std::vector<Case>& cases, const ResultRow& row = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(f.eval(c.input, row), c.expected);
  }
}

// The division by zero serves as a probe: had an argument been evaluated, its error would show.
// reverse(1 / 0, 2) reports the argument count instead, so the count is checked first. size('ab',
// 1 / 0) gives 2, as extra arguments are accepted there and left unevaluated.
TEST(CollectionFunctions, CheckArityBeforeEvaluating) {
  const QueryFixture f;
  expect_all(
      f, {
             {"size()", "error: size() requires at least one argument"},
             {"length()", "error: length() requires at least one argument"},
             {"reverse()", "error: reverse() requires 1 argument"},
             {"reverse(1 / 0, 2)", "error: reverse() requires 1 argument"},
             {"head()", "error: head() requires 1 argument"},
             {"last(1, 2)", "error: last() requires 1 argument"},
             {"range(1)", "error: range() requires 2 or 3 arguments: range(start, end[, step])"},
             {"range(1, 2, 3, 1 / 0)",
              "error: range() requires 2 or 3 arguments: range(start, end[, step])"},
             {"size('ab', 1 / 0)", "Int64(2)"},
         });
}

// Text is measured in characters: the é takes two bytes in UTF-8, so 'héllo' has six bytes but
// size 5. A text shaped like a list stays a text here and '[1,2,3]' counts 7, unlike in head(),
// last() and reverse(). A null inside a list counts as an item, while size(null) is Null.
TEST(CollectionFunctions, MeasureListsMapsAndCharacters) {
  const QueryFixture f;
  expect_all(f, {
                    {"size('héllo')", "Int64(5)"},
                    {"size('[1,2,3]')", "Int64(7)"},
                    {"size([1, null, 3])", "Int64(3)"},
                    {"size({a: 1, b: 2})", "Int64(2)"},
                    {"size(null)", "Null"},
                    {"size(12)", "Null"},
                    {"length('abc')", "Int64(3)"},
                    {"length([1])", "Int64(1)"},
                });
}

TEST(CollectionFunctions, LengthReadsABoundPathsHopCount) {
  const QueryFixture f;
  ResultRow row;
  PathBinding path;
  path.start = 0;
  path.hops = 3;
  path.steps = {{0, 1, 0}, {0, 2, 1}, {0, 3, 2}};
  // Binds the path under the name the expressions use. The row must then reach expect_all, or p
  // would have no binding.
  bindings_insert_path(row.path_bindings, "p", path);
  expect_all(f,
             {
                 {"length(p)", "Int64(3)"},
                 {"size(p)", "Null"},
             },
             row);
}

// Arguments are evaluated from left to right up to the first value that is not null. The failing
// division is harmless after the 1 but decides the result when it comes before it.
TEST(CollectionFunctions, CoalesceStopsAtTheFirstValue) {
  const QueryFixture f;
  expect_all(f, {
                    {"coalesce()", "Null"},
                    {"coalesce(null, null)", "Null"},
                    {"coalesce(null, 1, 1 / 0)", "Int64(1)"},
                    {"coalesce(null, 1 / 0, 1)", "error: Integer division by zero"},
                });
}

// A text is first tried as a list, with outer spaces ignored, and reversed by items; other text is
// reversed by characters. Reversing bytes would split the é of 'héllo' into invalid UTF-8. A
// number is reversed through its text, so 123 gives the string "321".
TEST(CollectionFunctions, ReverseListsTextsAndListShapedTexts) {
  const QueryFixture f;
  expect_all(f, {
                    {"reverse('[1, 2, 3]')", "List([Int64(3), Int64(2), Int64(1)])"},
                    {"reverse(' [] ')", "List([])"},
                    {"reverse('abc')", "String(\"cba\")"},
                    {"reverse('héllo')", "String(\"olléh\")"},
                    {"reverse(123)", "String(\"321\")"},
                    {"reverse([1, 'a'])", "List([String(\"a\"), Int64(1)])"},
                    {"reverse(null)", "Null"},
                });
}

// Text that is not list-shaped gives Null here, whereas reverse() falls back to its characters. In
// the last('[1, \\'a\\']') row the query parser sees \' inside a quoted text, so the list text is
// [1, 'a'].
TEST(CollectionFunctions, HeadAndLastReadListShapedTexts) {
  const QueryFixture f;
  expect_all(f, {
                    {"head('[3, 4]')", "Int64(3)"},
                    {"head([])", "Null"},
                    {"head(5)", "Null"},
                    {"head('abc')", "Null"},
                    {"head(null)", "Null"},
                    {"last('[1, \\'a\\']')", "String(\"a\")"},
                    {"last([1, 2])", "Int64(2)"},
                });
}

// The lowest integer is written as -9223372036854775807 - 1 because its magnitude does not fit a
// signed 64-bit integer. With a step of 2^62 from there the list ends at 2^62: one more step would
// be 2^63, so the loop must stop without overflowing. From 0 to the maximum by 2 there are 2^62
// items, whose byte size at 32 each no longer fits 64 bits. 8388609 items take 268435488 bytes,
// one item above the limit.
TEST(RangeFunction, StepsFromStartToEndInclusive) {
  const QueryFixture f;
  expect_all(f, {
                    {"range(1, 5)", "List([Int64(1), Int64(2), Int64(3), Int64(4), Int64(5)])"},
                    {"range(5, 1)", "List([])"},
                    {"range(5, 1, -2)", "List([Int64(5), Int64(3), Int64(1)])"},
                    {"range(0, 10, 3)", "List([Int64(0), Int64(3), Int64(6), Int64(9)])"},
                    {"range(1, 1)", "List([Int64(1)])"},
                    {"range('1', '3')", "List([Int64(1), Int64(2), Int64(3)])"},
                    {"range(1.9, 3)", "List([Int64(1), Int64(2), Int64(3)])"},
                    {"range(1, 5, 0)", "error: range() step must not be zero"},
                    {"range('x', 3)", "error: Cannot convert 'x' to integer"},
                    {"range(true, 3)", "error: Expected integer, got Boolean(true)"},
                    {"range(-9223372036854775807 - 1, 9223372036854775807)",
                     "error: range() cardinality exceeds this platform's limits"},
                    {"range(-9223372036854775807 - 1, 9223372036854775807, 4611686018427387904)",
                     "List([Int64(-9223372036854775808), Int64(-4611686018427387904), Int64(0), "
                     "Int64(4611686018427387904)])"},
                    {"range(9223372036854775807, -9223372036854775807 - 1, -4611686018427387904)",
                     "List([Int64(9223372036854775807), Int64(4611686018427387903), "
                     "Int64(-1), Int64(-4611686018427387905)])"},
                    {"range(0, 9223372036854775807, 2)", "error: range() allocation size overflow"},
                    {"range(0, 8388608)",
                     "error: range() would materialize 8388609 items (268435488 bytes), "
                     "exceeding the 256 MiB collection safety limit"},
                });
}

// 8388608 items of 32 bytes are exactly 268435456 bytes, so a size equal to the limit is still
// allowed.
TEST(RangeFunction, BuildsTheLargestAllowedList) {
  // Each query gets its own budget: the items of one range() count against the query's total.
  EXPECT_EQ(QueryFixture().eval("size(range(0, 8388607))"), "Int64(8388608)");
  EXPECT_EQ(QueryFixture().eval("last(range(0, 8388607))"), "Int64(8388607)");
}

TEST(RangeFunction, ChargesTheWorkBudgetBeforeBuilding) {
  QueryFixture f;
  f.executor().work_budget = std::make_shared<WorkBudget>(100);
  // A single range larger than the budget is refused with its own text, and its 101 items are not
  // kept on the account: the next query still gets 60 of the 100.
  EXPECT_EQ(f.eval("range(1, 101)"),
            "error: Query produced 101 work units while executing range(), exceeding the "
            "max_work_units budget of 100. Add a LIMIT clause or raise max_work_units.");
  EXPECT_EQ(f.eval("size(range(1, 60))"), "Int64(60)");
  // The 60 items of the previous call count as well, so the total is 120 and the message speaks of
  // consumed items, although this range alone would fit.
  EXPECT_EQ(f.eval("range(1, 60)"),
            "error: Query consumed 120 collection items while executing range(), exceeding the "
            "max_work_units budget of 100. Add a LIMIT clause or raise max_work_units.");
}

TEST(RangeFunction, StopsOnACancelledQuery) {
  QueryFixture f;
  CancelFlag flag;
  // Cancelled before the evaluation starts, so no thread or timing is involved. Even a range of
  // three items has to notice it.
  flag.cancel();
  f.executor().cancel = flag;
  EXPECT_EQ(f.eval("range(1, 3)"), "error: Query cancelled");
}

}  // namespace
}  // namespace collection_tests
}  // namespace tarnel::engine::cypher
