// An ORDER BY that computes an aggregate after an aggregating RETURN is refused with advice: a
// projection to run instead. The advice quotes the sort key as written, even when its grouping-key
// parts were bound to the RETURN's aliases, so that the suggested query runs. People know others:
// p0 knows p1 twice, p2 and p3, and p6 knows p0; all five neighbours of p0 have an age.

#include <gtest/gtest.h>

#include <string>

#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace aggregate_sort_advice_test {
namespace {

// The projection between "(e.g. `" and "`)" in a refusal's text, or "" when it has none.
std::string suggested_projection(const std::string& refusal) {
  const std::string open = "(e.g. `";
  const auto begin = refusal.find(open);
  if (begin == std::string::npos) return {};
  const auto end = refusal.find("`)", begin);
  if (end == std::string::npos) return {};
  return refusal.substr(begin + open.size(), end - begin - open.size());
}

TEST(AggregateSortAdvice, TheSuggestedQueryRuns) {
  struct Case {
    const char* name;
    std::string match;
    std::string items;
    std::string order_key;
    std::string expected_rows;
  };
  const Case cases[] = {
      {"a grouping key under an alias inside the key",
       "MATCH (me:Person {name: 'p0'})--(you:Person)", "me.age AS age, count(you.age) AS cnt",
       "me.age + count(you.age)", "Int64(20) Int64(5) Int64(25) "},
      {"a grouping key's node under an alias", "MATCH (me:Person {name: 'p0'})--(you:Person)",
       "me AS who, count(you) AS cnt", "me.age * 10 + count(you)", "Node Int64(5) Int64(205) "},
      {"no alias to bind", "MATCH (me:Person {name: 'p0'})--(you:Person)",
       "me.age, count(you.age) AS cnt", "me.age - count(you.age)", "Int64(20) Int64(5) Int64(15) "},
  };
  fixtures::FixtureDir dir;
  const auto graph =
      match_test::make_graph(match_test::people_and_cities(), match_test::Backend::Memory, dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string refused = c.match + " RETURN " + c.items + " ORDER BY " + c.order_key;
    const auto refusal = execute_read(*graph, refused, {});
    ASSERT_FALSE(refusal);
    const std::string text = run_test::error_text(refusal.error());
    const std::string projection = suggested_projection(text);
    EXPECT_EQ(projection, "RETURN ..., " + c.order_key + " AS sort_key ORDER BY sort_key") << text;
    EXPECT_NE(text.find("'" + c.order_key + "'"), std::string::npos) << text;

    std::string suggested = projection;
    suggested.replace(0, std::string("RETURN ...").size(), c.match + " RETURN " + c.items);
    const auto answer = execute_read(*graph, suggested, {});
    ASSERT_TRUE(answer) << suggested << ": " << run_test::error_text(answer.error());
    ASSERT_EQ(answer->rows.size(), 1u);
    std::string row;
    for (const Value& v : answer->rows.front()) {
      const bool node = v.kind() == ValueKind::Node || v.kind() == ValueKind::NodeRef;
      row += (node ? std::string("Node") : debug_string(v)) + " ";
    }
    EXPECT_EQ(row, c.expected_rows);
  }
}

}  // namespace
}  // namespace aggregate_sort_advice_test
}  // namespace tarnel::engine::cypher
