/*
 * Checks which columns a query returns and that the parts of a UNION or EXCEPT agree on them.
 * columns_of parses the text, hands its clauses and two lists of names to check_union_column_names
 * and prints the outcome as one string. The queries introduce, rename and drop names from clause
 * to clause, since the columns of RETURN * can be found only by following the names in order.
 */
#include "engine/graph/cypher/parser/return_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace return_columns_tests {
namespace {

using Names = std::vector<std::string>;

// The checked columns of `text` as "[a, b]", or "error: " and the message.
std::string columns_of(const std::string& text, const Names& imports = {}, const Names& kept = {}) {
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text;
  // The failure is already recorded; leaving here keeps a missing query from being read.
  if (!query) return "";
  auto columns = check_union_column_names(query->clauses, imports, kept);
  if (!columns) return "error: " + columns.error();
  std::string out = "[";
  for (std::size_t i = 0; i < columns->size(); ++i) out += (i ? ", " : "") + (*columns)[i];
  return out + "]";
}

TEST(ReturnColumns, FollowsNamesThroughTheClauses) {
  struct Case {
    const char* name;
    const char* query;
    // Names known before the first clause. They lead the columns of RETURN *, as z does in [z, b].
    Names imports;
    // Names that survive a WITH which does not mention them: with x both imported and kept, WITH 1
    // AS y RETURN * gives [y, x].
    Names kept;
    const char* expected;
  };
  // Names must agree in order and in letter case. Of three parts returning a, b and c the reported
  // pair is b and c, so the last pair is compared first. A part without RETURN counts as having no
  // columns. RETURN * lists names by first appearance, with path variables after the pattern's
  // own: (a)-[r]->(b), (a)-->(c) gives a, r, b, c. Both CALL forms end in [x, y], since x is there
  // from UNWIND and the body adds y.
  const Case cases[] = {
      {"union in other order",
       "RETURN 1 AS a, 2 AS b UNION RETURN 2 AS b, 1 AS a",
       {},
       {},
       "error: All sub queries in a UNION must have the same return column names (left side "
       "[\"a\", \"b\"] != right side [\"b\", \"a\"])."},
      {"union all passes", "RETURN 1 AS x UNION ALL RETURN 2 AS x", {}, {}, "[x]"},
      {"unaliased columns differ",
       "MATCH (n) RETURN n.name UNION MATCH (m) RETURN m.name",
       {},
       {},
       "error: All sub queries in a UNION must have the same return column names (left side "
       "[\"n.name\"] != right side [\"m.name\"])."},
      {"part without return",
       "RETURN 1 AS a UNION MATCH (a)",
       {},
       {},
       "error: All sub queries in a UNION must have the same return column names (left side "
       "[\"a\"] != right side [])."},
      {"except names its kind",
       "RETURN 1 AS a EXCEPT RETURN 1 AS b",
       {},
       {},
       "error: All sub queries in a EXCEPT must have the same return column names (left side "
       "[\"a\"] != right side [\"b\"])."},
      {"last pair first",
       "RETURN 1 AS a UNION RETURN 1 AS b UNION RETURN 1 AS c",
       {},
       {},
       "error: All sub queries in a UNION must have the same return column names (left side "
       "[\"b\"] != right side [\"c\"])."},
      {"with star keeps", "MATCH (a), (b) WITH a, b WITH * RETURN *", {}, {}, "[a, b]"},
      {"with drops", "MATCH (a), (b) WITH a RETURN *", {}, {}, "[a]"},
      {"pattern order", "MATCH (a)-[r]->(b), (a)-->(c) RETURN *", {}, {}, "[a, r, b, c]"},
      {"path variables last", "MATCH p = (a)-->(b) RETURN *", {}, {}, "[a, b, p]"},
      {"imports first", "MATCH (b) RETURN *", {"z"}, {}, "[z, b]"},
      {"kept across with", "WITH 1 AS y RETURN *", {"x"}, {"x"}, "[y, x]"},
      {"legacy drops", "WITH x WITH 1 AS y RETURN *", {"x"}, {}, "[y]"},
      {"unwind and call",
       "UNWIND [1] AS u CALL db.labels() YIELD label AS l RETURN *",
       {},
       {},
       "[u, l]"},
      {"named subquery",
       "UNWIND [1] AS x CALL (x) { WITH 1 AS y RETURN * } RETURN *",
       {},
       {},
       "[x, y]"},
      {"legacy subquery",
       "UNWIND [1] AS x CALL { WITH x WITH 1 AS y RETURN * } RETURN *",
       {},
       {},
       "[x, y]"},
      {"nested check fails",
       "CALL (*) { RETURN 1 AS a UNION RETURN 2 AS b } RETURN 1 AS one",
       {},
       {},
       "error: All sub queries in a UNION must have the same return column names (left side "
       "[\"a\"] != right side [\"b\"])."},
      {"no return", "MATCH (a)", {}, {}, "[]"},
      {"case matters",
       "RETURN 1 AS a UNION RETURN 1 AS A",
       {},
       {},
       "error: All sub queries in a UNION must have the same return column names (left side "
       "[\"a\"] != right side [\"A\"])."},
      {"quoted names",
       "RETURN 1 AS `a\"b` UNION RETURN 1 AS b",
       {},
       {},
       "error: All sub queries in a UNION must have the same return column names (left side "
       "[\"a\\\"b\"] != right side [\"b\"])."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(columns_of(c.query, c.imports, c.kept), c.expected);
  }
}

TEST(ReturnColumns, PushesEachNameOnce) {
  // Letter case counts, so B is added next to b, while the second a changes nothing and the first
  // keeps its place.
  Names names = {"a"};
  push_unique_name(names, "b");
  push_unique_name(names, "a");
  push_unique_name(names, "B");
  EXPECT_EQ(names, (Names{"a", "b", "B"}));
}

}  // namespace
}  // namespace return_columns_tests
}  // namespace tarnel::engine::cypher
