/*
 * Checks vector_score() and embedding_norm() on a small graph of documents, first for their
 * results and errors, then for what the executor keeps between rows. The result tests run whole
 * queries and compare the cells. The cache tests hold on to the executor after evaluation and read
 * its slots, because a call gives the same score whether it was cached or prepared anew. A slot
 * key joins the node type with the arguments as they are written, and a few tests rest on that
 * difference between form and value.
 */
#include "engine/graph/cypher/exec/functions/vector_score.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/functions/docs_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"
#include "tests/engine/graph/cypher/exec/retrieval_cache_probe.h"

namespace tarnel::engine::cypher {
namespace vector_score_tests {
namespace {

using cache_probe::run_keeping_executor;
using cache_probe::vector_slot_keys;
using query_test::docs_graph;
using Keys = std::vector<std::string>;

struct Case {
  std::string query;
  std::string expected;  // the rows' cells in display text, or the error
};

class VectorScore : public ::testing::Test {
 protected:
  // A mismatch does not stop the loop, and the trace names the query that failed.
  void expect_all(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.query);
      EXPECT_EQ(query_test::query_cells(*graph_, c.query), c.expected);
    }
  }

  // Each test gets its own graph, since gtest creates a new fixture object per test. The last test
  // relies on this when it changes the metric of a store.
  std::shared_ptr<DirGraph> graph_ = docs_graph();
};

// Covers every Doc in title order, including c, which has no vector in emb and shows how a call
// treats a node without one.
std::string per_doc(const std::string& call) {
  return "MATCH (n:Doc) RETURN n.title, " + call + " ORDER BY n.title";
}

// The cells fit unit vectors [1, 0] for a and [0.6, 0.8] for b. Cosine ignores the length of the
// query, so [2, 0] gives 1.00 and 0.60, while dot_product keeps it and gives 2.00 and 1.20.
// Euclidean returns the negated distance, so a higher score is nearer under this metric too: a
// lies sqrt(0.16 + 0.64) = 0.89 away. A query vector may also be a text holding a list, or a
// computed list. A relationship or an empty OPTIONAL MATCH gives NULL and no error.
TEST_F(VectorScore, ScoresStoredVectorsUnderTheNamedOrStoredMetric) {
  expect_all({
      {per_doc("vector_score(n, 'emb', [2.0, 0.0])"), "\"a\" | 1.00 | \"b\" | 0.60 | \"c\" | NULL"},
      {per_doc("vector_score(n, 'emb', [2, 0], null)"),
       "\"a\" | 1.00 | \"b\" | 0.60 | \"c\" | NULL"},
      {per_doc("vector_score(n, 'emb', [2, 0], 'dot_product')"),
       "\"a\" | 2.00 | \"b\" | 1.20 | \"c\" | NULL"},
      {per_doc("vector_score(n, 'emb', [0.6, 0.8], 'euclidean', {exact: true})"),
       "\"a\" | -0.89 | \"b\" | -0.00 | \"c\" | NULL"},
      {per_doc("vector_score(n, 'emb', [2, 0], {exact: false})"),
       "\"a\" | 1.00 | \"b\" | 0.60 | \"c\" | NULL"},
      {per_doc("vector_score(n, 'emb', '[0, 3]')"), "\"a\" | 0.00 | \"b\" | 0.80 | \"c\" | NULL"},
      {per_doc("vector_score(n, 'emb', [0, 1] + [])"),
       "\"a\" | 0.00 | \"b\" | 0.80 | \"c\" | NULL"},
      {per_doc("embedding_norm(n, 'emb')"), "\"a\" | 1.00 | \"b\" | 1.00 | \"c\" | NULL"},
      {"MATCH (n:Doc) WHERE 0.8 < vector_score(n, 'emb', [0.1, 0.2]) RETURN n.title", "\"b\""},
      {"MATCH (a)-[r:LINKS]->(b) RETURN vector_score(r, 'emb', [1.0, 0.0]), "
       "embedding_norm(r, 'emb')",
       "NULL | NULL"},
      {"OPTIONAL MATCH (n {title: 'none'}) RETURN vector_score(n, 'emb', [1, 0])", "NULL"},
  });
}

// The parameter holds [0.0, 1.0], so b scores 0.6 · 0 + 0.8 · 1 = 0.80, the same as with the list
// written in the query.
TEST_F(VectorScore, ParameterQueriesArePreparedPerRow) {
  QueryParams params;
  params.emplace("q", Value::list({Value::float64(0.0), Value::float64(1.0)}));
  EXPECT_EQ(query_test::query_cells(*graph_, per_doc("vector_score(n, 'emb', $q)"), &params),
            "\"a\" | 0.00 | \"b\" | 0.80 | \"c\" | NULL");
}

// The arguments are checked even where no score could come out: c has no vector, yet a query
// vector of the wrong length is an error there and not NULL. The same error must come from a
// comparison in WHERE. Metric names are case-sensitive, and an unknown options key is refused
// instead of ignored. A missing store is an error as well, with a hint when a store named after
// the column plus _emb exists; embedding_norm() gives no such hint.
TEST_F(VectorScore, ArgumentErrors) {
  const std::string doc_a = "MATCH (n:Doc {title: 'a'}) RETURN ";
  expect_all({
      {doc_a + "vector_score(n, 'emb')",
       "error: vector_score() requires 3-5 arguments: (node, property, query_vector [, metric] [, "
       "options])"},
      {doc_a + "vector_score(n.x, 'emb', [1, 0])",
       "error: vector_score(): first argument must be a node variable"},
      {doc_a + "vector_score(n, 1, [1, 0])",
       "error: vector_score(): second argument must be a string property name"},
      {doc_a + "vector_score(n, 'emb', [1, 'x'])",
       "error: vector_score(): query vector elements must be numeric, got String(\"x\")"},
      {doc_a + "vector_score(n, 'emb', [1] + ['x'])",
       "error: vector_score(): query vector elements must be numeric, got String(\"x\")"},
      {doc_a + "vector_score(n, 'emb', 5)",
       "error: vector_score(): query vector must be a list of numbers"},
      {doc_a + "vector_score(n, 'emb', '1, 2')",
       "error: vector_score(): query vector must be a list like [1.0, 2.0, ...]"},
      {doc_a + "vector_score(n, 'emb', [1, 0], 1, {})",
       "error: vector_score(): expected (node, property, query [, metric] [, options])"},
      {doc_a + "vector_score(n, 'emb', [1, 0], 'Cosine')",
       "error: vector_score(): unknown metric 'Cosine'. Use 'cosine', 'dot_product', "
       "'euclidean', or 'poincare'."},
      {doc_a + "vector_score(n, 'emb', [1, 0], 'cosine', 5)",
       "error: vector_score(): options must be a map containing an optional boolean 'exact'"},
      {doc_a + "vector_score(n, 'emb', [1, 0], {k: 5})",
       "error: vector_score(): unknown options key 'k'; use 'exact'"},
      {doc_a + "vector_score(n, 'emb', [1, 0], {exact: 1})",
       "error: vector_score(): options 'exact' must be a boolean"},
      {"MATCH (n:Doc {title: 'c'}) RETURN vector_score(n, 'emb', [1, 0, 0])",
       "error: vector_score(): query vector dimension 3 does not match embedding dimension 2"},
      {"MATCH (n:Doc) WHERE vector_score(n, 'emb', [1, 0, 0]) > 0.5 RETURN n.title",
       "error: vector_score(): query vector dimension 3 does not match embedding dimension 2"},
      {doc_a + "vector_score(n, 'summary', [1, 0])",
       "error: vector_score(): no embedding 'summary' found for node type 'Doc'. Did you mean "
       "'summary_emb'? vector_score() takes the embedding store name; text_score(n, 'summary', "
       "<query text>) takes the text column."},
      {"MATCH (n:Note) RETURN vector_score(n, 'emb', [1, 0])",
       "error: vector_score(): no embedding 'emb' found for node type 'Note'"},
      {doc_a + "embedding_norm(n)",
       "error: embedding_norm() requires 2 arguments: (node, property)"},
      {doc_a + "embedding_norm(1, 'emb')",
       "error: embedding_norm(): first argument must be a node variable"},
      {doc_a + "embedding_norm(n, null)",
       "error: embedding_norm(): second argument must be a string property name"},
      {doc_a + "embedding_norm(n, 'summary')",
       "error: embedding_norm(): no embedding 'summary' found for node type 'Doc'"},
  });
}

// Calls of one shape share one prepared call per node type; other shapes, node types and
// non-literal arguments are prepared for their own rows.
TEST_F(VectorScore, CachesLiteralCallShapesPerNodeType) {
  // All calls below share this executor, because the slots belong to it; a new executor per call
  // would start with empty slots.
  const auto executor = new_cypher_executor(*graph_, QueryParams{}, Deadline::none());
  // Parses the text again for each call, so two calls can share a slot through the form of their
  // arguments but not through being the same expression object.
  const auto score = [&](std::uint32_t node, const std::string& call) {
    ResultRow row;
    bindings_insert_node(row.node_bindings, "n", node);
    const EvalResult result =
        evaluate_expression(*executor, query_test::parse_expression(call), row);
    return result ? debug_string(*result) : "error: " + query_test::error_text(result.error());
  };
  // The expected digits are 0.8 in single precision, widened to a double. This call fills the
  // first slot, and the next one, on another Doc, has the same key.
  EXPECT_EQ(score(1, "vector_score(n, 'emb', [0, 1])"), "Float64(0.800000011920929)");
  EXPECT_EQ(score(0, "vector_score(n, 'emb', [0, 1])"), "Float64(0.0)");
  // Naming the metric changes the key, so this call takes a second slot although the score is
  // equal.
  EXPECT_EQ(score(1, "vector_score(n, 'emb', [0, 1], 'dot_product')"),
            "Float64(0.800000011920929)");
  // A computed list has no key, so this call leaves the slots as they are.
  EXPECT_EQ(score(1, "vector_score(n, 'emb', [0, 1] + [])"), "Float64(0.800000011920929)");
  // Counted before the Note call below, so the 2 stands for the plain call and the one with a
  // metric.
  std::size_t filled = 0;
  for (const auto& slot : executor->retrieval_slots) filled += slot.get() != nullptr ? 1 : 0;
  EXPECT_EQ(filled, 2U);
  // Repeats the first call word for word on a node of another type. Without the node type in the
  // key it would be answered from the store of Doc instead of failing.
  EXPECT_EQ(score(3, "vector_score(n, 'emb', [0, 1])"),
            "error: vector_score(): no embedding 'emb' found for node type 'Note'");
}

// Five query vectors in one run: the first four keys take the four slots, the fifth is prepared
// for every row and still scores right.
TEST_F(VectorScore, FiveQueryVectorsInOneRunCacheTheFirstFour) {
  const QueryParams params;
  // Node c is filtered out, and s1 in descending order puts a (1.00) before b (0.60), so the first
  // five cells belong to a and the last five to b.
  const auto run = run_keeping_executor(
      *graph_,
      "MATCH (n:Doc) WHERE n.title <> 'c' RETURN vector_score(n, 'emb', [1, 0]) AS s1, "
      "vector_score(n, 'emb', [0, 1]) AS s2, vector_score(n, 'emb', [1, 1]) AS s3, "
      "vector_score(n, 'emb', [2, 1]) AS s4, vector_score(n, 'emb', [1, 2]) AS s5 "
      "ORDER BY s1 DESC",
      params);
  // The fifth and tenth cells come from the call without a slot: [1, 2] gives 1 / sqrt(5) = 0.45
  // for a and 2.2 / sqrt(5) = 0.98 for b.
  EXPECT_EQ(run.cells, "1.00 | 0.00 | 0.71 | 0.89 | 0.45 | 0.60 | 0.80 | 0.99 | 0.89 | 0.98");
  // The slots keep the order of first use and nothing is evicted: the fifth vector replaces none
  // of the first four, even after the second row.
  EXPECT_EQ(vector_slot_keys(*run.executor),
            (Keys{"Doc: String(\"emb\"), List([Int64(1), Int64(0)])",
                  "Doc: String(\"emb\"), List([Int64(0), Int64(1)])",
                  "Doc: String(\"emb\"), List([Int64(1), Int64(1)])",
                  "Doc: String(\"emb\"), List([Int64(2), Int64(1)])"}));
}

// A query vector read from the row has no key: nothing is cached, and every row is prepared
// with its own vector.
TEST_F(VectorScore, ARowDependentQueryVectorIsNeverCached) {
  const QueryParams params;
  // Each title has one character, so the vector is [0.0, 1.0] in every row. The slots stay empty
  // although the value does not change, which shows that the written form decides and not the
  // value.
  const auto run = run_keeping_executor(
      *graph_,
      "MATCH (n:Doc) RETURN n.title, "
      "vector_score(n, 'emb', [toFloat(size(n.title)) - 1.0, 1.0]) AS s ORDER BY n.title",
      params);
  EXPECT_EQ(run.cells, "\"a\" | 0.00 | \"b\" | 0.80 | \"c\" | NULL");
  EXPECT_EQ(vector_slot_keys(*run.executor), Keys{});
}

// Parameters are keyed by name: two parameters holding the same vector take two slots. (A
// parameter directly in a RETURN item is folded into its value before the call sees it; inside
// CASE it reaches the call as written.)
TEST_F(VectorScore, ParameterArgumentsAreCachedByName) {
  // a and b hold equal lists on purpose: a cache keyed by value would need one slot for both, and
  // the key check below would fail.
  QueryParams params;
  params.emplace("a", Value::list({Value::float64(0.0), Value::float64(1.0)}));
  params.emplace("b", Value::list({Value::float64(0.0), Value::float64(1.0)}));
  params.emplace("e", Value::boolean(true));
  // The condition n.title <> '' holds for every Doc, so CASE changes no result here. The third
  // call carries its parameter inside the options map, where it stays a name in the key as well.
  const auto run =
      run_keeping_executor(*graph_,
                           "MATCH (n:Doc) RETURN n.title, "
                           "CASE WHEN n.title <> '' THEN vector_score(n, 'emb', $a) END AS a, "
                           "CASE WHEN n.title <> '' THEN vector_score(n, 'emb', $b) END AS b, "
                           "vector_score(n, 'emb', [0, 1], {exact: $e}) AS c ORDER BY n.title",
                           params);
  EXPECT_EQ(run.cells,
            "\"a\" | 0.00 | 0.00 | 0.00 | \"b\" | 0.80 | 0.80 | 0.80 | \"c\" | NULL | NULL | NULL");
  EXPECT_EQ(vector_slot_keys(*run.executor),
            (Keys{"Doc: String(\"emb\"), $a", "Doc: String(\"emb\"), $b",
                  "Doc: String(\"emb\"), List([Int64(0), Int64(1)]), map{exact: $e}"}));
}

// A store that names a metric outside the four fails every call that relies on it; a call that
// names its metric does not read the store's.
TEST_F(VectorScore, AnUnknownStoredMetricFailsTheCallsThatUseIt) {
  // Stores are found by node type and name together, so this changes emb of Doc and leaves
  // summary_emb with its own metric, as the last case shows.
  graph_->embedding_stores.at({"Doc", "emb"}).metric_name = "hamming";
  // The first four cases reach the store's metric by different routes: a plain call, one with
  // options, a WHERE after MATCH and a WHERE after WITH. An explicit null is not the same as
  // leaving the metric out: it gives the cosine scores and does not fail.
  expect_all({
      {per_doc("vector_score(n, 'emb', [1, 0])"),
       "error: vector_score(): unknown stored metric 'hamming'"},
      {per_doc("vector_score(n, 'emb', [1, 0], {exact: true})"),
       "error: vector_score(): unknown stored metric 'hamming'"},
      {"MATCH (n:Doc) WHERE vector_score(n, 'emb', [1, 0]) > 0.5 RETURN n.title",
       "error: vector_score(): unknown stored metric 'hamming'"},
      {"MATCH (n:Doc) WITH n WHERE vector_score(n, 'emb', [1, 0]) > 0.5 RETURN n.title",
       "error: vector_score(): unknown stored metric 'hamming'"},
      {per_doc("vector_score(n, 'emb', [1, 0], 'cosine')"),
       "\"a\" | 1.00 | \"b\" | 0.60 | \"c\" | NULL"},
      {per_doc("vector_score(n, 'emb', [1, 0], null)"),
       "\"a\" | 1.00 | \"b\" | 0.60 | \"c\" | NULL"},
      {per_doc("vector_score(n, 'summary_emb', [0, 1])"),
       "\"a\" | 1.00 | \"b\" | NULL | \"c\" | NULL"},
  });
  // With a known name in the store, a call without a metric follows it: [2, 0] now scores 2.00 and
  // 1.20, where cosine would give 1.00 and 0.60.
  graph_->embedding_stores.at({"Doc", "emb"}).metric_name = "dot_product";
  expect_all(
      {{per_doc("vector_score(n, 'emb', [2, 0])"), "\"a\" | 2.00 | \"b\" | 1.20 | \"c\" | NULL"}});
}

}  // namespace
}  // namespace vector_score_tests
}  // namespace tarnel::engine::cypher
