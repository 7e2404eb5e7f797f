/*
 * Runs WHERE conditions over hand-built batches of rows and compares the surviving node ids, or
 * the error, as text. The fixture parses a condition, wraps the rows in a batch and passes it to
 * execute_where, which may narrow the rows through a property index before the condition is tested
 * on what is left. An index that disagrees with the graph makes that narrowing visible. The last
 * test calls the row filter directly on a vector, to see which rows remain when filtering fails.
 */
#include "engine/graph/cypher/exec/where/where_clause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/indexes/index_tables.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace where_clause_tests {
namespace {

using query_test::parse_condition;

// One row per node of the scan fixture, binding it as n:
//   0 Person "Ada" 36, 1 City "Paris", 2 Person "Bob" 20, 3 Person "Alan" 41, 4 City "Rome".
std::vector<ResultRow> node_rows(std::vector<std::uint32_t> nodes = {0, 1, 2, 3, 4}) {
  std::vector<ResultRow> rows;
  for (std::uint32_t node : nodes) {
    ResultRow row;
    bindings_insert_node(row.node_bindings, "n", node);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The bound nodes, or "error: " and the message.
std::string rows_text(const std::vector<ResultRow>& rows) {
  std::string out;
  for (const ResultRow& row : rows) {
    // A row without a node under n prints as "-", so one that is kept by mistake shows up in the
    // compared text.
    const std::uint32_t* node = row.node_binding("n");
    out += (out.empty() ? "" : ",") + (node != nullptr ? std::to_string(*node) : "-");
  }
  return "[" + out + "]";
}

std::string outcome_text(const Result<RowSet, EngineError>& result) {
  if (!result) return "error: " + query_test::error_text(result.error());
  return rows_text(result->rows);
}

class WhereClause : public ::testing::Test {
 protected:
  WhereClause() { f.params.emplace("ada", Value::string("Ada")); }

  std::string where(const std::string& condition, std::vector<ResultRow> rows = node_rows()) {
    RowSet batch{std::move(rows), {"n"}, std::nullopt};
    return outcome_text(execute_where(f.executor(), parse_condition(condition), std::move(batch)));
  }

  // An index over Person.name that places "Ada" at node 3 and "Bob" nowhere: only narrowing can
  // make a row's outcome differ from the condition's own answer.
  void add_stale_name_index() {
    PropertyIndexSegment segment;
    segment[Value::string("Ada")] = {3};
    segment[Value::string("Alan")] = {3};
    f.graph().indexes.property[{"Person", "name"}] = {
        std::make_shared<const PropertyIndexSegment>(segment)};
  }

  query_test::QueryFixture f;
};

TEST_F(WhereClause, KeepsTheTrueRowsInOrder) {
  struct Case {
    const char* condition;
    const char* expected;
  };
  // The cities carry no age, so `n.age > 30` is null for them and so is its negation: NOT keeps
  // node 2 alone. Under OR the other side can still be true, which is how Rome, node 4, gets in.
  const std::vector<Case> cases{
      {"n.age > 30", "[0,3]"},    {"n.age > 30 OR n.name = 'Rome'", "[0,3,4]"},
      {"NOT n.age > 30", "[2]"},  {"n.name IN ['Rome', 'Ada', $ada]", "[0,4]"},
      {"n:City", "[1,4]"},        {"n.x = 1 / 0", "error: Integer division by zero"},
      {"abs(n.age) < 25", "[2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(where(c.condition), c.expected);
  }
}

TEST_F(WhereClause, HandsTheBatchBackWithItsColumns) {
  RowSet batch{node_rows(), {"n", "m"}, std::nullopt};
  auto result = execute_where(f.executor(), parse_condition("n:City"), std::move(batch));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(rows_text(result->rows), "[1,4]");
  EXPECT_EQ(result->columns, (std::vector<std::string>{"n", "m"}));
}

TEST_F(WhereClause, PassesABatchOfNoRowsWithoutEvaluating) {
  // The same condition fails a batch that has rows; here there is no row to test, so the division
  // is never reported.
  EXPECT_EQ(where("n.x = 1 / 0", {}), "[]");
}

TEST_F(WhereClause, ChecksTheDeadlineAndCancelFlagOncePerBatch) {
  // The deadline has already passed and the batch is empty, yet the timeout is reported: the check
  // does not depend on a row being tested.
  f.executor().deadline = Deadline::after(std::chrono::nanoseconds(-1));
  const std::string late = where("n.age > 1", {});
  EXPECT_TRUE(late.starts_with("error: Query timed out. Hints:")) << late;
  // Clears the expired deadline, which could otherwise be reported in place of the cancellation.
  f.executor().deadline = Deadline::none();
  CancelFlag flag;
  flag.cancel();
  f.executor().cancel = flag;
  EXPECT_EQ(where("n.age > 1"), "error: Query cancelled");
}

TEST_F(WhereClause, NarrowsThroughPropertyIndexesAndStillTestsEveryRow) {
  add_stale_name_index();
  struct Case {
    const char* name;
    const char* condition;
    std::vector<std::uint32_t> rows;
    const char* expected;
  };
  // The index answers 'Ada' with node 3. Narrowing leaves that row alone, the condition then finds
  // the name "Alan" there, and the result is "[]"; without narrowing it is "[0]". For IN, 'Ada'
  // gives {3} and 'Bob' gives nothing, so the union is {3} and fails the same way. With rows {1,
  // 0, 3} the first node is a City, which has no name index, so node 0 survives.
  const std::vector<Case> cases{
      {"equality narrows to the index's answer", "n.name = 'Ada'", {0, 1, 2, 3, 4}, "[]"},
      {"literal on the left narrows too", "'Alan' = n.name", {0, 1, 2, 3, 4}, "[3]"},
      {"inside an AND chain", "n.age > 1 AND n.name = 'Ada'", {0, 1, 2, 3, 4}, "[]"},
      {"other types are left to the condition", "n.name = 'Paris'", {0, 1, 2, 3, 4}, "[1]"},
      {"type taken from the first bound row", "n.name = 'Ada'", {1, 0, 3}, "[0]"},
      {"a parameter is not a literal", "n.name = $ada", {0, 1, 2, 3, 4}, "[0]"},
      {"under OR nothing narrows", "n.name = 'Ada' OR false", {0, 1, 2, 3, 4}, "[0]"},
      {"IN narrows to the union", "n.name IN ['Ada', 'Bob']", {0, 1, 2, 3, 4}, "[]"},
      {"IN over an unindexed property", "n.age IN [20, 36]", {0, 1, 2, 3, 4}, "[0,2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(where(c.condition, node_rows(c.rows)), c.expected);
  }
}

TEST_F(WhereClause, IndexNarrowingDropsRowsThatDoNotBindTheVariableAsANode) {
  add_stale_name_index();
  std::vector<ResultRow> rows = node_rows({3});
  ResultRow projected;
  // This map would satisfy the condition by itself, but it is a projected value and not a node, so
  // the index's answer cannot contain it. Were it kept, the text would read "[3,-]".
  bindings_insert_value(
      projected.projected, "n",
      Value::map(prop_map_from_pairs({PropEntry{"name", Value::string("Alan")}})));
  rows.push_back(std::move(projected));
  EXPECT_EQ(where("n.name = 'Alan'", std::move(rows)), "[3]");
}

TEST_F(WhereClause, AnInNarrowsNothingWhenOneValueHasNoIndexAnswer) {
  // While the tables rebuild no lookup is answered: the IN keeps every row for the condition.
  add_stale_name_index();
  f.graph().indexes.index_rebuild_pending = true;
  // With the index answering, this condition gives "[]"; now nodes 0 and 2 pass on their real
  // names.
  EXPECT_EQ(where("n.name IN ['Ada', 'Bob']"), "[0,2]");
}

TEST(RetainRowsMatching, DropsRowsWhoseDataFailsButReportsInputErrors) {
  query_test::QueryFixture f;
  struct Case {
    const char* name;
    const char* condition;
    const char* rows_after;
    const char* error;
  };
  // For nodes 0, 2 and 3 the divisor is 0, -16 and 5: the first row is dropped for its division,
  // the second quotient is not above 1, and 10 / 5 = 2 keeps node 3. In the third case Bob comes
  // after rows whose pattern has already failed and is still kept, so an input error is held back
  // until the pass ends.
  const std::vector<Case> cases{
      {"division by zero drops the row", "10 / (n.age - 36) > 1", "[3]", ""},
      {"an invalid pattern fails the filter", "n.name =~ '['", "[]", "Invalid regular expression "},
      {"after finishing the pass", "n.name = 'Bob' OR n.name =~ '['", "[2]",
       "Invalid regular expression "},
      {"a missing parameter fails the filter", "n.age = $missing", "[]",
       "Missing parameter: $missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ResultRow> rows = node_rows();
    const Predicate folded = fold_constant_predicate(f.executor(), parse_condition(c.condition));
    const auto status = retain_rows_matching(f.executor(), rows, folded);
    EXPECT_EQ(rows_text(rows), c.rows_after);
    const std::string error = status ? "" : query_test::error_text(status.error());
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    // Every string starts with "", so the prefix check alone would let an unexpected error through
    // where none is listed.
    EXPECT_EQ(error.empty(), std::string(c.error).empty());
  }
}

}  // namespace
}  // namespace where_clause_tests
}  // namespace tarnel::engine::cypher
