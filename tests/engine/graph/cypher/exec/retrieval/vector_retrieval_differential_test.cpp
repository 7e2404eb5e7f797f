// Vector retrieval against the ordinary plan, end to end through the read entry: the exact scan
// (a store without index) and the HNSW path (a complete index, searched exhaustively) give the
// rows, in the same order, of the plan without the fused clause, on the memory, mapped and disk
// backends. ctest runs this suite again under TARNEL_QUERY_THREADS=1 and =4.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"
#include "tests/engine/graph/cypher/exec/retrieval/vector_test_graph.h"

namespace tarnel::engine::cypher {
namespace vector_retrieval_differential_tests {
namespace {

using vector_test::Backend;
using vector_test::Docs;

// 40 docs of seeded random vectors (no NaN), 7 and 23 sharing one vector; 3 notes.
Docs random_docs() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> component(-1.0f, 1.0f);
  Docs docs;
  for (int i = 0; i < 40; ++i) docs.vectors.push_back({component(rng), component(rng)});
  docs.vectors[23] = docs.vectors[7];
  docs.notes = 3;
  return docs;
}

struct Outcome {
  std::string rows;
  std::string served;  // the diagnostics' served paths
};

Outcome run(const DirGraph& graph, const std::string& query, bool fused,
            const QueryParams& params) {
  static const NameSet kUnfused{"fuse_vector_score_order_limit"};
  ExecuteOptions options;
  options.parameters = &params;
  options.parallel = true;
  if (!fused) options.disabled_passes = &kUnfused;
  auto result = execute_read(graph, query, options);
  if (!result) return {"error: " + query_test::error_text(result.error()), ""};
  Outcome out;
  for (const auto& row : result->rows) {
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
    out.rows += line + "\n";
  }
  if (result->stats) {
    for (const RetrievalDiagnostic& d : result->stats->diagnostics) {
      out.served += (out.served.empty() ? "" : " ") + d.served + ":" + d.reason.value_or("-");
    }
  }
  return out;
}

TEST(VectorRetrievalDifferential, ServedRowsEqualTheOrdinaryPlan) {
  struct Query {
    std::string text;
    const char* without_index;  // served path and reason
    const char* with_index;
  };
  const std::vector<Query> queries = {
      {"MATCH (n:Doc) RETURN n AS n, vector_score(n, 'emb', [0.3, 0.7]) AS s "
       "ORDER BY s DESC LIMIT 5",
       "exact:no_index", "hnsw:-"},
      {"MATCH (n:Doc) RETURN vector_score(n, 'emb', $q) AS s, n AS n ORDER BY s DESC LIMIT 3",
       "exact:no_index", "hnsw:-"},
      {"MATCH (n:Doc) RETURN n ORDER BY vector_score(n, 'emb', [1.0, 1.0]) DESC LIMIT 4",
       "exact:no_index", "hnsw:-"},
      {"MATCH (n:Doc) RETURN n, vector_score(n, 'emb', [-0.5, 1.0]) ORDER BY "
       "vector_score(n, 'emb', [-0.5, 1.0]) DESC LIMIT 6",
       "exact:no_index", "hnsw:-"},
      {"MATCH (n:Doc) WITH n RETURN n, vector_score(n, 'emb', [-0.5, 1.0]) AS s "
       "ORDER BY s DESC LIMIT 7",
       "exact:no_index", "hnsw:-"},
      {"MATCH (n:Doc) RETURN n, vector_score(n, 'emb', [0.2, -0.9], {exact: true}) AS s "
       "ORDER BY s DESC LIMIT 8",
       "exact:forced_exact", "exact:forced_exact"},
      {"MATCH (n:Doc) RETURN n, vector_score(n, 'emb', [0.9, 0.1]) AS s ORDER BY s DESC LIMIT 100",
       "exact:no_index", "hnsw:-"},
      {"MATCH (n:Doc) RETURN n, vector_score(n, 'emb', [0.5, 0.5]) AS s ORDER BY s DESC LIMIT 40",
       "exact:no_index", "hnsw:-"},
  };
  QueryParams params;
  params.emplace("q", Value::list({Value::float64(0.25), Value::float64(-0.75)}));
  for (const bool with_index : {false, true}) {
    for (const Backend backend : vector_test::kBackends) {
      Docs docs = random_docs();
      if (with_index) docs.index = vector_test::full_index(docs);
      fixtures::FixtureDir dir;
      const auto graph = vector_test::open_docs(docs, backend, dir);
      ASSERT_NE(graph, nullptr);
      for (const Query& q : queries) {
        SCOPED_TRACE(std::string(vector_test::backend_name(backend)) +
                     (with_index ? " with index: " : ": ") + q.text);
        const Outcome ordinary = run(*graph, q.text, false, params);
        const Outcome fused = run(*graph, q.text, true, params);
        EXPECT_EQ(fused.rows, ordinary.rows);
        EXPECT_EQ(fused.rows.find("error"), std::string::npos) << fused.rows;
        EXPECT_EQ(fused.served, with_index ? q.with_index : q.without_index);
      }
    }
  }
}

}  // namespace
}  // namespace vector_retrieval_differential_tests
}  // namespace tarnel::engine::cypher
