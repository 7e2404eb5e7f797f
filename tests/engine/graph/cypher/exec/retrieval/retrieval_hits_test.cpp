/*
 * Turns scored hits back into result rows: each hit names a position in a retrieval source, and
 * binding evaluates the RETURN items on the row at that position while the score item takes the
 * hit's own score. The tests parse real RETURN clauses, bind hits against the persons of the query
 * fixture or against prepared rows, and compare a one-line text of the result. They also pin the
 * column names, the bindings that survive, and what happens when an item fails to evaluate.
 */
#include "engine/graph/cypher/exec/retrieval/retrieval_hits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace retrieval_hits_tests {
namespace {

using query_test::error_text;
using query_test::QueryFixture;

// The RETURN items of `query`.
std::vector<ReturnItem> return_items(const std::string& query) {
  // Gives the items of the first RETURN clause, by value because the parsed query dies with this
  // call. A parse failure or a query without RETURN records a test failure and yields an empty
  // list.
  auto parsed = tokenize_and_parse(query);
  EXPECT_TRUE(parsed.has_value()) << query;
  if (!parsed) return {};
  for (const Clause& clause : parsed->clauses) {
    if (const auto* ret = clause.as<Clause::Return>()) return ret->clause.items;
  }
  ADD_FAILURE() << "no RETURN in " << query;
  return {};
}

// "name=value" per projected value, the node bindings in brackets; rows joined by "; ".
std::string describe(const RowSet& rows) {
  std::string out;
  for (const ResultRow& row : rows.rows) {
    if (!out.empty()) out += "; ";
    std::string line;
    for (const auto& [name, node] : row.node_bindings) {
      line += "[" + name + "=" + std::to_string(node) + "] ";
    }
    for (const auto& [name, value] : row.projected) {
      line += name + "=" + format_value(value, "%Y-%m-%d") + " ";
    }
    // Each piece above ends with a space, so the last one is dropped. The guard matters for a row
    // with no bindings and no values, as pop_back on an empty string is undefined.
    if (!line.empty()) line.pop_back();
    out += line;
  }
  return out;
}

// Persons of the scan graph: 0 Ada (36), 2 Bob (20), 3 Alan (41).
const std::vector<std::uint32_t> kPersons = {0, 2, 3};

TEST(BindRetrievalHits, ProjectsEachHitInOrderWithTheScoreOfTheHit) {
  QueryFixture f;
  const RetrievalSource source = RetrievalSource::population("n", PopulationNodes::flat(kPersons));
  struct Case {
    std::string name;
    std::string query;
    // Index of the RETURN item that receives the score, or kScoreIsOrderExpression when no item
    // does and all of them are evaluated normally.
    std::uint64_t score_item;
    std::vector<std::string> columns;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"aliased score item",
       "RETURN n.name, text_bm25(n, 'body', 'x') AS s, n.age + 1 AS next",
       1,
       {"n.name", "s", "next"},
       "[n=3] n.name=\"Alan\" s=2.50 next=42; [n=0] n.name=\"Ada\" s=0.00 next=37"},
      {"unaliased score item named by the call's text",
       "RETURN text_bm25(n, 'body', 'x'), n.name",
       0,
       {"text_bm25(n, body, x)", "n.name"},
       "[n=3] text_bm25(n, body, x)=2.50 n.name=\"Alan\"; [n=0] text_bm25(n, body, x)=0.00 "
       "n.name=\"Ada\""},
      {"the score only in ORDER BY: every item evaluated",
       "RETURN n.name, 1 + 2 AS three",
       kScoreIsOrderExpression,
       {"n.name", "three"},
       "[n=3] n.name=\"Alan\" three=3; [n=0] n.name=\"Ada\" three=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ReturnItem> items = return_items(c.query);
    const Expression call = query_test::parse_expression("text_bm25(n, 'body', 'x')");
    // The first number is a position in kPersons, not a node: position 2 is node 3 (Alan, 41 + 1 =
    // 42) and position 0 is node 0. Hits keep the order given here, and a score of 0.0 still
    // produces a row.
    const std::vector<RetrievalHit> hits = {{2, Value::float64(2.5)}, {0, Value::float64(0.0)}};
    auto bound = bind_retrieval_hits(f.executor(), hits, call, source, items, c.score_item);
    ASSERT_TRUE(bound.has_value()) << error_text(bound.error());
    EXPECT_EQ(bound->columns, c.columns);
    EXPECT_EQ(describe(*bound), c.rows);
  }
}

TEST(BindVectorHits, GivesTheScoreItemAFloat) {
  QueryFixture f;
  const RetrievalSource source = RetrievalSource::population("p", PopulationNodes::flat(kPersons));
  const std::vector<ReturnItem> items = return_items("RETURN vector_score(p, 'emb', [1.0]) AS s");
  // Vector hits carry plain floating-point scores instead of Values. Positions 1 and 2 are nodes 2
  // and 3, and the negative score must come through unchanged.
  const std::vector<VectorHit> hits = {{1, 0.75}, {2, -1.0}};
  auto bound = bind_vector_hits(f.executor(), hits, items[0].expression, source, items, 0);
  ASSERT_TRUE(bound.has_value()) << error_text(bound.error());
  EXPECT_EQ(describe(*bound), "[p=2] s=0.75; [p=3] s=-1.00");
  for (const ResultRow& row : bound->rows) {
    // The score item is index 0, hence the front projected value. Its kind is tested directly and
    // not inferred from the printed text.
    EXPECT_EQ(row.projected.front().second.kind(), ValueKind::Float64);
  }
}

// The source rows keep their node and edge bindings; what they projected before is not carried.
TEST(BindRetrievalHits, CopiesTheBindingsOfRowSources) {
  QueryFixture f;
  std::vector<ResultRow> rows(2);
  bindings_insert_node(rows[0].node_bindings, "n", 3);
  bindings_insert_node(rows[1].node_bindings, "n", 2);
  bindings_insert_edge(rows[1].edge_bindings, "r", EdgeBinding{2, 0, 9});
  bindings_insert_value(rows[1].projected, "old", Value::int64(1));
  // The source borrows these rows, so the vector has to outlive it and must not be resized while
  // it is in use.
  const RetrievalSource source = RetrievalSource::rows(rows);
  const std::vector<ReturnItem> items =
      return_items("RETURN n.name AS who, text_bm25(n, 'b', 'q')");
  // Position 1 selects the second row, whose "n" is node 2 (Bob). The score goes to item 1, which
  // has no alias and is therefore named by the call's text.
  const std::vector<RetrievalHit> hits = {{1, Value::float64(1.5)}};
  auto bound = bind_retrieval_hits(f.executor(), hits, items[1].expression, source, items, 1);
  ASSERT_TRUE(bound.has_value()) << error_text(bound.error());
  ASSERT_EQ(bound->rows.size(), 1u);
  const ResultRow& row = bound->rows.front();
  EXPECT_EQ(describe(*bound), "[n=2] who=\"Bob\" text_bm25(n, b, q)=1.50");
  ASSERT_EQ(row.edge_bindings.size(), 1u);
  EXPECT_EQ(row.edge_bindings.front().second, (EdgeBinding{2, 0, 9}));
  // The new row's projection holds only the RETURN items, so "old" cannot be found in it.
  EXPECT_EQ(row.projected_value("old"), nullptr);
  // The source row is left as it was.
  EXPECT_NE(rows[1].projected_value("old"), nullptr);
}

// 10 / (n.age - 20) divides by zero for Bob only: any hit on Bob fails the whole binding.
TEST(BindRetrievalHits, AnItemFailingOnOneHitFailsTheBinding) {
  QueryFixture f;
  const RetrievalSource source = RetrievalSource::population("n", PopulationNodes::flat(kPersons));
  const std::vector<ReturnItem> items =
      return_items("RETURN text_bm25(n, 'body', 'x') AS s, 10 / (n.age - 20) AS q");
  const Expression& call = items[0].expression;
  // Binds one hit per position, each scored 1.0, and returns either the described rows or the
  // error text, so success and failure compare as strings.
  const auto run = [&](std::vector<std::uint64_t> positions) -> std::string {
    std::vector<RetrievalHit> hits;
    for (const std::uint64_t p : positions) hits.push_back({p, Value::float64(1.0)});
    auto bound = bind_retrieval_hits(f.executor(), hits, call, source, items, 0);
    return bound ? describe(*bound) : "error: " + error_text(bound.error());
  };
  // Positions 0 and 2 skip Bob. Integer division gives 10 / (36 - 20) = 10 / 16 = 0 for Ada and 10
  // / (41 - 20) = 10 / 21 = 0 for Alan.
  EXPECT_EQ(run({0, 2}), "[n=0] s=1.00 q=0; [n=3] s=1.00 q=0");
  const std::string failure = run({0, 1, 2});
  // The expected message comes from evaluating 10 / 0 on its own, so binding has to pass the
  // evaluator's error on unaltered, with no rows from the hits that succeeded.
  EXPECT_EQ(failure,
            "error: " + query_test::error_text(
                            evaluate_expression(f.executor(),
                                                query_test::parse_expression("10 / 0"), ResultRow{})
                                .error()));
  // Comparing two error texts would also succeed if both reported some unrelated failure; this
  // confirms that the message concerns the zero.
  EXPECT_NE(failure.find("zero"), std::string::npos) << failure;
}

}  // namespace
}  // namespace retrieval_hits_tests
}  // namespace tarnel::engine::cypher
