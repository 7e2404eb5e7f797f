// The top-k fusions on the town graph: the plans they leave, as debug text, built here from the
// parsed clauses of each query, and the rows of the fused plans through the read entry, equal to
// those with the fusions skipped. The two retrieval fusions are run directly, not through the pass
// table.

#include "engine/graph/cypher/optimizer/fusion/topk/topk_passes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/plan_edits.h"
#include "tests/engine/graph/cypher/optimizer/town_graph.h"

namespace tarnel::engine::cypher {
namespace topk_passes_tests {
namespace {

using testing::parse_query;
using testing::parsed_plan;
using testing::Rewrite;
using testing::town;

// Indexes count every clause, WHERE included: RETURN is at 1 in MATCH, RETURN, ORDER BY, LIMIT and
// at 2 once a WHERE is added. The reference points into q and lives no longer than it.
const ReturnClause& return_at(const CypherQuery& q, std::size_t at) {
  return q.clauses.at(at).as<Clause::Return>()->clause;
}

const OrderItem& order_item(const CypherQuery& q, std::size_t at, std::size_t item = 0) {
  return q.clauses.at(at).as<Clause::OrderBy>()->clause.items.at(item);
}

// A key on the written expression of RETURN item `item`.
FusedSortKey item_key(const CypherQuery& q, std::size_t ret_at, std::uint64_t item, bool ascending,
                      NullsOrder nulls) {
  // The key holds the expression of the item, not the alias used in ORDER BY: for RETURN n.name AS
  // nm ORDER BY nm it is n.name with item 0.
  return FusedSortKey{return_at(q, ret_at).items.at(item).expression, ascending, nulls, item};
}

// A key on the written ORDER BY expression, tied to no item.
FusedSortKey order_key(const CypherQuery& q, std::size_t order_at, bool ascending,
                       NullsOrder nulls) {
  return FusedSortKey{order_item(q, order_at).expression, ascending, nulls, std::nullopt};
}

// The parsed query with clauses [from, from + count) replaced by what `fused` builds of it.
std::string fused_plan(const char* text, std::size_t from, std::size_t count,
                       const std::function<Clause(const CypherQuery&)>& fused) {
  CypherQuery q = parse_query(text);
  // Built before the erase, since the builder looks up clauses by their index in the query as
  // written.
  Clause clause = fused(q);
  const auto at = q.clauses.begin() + static_cast<std::ptrdiff_t>(from);
  q.clauses.erase(at, at + static_cast<std::ptrdiff_t>(count));
  // The position is computed again because the erase has invalidated the iterator at.
  q.clauses.insert(q.clauses.begin() + static_cast<std::ptrdiff_t>(from), std::move(clause));
  return render_clauses(q.clauses);
}

// For queries a pass must not touch: the expected text is that of the parse alone.
std::vector<Rewrite> unchanged(const std::vector<const char*>& queries) {
  std::vector<Rewrite> out;
  for (const char* q : queries) out.push_back({q, q, parsed_plan(q)});
  return out;
}

// Runs a pass directly (rows whose fused clause has no executor yet stay out of the table).
std::string plan_after(void (*pass)(CypherQuery&, const OptimizerContext&), const char* text) {
  CypherQuery q = parse_query(text);
  // No parameter values are supplied, so a pass run this way sees $q and $k without a value.
  const QueryParams params;
  const OptimizerContext context{town(), params, empty_name_set(), empty_name_set(),
                                 empty_name_set()};
  pass(q, context);
  return render_clauses(q.clauses);
}

void expect_pass(void (*pass)(CypherQuery&, const OptimizerContext&),
                 const std::vector<Rewrite>& cases) {
  // The check is not fatal, so one wrong plan does not hide the cases after it; the trace tells
  // which one failed.
  for (const Rewrite& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_after(pass, c.query), c.expected);
  }
}

TEST(FuseNodeScanTopK, FusesASortedScanOfOneNode) {
  const char* by_name = "MATCH (n:Person) RETURN n.name ORDER BY n.name LIMIT 5";
  const char* with_where =
      "MATCH (n:Person) WHERE n.age > 30 RETURN n.name, n.age ORDER BY n.age DESC LIMIT 2";
  // The pattern's {age: 35} already demands what the WHERE repeats, so the fused clause is
  // expected to carry no predicate.
  const char* restated =
      "MATCH (n:Person {age: 35}) WHERE n.age = 35 RETURN n.name AS nm ORDER BY nm LIMIT 1";
  // A score key is fused by this pass when a WHERE comes first. The same query without the WHERE
  // is among those left alone in the next test.
  const char* scored_after_where =
      "MATCH (d:Doc) WHERE d.x = 1 RETURN d ORDER BY vector_score(d, 'emb', $q) DESC LIMIT 5";
  const char* skipped =
      "MATCH (n:Person) WHERE n.age > 1 RETURN n.name ORDER BY n.name SKIP 3 LIMIT 5";
  // Builds the expected clause from the MATCH at index 0. The predicate is passed separately,
  // since a WHERE may be absent or dropped, and ret_at moves from 1 to 2 when one was written.
  const auto scan = [](const CypherQuery& q, std::optional<Predicate> where, std::size_t ret_at,
                       std::vector<FusedSortKey> keys, std::uint64_t limit) {
    return Clause(Clause::FusedNodeScanTopK{q.clauses[0].as<Clause::Match>()->clause,
                                            std::move(where), return_at(q, ret_at), std::move(keys),
                                            limit});
  };
  const std::vector<Rewrite> cases = {
      {"without a WHERE", by_name,
       fused_plan(by_name, 0, 4,
                  [&](const CypherQuery& q) {
                    // With no NULLS written, an ascending key puts nulls last and a descending one
                    // puts them first, as the next case shows.
                    return scan(q, std::nullopt, 1, {item_key(q, 1, 0, true, NullsOrder::Last)}, 5);
                  })},
      {"with a WHERE", with_where,
       fused_plan(with_where, 0, 5,
                  [&](const CypherQuery& q) {
                    // The key is n.age, the second RETURN item, hence item 1.
                    return scan(q, q.clauses[1].as<Clause::Where>()->clause.predicate, 2,
                                {item_key(q, 2, 1, false, NullsOrder::First)}, 2);
                  })},
      {"a WHERE the pattern already says is dropped", restated,
       fused_plan(restated, 0, 5,
                  [&](const CypherQuery& q) {
                    return scan(q, std::nullopt, 2, {item_key(q, 2, 0, true, NullsOrder::Last)}, 1);
                  })},
      {"a retrieval score after a WHERE", scored_after_where,
       fused_plan(scored_after_where, 0, 5,
                  [&](const CypherQuery& q) {
                    // The score is not among the RETURN items, so the key takes its expression
                    // from ORDER BY and is tied to no item.
                    return scan(q, q.clauses[1].as<Clause::Where>()->clause.predicate, 2,
                                {order_key(q, 3, false, NullsOrder::First)}, 5);
                  })},
      {"a literal SKIP keeps skip + limit rows and stays with the LIMIT", skipped,
       fused_plan(skipped, 0, 4,
                  [&](const CypherQuery& q) {
                    // The scan keeps 3 + 5 = 8 rows. Only the first four clauses are replaced, so
                    // SKIP 3 and LIMIT 5 still run on those 8 and leave 5. Keeping just 5 in the
                    // scan would leave 2.
                    return scan(q, q.clauses[1].as<Clause::Where>()->clause.predicate, 2,
                                {item_key(q, 2, 0, true, NullsOrder::Last)}, 8);
                  })},
  };
  testing::expect_rewrites(town(), "fuse_node_scan_top_k", cases);
}

TEST(FuseNodeScanTopK, LeavesOtherShapesAlone) {
  // Left as written are DISTINCT, RETURN *, aggregates, HAVING, a computed item, a key calculated
  // from an alias, score keys without a WHERE, and limits that are zero, negative or parameters.
  // So are a relationship or second pattern, a clause before the MATCH, a SKIP by parameter or
  // without a LIMIT, and a literal SKIP of five billion. Some of these are fused by the other
  // passes tested below.
  testing::expect_rewrites(
      town(), "fuse_node_scan_top_k",
      unchanged({
          "MATCH (n:Person) RETURN DISTINCT n.name ORDER BY n.name LIMIT 5",
          "MATCH (n:Person) RETURN toUpper(n.name) ORDER BY n.age LIMIT 5",
          "MATCH (n:Person) RETURN * ORDER BY n.age LIMIT 5",
          "MATCH (n:Person) RETURN n.age, count(*) ORDER BY n.age LIMIT 5",
          "MATCH (d:Doc) RETURN d ORDER BY vector_score(d, 'emb', $q) DESC LIMIT 5",
          "MATCH (d:Doc) RETURN d ORDER BY text_bm25(d, 'body', 'x') LIMIT 5",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name LIMIT 0",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name LIMIT -1",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name LIMIT $k",
          "MATCH (n:Person) RETURN n.age AS a ORDER BY a + 1 LIMIT 3",
          "MATCH (n:Person) RETURN n.name AS nm, n.age AS age HAVING age > 30 ORDER BY age LIMIT 1",
          "MATCH (n:Person)-->(m) RETURN n.name ORDER BY n.name LIMIT 5",
          "MATCH (n:Person), (m) RETURN n.name ORDER BY n.name LIMIT 5",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name SKIP $s LIMIT 5",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name SKIP 1",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name SKIP 1 LIMIT $k",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name SKIP 5000000000 LIMIT 5",
          "UNWIND [1] AS x MATCH (n:Person) RETURN n.name ORDER BY n.name LIMIT 5",
      }));
}

// The fused clause replaces RETURN, ORDER BY and LIMIT, while the MATCH stays in front to supply
// its rows.
TEST(FuseVectorScoreOrderLimit, FusesTheHighestScoresFirst) {
  const char* by_call = "MATCH (d:Doc) RETURN d ORDER BY vector_score(d, 'emb', $q) DESC LIMIT 5";
  // NULLS FIRST is what a descending key means anyway, so writing it out does not prevent the
  // fusion.
  const char* by_alias =
      "MATCH (d:Doc) RETURN d.title, vector_score(d, 'emb', $q) AS s ORDER BY s DESC NULLS FIRST "
      "LIMIT 3";
  expect_pass(
      fuse_vector_score_order_limit,
      {
          {"the call as the key", by_call,
           fused_plan(by_call, 1, 3,
                      [](const CypherQuery& q) {
                        // No RETURN item holds the score, so kScoreIsOrderExpression stands where
                        // an item index would, and the expression comes from ORDER BY.
                        return Clause(
                            Clause::FusedVectorScoreTopK{return_at(q, 1), kScoreIsOrderExpression,
                                                         order_item(q, 2).expression, true, 5});
                      })},
          {"the key names a score item", by_alias,
           fused_plan(by_alias, 1, 3,
                      [](const CypherQuery& q) {
                        // ORDER BY s names item 1, so both the index and the score expression come
                        // from that item and not from the alias.
                        return Clause(Clause::FusedVectorScoreTopK{
                            return_at(q, 1), 1, return_at(q, 1).items[1].expression, true, 3});
                      })},
      });
  // Each query differs from a fusible one in a single way: ascending order, nulls last, a LIMIT by
  // parameter, another score function, or a HAVING between RETURN and ORDER BY.
  expect_pass(fuse_vector_score_order_limit,
              unchanged({
                  "MATCH (d:Doc) RETURN d ORDER BY vector_score(d, 'emb', $q) LIMIT 5",
                  "MATCH (d:Doc) RETURN d ORDER BY vector_score(d, 'emb', $q) DESC NULLS LAST "
                  "LIMIT 5",
                  "MATCH (d:Doc) RETURN d ORDER BY vector_score(d, 'emb', $q) DESC LIMIT $k",
                  "MATCH (d:Doc) RETURN d ORDER BY text_bm25(d, 'body', 'x') DESC LIMIT 5",
                  "MATCH (d:Doc) RETURN d, vector_score(d, 'emb', $q) AS s HAVING s > 0.5 "
                  "ORDER BY s DESC LIMIT 5",
              }));
}

// Unlike the vector clause, the fused clause here carries a sort key with its direction and null
// order, so ascending order and NULLS LAST can be kept.
TEST(FuseTextBm25OrderLimit, FusesEitherDirection) {
  const char* ascending =
      "MATCH (d:Doc) RETURN d, text_bm25(d, 'body', 'x') AS s ORDER BY s LIMIT 5";
  const char* by_call =
      "MATCH (d:Doc) RETURN d.title ORDER BY text_bm25(d, 'body', 'x') DESC NULLS LAST LIMIT 2";
  expect_pass(fuse_text_bm25_order_limit,
              {
                  {"an ascending key on a score item", ascending,
                   fused_plan(ascending, 1, 3,
                              [](const CypherQuery& q) {
                                // The score item is also the sort key, so the same expression
                                // appears twice: once as the score and once in the key tied to
                                // item 1.
                                return Clause(Clause::FusedTextBm25TopK{
                                    return_at(q, 1),
                                    1,
                                    return_at(q, 1).items[1].expression,
                                    {item_key(q, 1, 1, true, NullsOrder::Last)},
                                    5});
                              })},
                  {"the call as the key", by_call,
                   fused_plan(by_call, 1, 3,
                              [](const CypherQuery& q) {
                                // The written NULLS LAST has to reach the key, since a bare DESC
                                // would give First.
                                return Clause(Clause::FusedTextBm25TopK{
                                    return_at(q, 1),
                                    kScoreIsOrderExpression,
                                    order_item(q, 2).expression,
                                    {order_key(q, 2, false, NullsOrder::Last)},
                                    2});
                              })},
              });
  // A second sort key prevents the fusion even when the score comes first, as do LIMIT 0, DISTINCT
  // and a vector score.
  expect_pass(fuse_text_bm25_order_limit,
              unchanged({
                  "MATCH (d:Doc) RETURN d, text_bm25(d, 'body', 'x') AS s ORDER BY s LIMIT 0",
                  "MATCH (d:Doc) RETURN DISTINCT d, text_bm25(d, 'body', 'x') AS s ORDER BY s "
                  "LIMIT 5",
                  "MATCH (d:Doc) RETURN d, text_bm25(d, 'body', 'x') AS s ORDER BY s, d.x LIMIT 5",
                  "MATCH (d:Doc) RETURN d ORDER BY vector_score(d, 'emb', $q) DESC LIMIT 5",
              }));
}

TEST(FuseOrderByTopK, FusesAnyRemainingReturnOrderByLimit) {
  // The node scan fusion leaves this query alone because of its computed item; here RETURN, ORDER
  // BY and LIMIT are fused behind the unchanged MATCH.
  const char* call_item = "MATCH (n:Person) RETURN toUpper(n.name) ORDER BY n.age LIMIT 5";
  const char* aliased = "MATCH (p)-[:KNOWS]->(f) RETURN f.name AS name ORDER BY name LIMIT 3";
  // This order and the nulls-last one below are refused by the vector fusion, so the general top-k
  // takes them.
  const char* ascending_score =
      "MATCH (d:Doc) RETURN d ORDER BY vector_score(d, 'emb', $q) LIMIT 5";
  const char* nulls_last =
      "MATCH (d:Doc) RETURN d ORDER BY vector_score(d, 'emb', $q) DESC NULLS LAST LIMIT 5";
  // The clauses are MATCH, WITH, ORDER BY, LIMIT, MATCH, RETURN, ORDER BY, LIMIT. The fusion
  // therefore starts at index 5, and the limit of 3 on the WITH stays as written.
  const char* in_the_middle =
      "MATCH (n) WITH n ORDER BY n.age LIMIT 3 MATCH (n)-->(m) RETURN m.name ORDER BY m.name "
      "DESC LIMIT 2";
  // Returns a builder that fused_plan calls after top_k has returned, so it captures its arguments
  // by value.
  const auto top_k = [](std::size_t at, std::vector<FusedSortKey> keys, std::uint64_t limit) {
    return [at, keys, limit](const CypherQuery& q) {
      return Clause(Clause::FusedOrderByTopK{return_at(q, at), keys, limit});
    };
  };
  // The keys are needed before fused_plan parses its own copy of each text, so the queries are
  // parsed here too. Plans are compared as text, which makes the separate copies interchangeable.
  const CypherQuery call_q = parse_query(call_item);
  const CypherQuery aliased_q = parse_query(aliased);
  const CypherQuery ascending_q = parse_query(ascending_score);
  const CypherQuery nulls_q = parse_query(nulls_last);
  const CypherQuery middle_q = parse_query(in_the_middle);
  testing::expect_rewrites(
      town(), "fuse_order_by_top_k",
      {
          {"a call item; the key binds to no item", call_item,
           fused_plan(call_item, 1, 3,
                      top_k(1, {order_key(call_q, 2, true, NullsOrder::Last)}, 5))},
          {"a key naming an alias", aliased,
           fused_plan(aliased, 1, 3,
                      top_k(1, {item_key(aliased_q, 1, 0, true, NullsOrder::Last)}, 3))},
          {"an ascending score", ascending_score,
           fused_plan(ascending_score, 1, 3,
                      top_k(1, {order_key(ascending_q, 2, true, NullsOrder::Last)}, 5))},
          {"a descending score with nulls last", nulls_last,
           fused_plan(nulls_last, 1, 3,
                      top_k(1, {order_key(nulls_q, 2, false, NullsOrder::Last)}, 5))},
          {"past the start", in_the_middle,
           fused_plan(in_the_middle, 5, 3,
                      top_k(5, {item_key(middle_q, 5, 0, false, NullsOrder::First)}, 2))},
      });
  // ORDER BY and LIMIT after a WITH are not fused, only those after a RETURN. A literal SKIP is
  // refused here, although the node scan fusion accepts one.
  testing::expect_rewrites(
      town(), "fuse_order_by_top_k",
      unchanged({
          "MATCH (n:Person) RETURN DISTINCT n.name ORDER BY n.name LIMIT 5",
          "MATCH (n:Person) RETURN n.age AS a ORDER BY a + 1 LIMIT 3",
          "MATCH (n:Person) RETURN n.age, count(*) AS c ORDER BY c LIMIT 3",
          "MATCH (n:Person) RETURN * ORDER BY n.age LIMIT 3",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name LIMIT 0",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name LIMIT $k",
          "MATCH (n:Person) RETURN n.name AS nm, n.age AS age HAVING age > 30 ORDER BY age LIMIT 1",
          "MATCH (n:Person) RETURN n.name ORDER BY n.name SKIP 1 LIMIT 2",
          "MATCH (n:Person) WITH n ORDER BY n.name LIMIT 2 RETURN n.name",
      }));
}

TEST(IsRetrievalSortKey, LooksAtTheCallNameOnly) {
  const auto keys = [](const char* order) {
    CypherQuery q = parse_query(std::string("MATCH (d) RETURN d ORDER BY ") + order);
    std::vector<FusedSortKey> out;
    // Index 2 is the ORDER BY, after MATCH and RETURN. The null order is a fixed filler, because
    // the cases differ only in their expressions.
    for (const OrderItem& item : q.clauses[2].as<Clause::OrderBy>()->clause.items) {
      out.push_back(FusedSortKey{item.expression, item.ascending, NullsOrder::Last, std::nullopt});
    }
    return out;
  };
  EXPECT_TRUE(is_retrieval_sort_key(keys("vector_score(d, 'e', $q)")));
  // One score call among several keys is enough, whatever its position.
  EXPECT_TRUE(is_retrieval_sort_key(keys("d.x, text_bm25(d)")));
  // The arguments are not checked: a call with none still counts by its name.
  EXPECT_TRUE(is_retrieval_sort_key(keys("text_score()")));
  EXPECT_FALSE(is_retrieval_sort_key(keys("d.x, toUpper(d.name)")));
  // The call has to be the key itself. Under a minus sign the outermost expression is no longer a
  // call, so the key does not count.
  EXPECT_FALSE(is_retrieval_sort_key(keys("-vector_score(d, 'e', $q)")));
}

// The fusions to switch off for the plain side of the row comparison.
const NameSet& top_k_fusions() {
  static const NameSet names = {"fuse_node_scan_top_k", "fuse_order_by_top_k"};
  return names;
}

TEST(TopKFusions, FusedRowsEqualTheUnfusedRows) {
  // Each query is paired with the pass that must change it. Where names alone are returned and
  // sorted by, as in the KNOWS query, rows that tie are identical, so the cut at LIMIT cannot show
  // a difference.
  const std::vector<std::pair<std::string, const char*>> queries = {
      {"MATCH (n:Person) RETURN n.name ORDER BY n.name LIMIT 3", "fuse_node_scan_top_k"},
      {"MATCH (n:Person) WHERE n.age > 30 RETURN n.name, n.age ORDER BY n.age DESC, n.name "
       "LIMIT 3",
       "fuse_node_scan_top_k"},
      {"MATCH (n:Person) RETURN n.name AS nm, n.age ORDER BY n.age, nm DESC LIMIT 4",
       "fuse_node_scan_top_k"},
      {"MATCH (n:Person) RETURN toUpper(n.name) ORDER BY n.age DESC LIMIT 2",
       "fuse_order_by_top_k"},
      {"MATCH (p)-[:KNOWS]->(f) RETURN f.name AS name ORDER BY name LIMIT 3",
       "fuse_order_by_top_k"},
      {"MATCH (n:Person) WITH n ORDER BY n.name LIMIT 4 MATCH (n)-[:LIVES_IN]->(c) "
       "RETURN n.name, c.name ORDER BY n.name DESC LIMIT 2",
       "fuse_order_by_top_k"},
  };
  // Comes before the comparison of rows, which would prove little if a query were not fused in the
  // first place.
  for (const auto& [query, pass] : queries) {
    SCOPED_TRACE(query);
    EXPECT_TRUE(testing::pass_changed(town(), query, pass));
  }
  std::vector<std::string> texts;
  for (const auto& entry : queries) texts.push_back(entry.first);
  // Runs the texts with and without the named fusions and expects equal rows, so no expected rows
  // are written by hand.
  testing::expect_same_results(town(), top_k_fusions(), texts);
}

// HAVING must filter before the limit cuts. If the single youngest person were kept first and had
// an age of 30 or less, HAVING would then drop that row and the result would be empty instead of
// Bob, 35.
TEST(TopKFusions, AHavingKeepsTheReturnUnfused) {
  const char* query =
      "MATCH (n:Person) RETURN n.name AS nm, n.age AS age HAVING age > 30 ORDER BY age, nm LIMIT 1";
  EXPECT_EQ(testing::result_rows(town(), query), std::vector<std::string>{R"("Bob" | 35)"});
}

}  // namespace
}  // namespace topk_passes_tests
}  // namespace tarnel::engine::cypher
