// Text retrieval against the ordinary path, end to end through the read entry: every query gives
// the same rows in the same order (score descending, ties in row order) as the same query run
// with the fuse_text_bm25_order_limit pass disabled, on the memory, mapped and disk backends, with
// and without parallel scans. ctest runs this suite again under TARNEL_QUERY_THREADS=1 and =4.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/retrieval/text_retrieval_graph.h"

namespace tarnel::engine::cypher {
namespace text_retrieval_differential_tests {
namespace {

using text_retrieval_test::corpus_graph;
using text_retrieval_test::CorpusGraph;
using text_retrieval_test::doc_index_payload;
using text_retrieval_test::hundred_docs;
using text_retrieval_test::install_text_index;

// The columns, then each row's cells by their debug text, in order; or the error.
std::string result_text(const Result<QueryResult, EngineError>& result) {
  if (!result) return "error: " + fmt_engine_error(result.error());
  std::string out;
  for (const std::string& column : result->columns) out += column + " | ";
  for (const auto& row : result->rows) {
    out += "\n";
    for (const Value& v : row) out += debug_string(v) + " | ";
  }
  return out;
}

// Whether the planned query holds the fused text clause.
bool plans_fused_text(const DirGraph& graph, const std::string& text) {
  auto query = tokenize_and_parse(text);
  if (!query) return false;
  optimize_query(*query, graph, QueryParams{}, empty_name_set());
  for (const Clause& clause : query->clauses) {
    if (clause.is<Clause::FusedTextBm25TopK>()) return true;
  }
  return false;
}

TEST(TextRetrievalDifferential, GivesTheRowsOfTheOrdinaryPath) {
  struct Case {
    std::string query;
    bool fused = true;  // whether the plan holds the fused clause
  };
  const std::string docs = "MATCH (n:Doc) RETURN n.age, ";
  const std::vector<Case> cases = {
      {docs + "text_bm25(n, 'code', 'graph') AS s ORDER BY s DESC LIMIT 8"},
      {docs + "text_bm25(n, 'code', 'graph') AS s ORDER BY s DESC LIMIT 3"},
      {"MATCH (n:Doc) RETURN n.name ORDER BY text_bm25(n, 'code', 'graph filler') DESC LIMIT 10"},
      {"MATCH (n:Doc) RETURN n.age, text_bm25(n, 'code', 'graph') "
       "ORDER BY text_bm25(n, 'code', 'graph') DESC LIMIT 4"},
      // Most documents tie on "filler": ties in row order.
      {"MATCH (n:Doc) RETURN text_bm25(n, 'code', 'filler') AS s, n.age ORDER BY s DESC LIMIT 20"},
      {docs + "text_bm25(n, 'code', 'filler graph d50') AS s ORDER BY s DESC LIMIT 100"},
      {docs + "text_bm25(n, 'code', $q) AS s ORDER BY s DESC LIMIT 6"},
      {docs + "text_bm25(n, 'code', 'zebra') AS s ORDER BY s DESC LIMIT 5"},
      // Rows reaching the clause through the dispatcher: all of them, then a part of them.
      {"MATCH (n:Doc) WHERE n.age >= 0 RETURN n.age, text_bm25(n, 'code', 'graph') AS s "
       "ORDER BY s DESC LIMIT 8"},
      {"MATCH (n:Doc) WHERE n.age < 50 RETURN n.age, text_bm25(n, 'code', 'graph') AS s "
       "ORDER BY s DESC LIMIT 8"},
      {"MATCH (n:Doc) WITH n ORDER BY n.age DESC RETURN n.age, text_bm25(n, 'code', 'graph') AS s "
       "ORDER BY s DESC LIMIT 8"},
      // Not served: the ordinary path answers.
      {docs + "text_bm25(n, 'code', 'graph') AS s ORDER BY s LIMIT 5"},
      {docs + "text_bm25(n, 'code', 'graph') AS s ORDER BY s DESC LIMIT 150"},
      {docs + "text_bm25(n, 'code', null) AS s ORDER BY s DESC LIMIT 3"},
      {docs + "text_bm25(n, 'code', n.name) AS s ORDER BY s DESC LIMIT 3"},
      {"MATCH (n:Doc), (m:Note) RETURN n.age, m.age, text_bm25(n, 'code', 'graph') AS s "
       "ORDER BY s DESC LIMIT 5"},
  };
  const CorpusGraph corpus = corpus_graph(hundred_docs());
  const QueryParams params = {{"q", Value::string("graph")}};
  const NameSet disabled = {"fuse_text_bm25_order_limit"};
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const std::unique_ptr<DirGraph> graph = match_test::make_graph(corpus.graph, backend, dir);
    install_text_index(*graph, doc_index_payload(corpus));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.query);
      EXPECT_EQ(plans_fused_text(*graph, c.query), c.fused);
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        ExecuteOptions options;
        options.parameters = &params;
        options.parallel = parallel;
        const std::string fused = result_text(execute_read(*graph, c.query, options));
        options.disabled_passes = &disabled;
        const std::string ordinary = result_text(execute_read(*graph, c.query, options));
        EXPECT_EQ(fused, ordinary);
        EXPECT_EQ(fused.find("error"), std::string::npos) << fused;
      }
    }
  }
}

}  // namespace
}  // namespace text_retrieval_differential_tests
}  // namespace tarnel::engine::cypher
