/*
 * Checks when a MATCH clause can be served by streaming the nodes of one type, and that the stream
 * equals what an ordinary match binds. The result has two layers: an error for a budget, deadline
 * or cancel stop, and otherwise an optional source that is empty when the clause has to go through
 * execute_match. Both routes run on the same executor here, so they see the same graph and the
 * same work limit.
 */
#include "engine/graph/cypher/exec/match/node_type_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/match_execution.h"
#include "tests/engine/graph/cypher/exec/match/match_test_support.h"

namespace tarnel::engine::cypher {
namespace node_type_source_tests {
namespace {

using namespace match_clause_test;

// Ten persons (nodes 0-9), a City (10) and a Town (11); person 0 also carries the secondary label
// Mayor and the City the secondary label Town.
match_test::Graph ten_persons() {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < 10; ++i) g.nodes.push_back({"Person", "p" + std::to_string(i), 3});
  g.nodes.push_back({"City", "c10", 0});
  g.nodes.push_back({"Town", "c11", 0});
  g.secondary = {{"Mayor", {0}}, {"Town", {10}}};
  return g;
}

// The budget has to cover the whole type before anything is handed out. Ten persons against a
// limit of 9 fail with a count of 10, and a limit of exactly 10 passes.
TEST(MatchNodeTypeStreamSource, HandsOutTheTypesNodesWithinTheBudget) {
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    MatchFixture f(ten_persons(), backend);
    const MatchClause clause = match_clause("MATCH (n:Person) RETURN n");
    f.set_budget(9);
    auto over = match_node_type_stream_source(f.executor(), clause);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(error_text(over.error()), budget_text(10, "work units", "MATCH", 9));

    f.set_budget(10);
    auto source = match_node_type_stream_source(f.executor(), clause);
    ASSERT_TRUE(source.has_value()) << error_text(source.error());
    // The outer check rules out an error and this one rules out the empty answer, so both are
    // needed before the source is dereferenced.
    ASSERT_TRUE(source->has_value());
    EXPECT_EQ((*source)->variable, "n");
    EXPECT_EQ((*source)->type_name, "Person");
    const std::vector<std::uint32_t> streamed = node_list_to_vec((*source)->nodes);

    auto matched = execute_match(f.executor(), clause, RowSet{}, nullptr);
    ASSERT_TRUE(matched.has_value()) << error_text(matched.error());
    std::vector<std::uint32_t> nodes;
    for (const ResultRow& row : matched->rows) nodes.push_back(*row.node_binding("n"));
    // The comparison is made without sorting, so the stream must also keep the order in which a
    // match produces its rows.
    EXPECT_EQ(streamed, nodes);
  }
}

TEST(MatchNodeTypeStreamSource, LeavesEveryOtherClauseToMatch) {
  struct Case {
    std::string name;
    std::string text;
  };
  // The two secondary label cases guard against lost nodes. Town is the type of node 11 but also a
  // label of node 10, and Mayor is found on person 0 although no node has it as its type.
  const std::vector<Case> cases = {
      {"a property condition", "MATCH (n:Person {age: 3}) RETURN n"},
      {"no variable", "MATCH (:Person) RETURN 1"},
      {"no type", "MATCH (n) RETURN n"},
      {"two labels", "MATCH (n:Person:Mayor) RETURN n"},
      {"an edge", "MATCH (n:Person)-->(m) RETURN n"},
      {"two patterns", "MATCH (n:Person), (m:City) RETURN n"},
      {"a path variable", "MATCH p = (n:Person) RETURN p"},
      {"a type without nodes", "MATCH (n:Nobody) RETURN n"},
      {"a type some nodes carry as a secondary label", "MATCH (n:Town) RETURN n"},
      {"a type only carried as a secondary label", "MATCH (n:Mayor) RETURN n"},
  };
  MatchFixture f(ten_persons());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = match_node_type_stream_source(f.executor(), match_clause(c.text));
    ASSERT_TRUE(source.has_value()) << error_text(source.error());
    EXPECT_FALSE(source->has_value());
  }
  MatchClause hinted = match_clause("MATCH (n:Person) RETURN n");
  // The clause text is one that streams in the test above; the limit hint alone turns it down.
  hinted.limit_hint = 3;
  auto source = match_node_type_stream_source(f.executor(), hinted);
  ASSERT_TRUE(source.has_value());
  EXPECT_FALSE(source->has_value()) << "a limit hint";
}

TEST(MatchNodeTypeStreamSource, ChecksTheDeadlineAndCancelFlagOnce) {
  MatchFixture f(ten_persons());
  CancelFlag flag;
  flag.cancel();
  f.executor().cancel = flag;
  auto source =
      match_node_type_stream_source(f.executor(), match_clause("MATCH (n:Person) RETURN n"));
  ASSERT_FALSE(source.has_value());
  EXPECT_EQ(error_text(source.error()), "Query cancelled");
}

}  // namespace
}  // namespace node_type_source_tests
}  // namespace tarnel::engine::cypher
