// A long list a row holds is read in place where the query only measures or walks it (size(l),
// [x IN l ...]) and moves from one clause to the next where nothing else reads it (WITH l): the
// rows equal those of the same query reading a copy of the list (l + []), with nulls, texts beside
// numbers, maps, nested and repeated lists, a filter or a map that reads the list itself, the
// walked name reused, and lists short and long.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace held_lists_tests {
namespace {

struct Pair {
  const char* query;
  const char* copied;  // the same query reading copies of the list
};

#define TARNEL_LISTS                                                                           \
  "UNWIND [0, 3, 63, 64, 200] AS n WITH n, [i IN range(1, n) | CASE WHEN i % 7 = 0 THEN null " \
  "WHEN i % 5 = 0 THEN toString(i) WHEN i % 11 = 0 THEN {k: i} ELSE i END] AS l "

const Pair kPairs[] = {
    {TARNEL_LISTS "RETURN n, size(l) AS s, [x IN l WHERE x > 10] AS big",
     TARNEL_LISTS "RETURN n, size(l + []) AS s, [x IN (l + []) WHERE x > 10] AS big"},
    {TARNEL_LISTS "RETURN n, [x IN l WHERE x IS NOT NULL | [x, n]] AS pairs",
     TARNEL_LISTS "RETURN n, [x IN (l + []) WHERE x IS NOT NULL | [x, n]] AS pairs"},
    {TARNEL_LISTS "RETURN n, [x IN l WHERE size(l) > 100 AND x = 3] AS f, [x IN l | l[0]] AS m",
     TARNEL_LISTS "RETURN n, [x IN (l + []) WHERE size(l) > 100 AND x = 3] AS f, [x IN (l + []) | "
                  "l[0]] AS m"},
    {TARNEL_LISTS "RETURN n, [l IN l WHERE l > 60] AS same, [x IN l WHERE x > size([y IN l WHERE y "
                  "> 150])] AS nested",
     TARNEL_LISTS
     "RETURN n, [l IN reverse(reverse(l)) WHERE l > 60] AS same, [x IN reverse(reverse(l)) WHERE x "
     "> size([y IN reverse(reverse(l)) WHERE y > 150])] AS nested"},
    {TARNEL_LISTS "RETURN n, [x IN l WHERE x.k > 50 | x.k] AS ks, size([x IN l WHERE x STARTS WITH "
                  "'1']) AS texts",
     TARNEL_LISTS
     "RETURN n, [x IN (l + []) WHERE x.k > 50 | x.k] AS ks, size([x IN (l + []) WHERE x "
     "STARTS WITH '1']) AS texts"},
    // A list passed on by a WITH: read again in the same WITH, renamed, sorted after, filtered.
    {TARNEL_LISTS "WITH n, l, size(l) AS s RETURN n, s, l",
     TARNEL_LISTS "WITH n, l + [] AS l, size(l) AS s RETURN n, s, l"},
    {TARNEL_LISTS "WITH l AS a, l AS b, n RETURN n, size(a) AS x, b[-1] AS y",
     TARNEL_LISTS "WITH l + [] AS a, l + [] AS b, n RETURN n, size(a) AS x, b[-1] AS y"},
    {TARNEL_LISTS "WITH n, l ORDER BY size(l) DESC RETURN n, l[3] AS third",
     TARNEL_LISTS "WITH n, l + [] AS l ORDER BY size(l) DESC RETURN n, l[3] AS third"},
    {TARNEL_LISTS "WITH n, l WHERE size(l) > 10 WITH l, n RETURN n, [x IN l WHERE x < 5] AS low",
     TARNEL_LISTS "WITH n, l + [] AS l WHERE size(l) > 10 WITH l + [] AS l, n RETURN n, [x IN (l + "
                  "[]) WHERE x < 5] AS low"},
    {TARNEL_LISTS "WITH n, l, l AS again RETURN n, size(l) + size(again) AS twice",
     TARNEL_LISTS "WITH n, l + [] AS l, l + [] AS again RETURN n, size(l) + size(again) AS twice"},
};

#undef TARNEL_LISTS

TEST(HeldLists, ReadInPlaceGiveTheRowsOfCopies) {
  run_test::RunFixture fixture;
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.query);
    for (const bool parallel : {false, true}) {
      const std::vector<std::string> copied =
          run_test::read_row_texts(fixture.graph(), pair.copied, nullptr, parallel);
      ASSERT_FALSE(copied.empty());
      EXPECT_EQ(run_test::read_row_texts(fixture.graph(), pair.query, nullptr, parallel), copied);
    }
  }
}

// An item that fails after a list moved to its column leaves the query's error, as reading a copy
// does.
TEST(HeldLists, AFailingItemAfterAMovedListFailsAlike) {
  run_test::RunFixture fixture;
  const char* const texts[] = {
      "UNWIND [100] AS n WITH n, range(1, n) AS l WITH l, n / 0 AS z RETURN l",
      "UNWIND [100] AS n WITH n, range(1, n) AS l WITH l + [] AS l, n / 0 AS z RETURN l",
  };
  std::vector<std::string> errors;
  for (const char* text : texts) {
    auto result = execute_read(fixture.graph(), text, ExecuteOptions{});
    ASSERT_FALSE(result.has_value()) << text;
    errors.push_back(run_test::error_text(result.error()));
  }
  EXPECT_EQ(errors[0], errors[1]);
}

}  // namespace
}  // namespace held_lists_tests
}  // namespace tarnel::engine::cypher
