/*
 * Runs parsed query text through the helpers that recognise a RETURN, ORDER BY, LIMIT tail sorted
 * by one scoring call. The clause list is addressed by position: with a single MATCH in front,
 * RETURN sits at index 1 and ORDER BY at index 2. Matching inspects that tail and yields a
 * description of it, while taking cuts the tail out of the list and hands back the RETURN. Column
 * text and sort key resolution are tested separately, since they link an ORDER BY expression to
 * the RETURN item it repeats or names by alias.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/fusion/fusion_keys.h"
#include "engine/graph/cypher/optimizer/fusion/topk/scored_order_limit.h"
#include "engine/graph/cypher/optimizer/fusion/topk/sort_keys.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"

namespace tarnel::engine::cypher {
namespace topk_shapes_tests {
namespace {

using testing::parse_query;

// The text acts as a key for comparing items, so these expectations fix which spellings count as
// the same column.
TEST(FusionKeyText, NamesVariablesPropertiesAndCalls) {
  // Takes the last clause as the RETURN and reads just its first item, so an argument holding
  // several items would be tested on the first alone.
  const auto item_text = [](const char* item) {
    CypherQuery q = parse_query(std::string("MATCH (n) RETURN ") + item);
    return return_item_column_text(q.clauses.back().as<Clause::Return>()->clause.items.front());
  };
  EXPECT_EQ(item_text("n"), "n");
  EXPECT_EQ(item_text("n.title"), "n.title");
  // The literal and the parameter are expected in their debug form, built here with the same
  // printer, so a change in how values print does not break the test.
  EXPECT_EQ(item_text("vector_score(n, 'e', $q)"),
            "vector_score(n, " + debug_string(Expression(Expression::Literal{Value::string("e")})) +
                ", " + debug_string(Expression(Expression::Parameter{"q"})) + ")");
  // DISTINCT leaves no trace in the text: count(DISTINCT n) and count(n) come out equal, so the
  // text alone cannot tell the two apart.
  EXPECT_EQ(item_text("count(DISTINCT n)"), "count(n)");
  // An alias replaces the expression text entirely.
  EXPECT_EQ(item_text("n.a AS x"), "x");
  EXPECT_TRUE(name_in_list("b", {"a", "b"}));
  EXPECT_FALSE(name_in_list("c", {"a", "b"}));
}

TEST(MatchScoredOrderLimit, RecognisesAScoreOrderedByAndLimited) {
  struct Case {
    const char* name;
    const char* query;
    std::optional<std::uint64_t> item;  // the expected score item, when the shape is taken
    // Kept apart from the item index because an empty index has two readings: the shape was
    // refused, or it was taken with the score call written in ORDER BY and absent from the RETURN
    // items.
    bool taken;
    std::int64_t limit;
    bool descending;
    // Without a NULLS clause this follows the direction: nulls come last when ascending and first
    // when descending. An explicit NULLS FIRST overrides that, as the third case shows for an
    // ascending key.
    bool nulls_last;
  };
  // The first three cases are taken; each later one spoils a single condition, such as a limit of
  // 0, a limit known only at run time, or a second sort key.
  const std::vector<Case> cases = {
      {"score item by alias",
       "MATCH (n) RETURN n.title, vector_score(n, 'e', $q) AS s ORDER BY s DESC LIMIT 5", 1, true,
       5, true, false},
      {"score call as the key",
       "MATCH (n) RETURN n.title ORDER BY vector_score(n, 'e', $q) LIMIT 3", std::nullopt, true, 3,
       false, true},
      {"nulls given",
       "MATCH (n) RETURN vector_score(n, 'e', $q) AS s ORDER BY s NULLS FIRST LIMIT 2", 0, true, 2,
       false, false},
      {"limit zero", "MATCH (n) RETURN vector_score(n, 'e', $q) AS s ORDER BY s LIMIT 0",
       std::nullopt, false, 0, false, false},
      {"limit parameter", "MATCH (n) RETURN vector_score(n, 'e', $q) AS s ORDER BY s LIMIT $k",
       std::nullopt, false, 0, false, false},
      {"distinct", "MATCH (n) RETURN DISTINCT vector_score(n, 'e', $q) AS s ORDER BY s LIMIT 2",
       std::nullopt, false, 0, false, false},
      {"aggregate item",
       "MATCH (n) RETURN count(n) AS c, vector_score(n, 'e', $q) AS s ORDER BY s LIMIT 2",
       std::nullopt, false, 0, false, false},
      {"two keys", "MATCH (n) RETURN vector_score(n, 'e', $q) AS s ORDER BY s, n.x LIMIT 2",
       std::nullopt, false, 0, false, false},
      {"another function", "MATCH (n) RETURN text_bm25(n, 'e', 'q') AS s ORDER BY s LIMIT 2",
       std::nullopt, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CypherQuery q = parse_query(c.query);
    const auto shape = match_scored_order_limit(q.clauses, 1, "vector_score");
    ASSERT_EQ(shape.has_value(), c.taken);
    // A refused case ends here, so the limit and ordering values in its row are placeholders that
    // are not compared.
    if (!shape) continue;
    EXPECT_EQ(shape->score_item_index, c.item);
    EXPECT_EQ(shape->limit, c.limit);
    EXPECT_EQ(shape->descending, c.descending);
    EXPECT_EQ(shape->nulls_last, c.nulls_last);
    EXPECT_TRUE(shape->score_call.is<Expression::FunctionCall>());
  }
}

// Taking is all or nothing: either RETURN, ORDER BY and LIMIT leave the list together, or the list
// stays as it was.
TEST(TakeScoredReturn, RemovesTheThreeClausesOrNothing) {
  CypherQuery q =
      parse_query("MATCH (n) RETURN vector_score(n, 'e', $q) AS s ORDER BY s DESC LIMIT 5");
  ASSERT_TRUE(match_scored_order_limit(q.clauses, 1, "vector_score"));
  const auto taken = take_scored_return(q.clauses, 1);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->items.size(), 1U);
  // Four clauses were parsed and three removed, which leaves the MATCH.
  EXPECT_EQ(q.clauses.size(), 1U);

  CypherQuery other = parse_query("MATCH (n) WITH n ORDER BY n.x LIMIT 5 RETURN n");
  // Rendered before the two refused calls and compared afterwards, which would expose a call that
  // removed something before giving up.
  const std::string before = render_clauses(other.clauses);
  EXPECT_FALSE(take_scored_return(other.clauses, 1).has_value()) << "not a RETURN at the index";
  EXPECT_FALSE(take_scored_return(other.clauses, 3).has_value()) << "past the end";
  EXPECT_EQ(render_clauses(other.clauses), before);
}

TEST(ResolveSortKeys, TiesKeysToReturnItemsAndRefusesAliasReads) {
  // Relies on the fixed layout MATCH, RETURN, ORDER BY; a query with a clause in between would
  // make the casts address the wrong clause.
  const auto keys = [](const char* query) {
    CypherQuery q = parse_query(query);
    return resolve_sort_keys(q.clauses[2].as<Clause::OrderBy>()->clause.items,
                             q.clauses[1].as<Clause::Return>()->clause.items);
  };
  // Covers three ways to resolve: t finds item 0 by its alias, n.x finds item 1 by the same
  // expression, and n.y matches no item, so its index stays empty while the key is still accepted.
  const auto resolved = keys("MATCH (n) RETURN n.title AS t, n.x ORDER BY t DESC, n.x, n.y");
  ASSERT_TRUE(resolved.has_value());
  ASSERT_EQ(resolved->size(), 3U);
  EXPECT_EQ((*resolved)[0].return_item, 0U);
  // The key carries the expression behind the alias, n.title, and not the name t.
  EXPECT_EQ(debug_string((*resolved)[0].expression),
            debug_string(Expression(Expression::PropertyAccess{"n", "title"})));
  EXPECT_FALSE((*resolved)[0].ascending);
  EXPECT_EQ((*resolved)[0].nulls, NullsOrder::First);
  EXPECT_EQ((*resolved)[1].return_item, 1U);
  EXPECT_EQ((*resolved)[1].nulls, NullsOrder::Last);
  EXPECT_FALSE((*resolved)[2].return_item.has_value());
  // The key b stands for a + 1, which reads the alias a of the same RETURN, so the whole
  // resolution is refused. In the next query the alias is read inside an aggregate call, and that
  // is accepted.
  EXPECT_FALSE(keys("MATCH (x) RETURN x AS a, a + 1 AS b ORDER BY b").has_value());
  EXPECT_TRUE(keys("MATCH (n) RETURN n.x AS a, count(a) AS c ORDER BY c").has_value());
  const auto nulls = keys("MATCH (n) RETURN n.x ORDER BY n.x DESC NULLS LAST");
  ASSERT_TRUE(nulls.has_value());
  EXPECT_EQ(nulls->front().nulls, NullsOrder::Last);
}

}  // namespace
}  // namespace topk_shapes_tests
}  // namespace tarnel::engine::cypher
