/*
 * Tests WHERE conditions that compare vector_score with a constant, from recognition to complete
 * queries. The first test renders the recognised path as text, so one string covers its store,
 * query vector, threshold, flags and residual. The next filters hand-built rows through
 * execute_where, and the remaining ones send query text over the same documents graph. The last
 * runs each condition both inside the MATCH and after a WITH, and expects the same cells or the
 * same error.
 */
#include "engine/graph/cypher/exec/where/where_vector_score.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/functions/docs_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"
#include "tests/engine/graph/cypher/exec/retrieval_cache_probe.h"

namespace tarnel::engine::cypher {
namespace where_vector_score_tests {
namespace {

using query_test::parse_condition;

struct Shape {
  const char* condition;
  std::string expected;  // store, query, threshold, flags and residual; or "none"
};

std::string shape_text(const std::optional<VectorScoreFastPath>& path) {
  if (!path) return "none";
  std::string query;
  // Formatting the element as a float yields its shortest text, "0.1"; widened to double it would
  // print the extra digits of the float's inexact value.
  for (const float x : path->query) query += fmt::format("{}{}", query.empty() ? "" : ",", x);
  // The direction is that of the score after the call is read as the left side, so `0.8 <
  // vector_score(...)` prints "above". Optional parts appear only when set, which makes an
  // unexpected flag or residual break the comparison.
  return path->variable + " " + path->store_name + " [" + query + "] " +
         shortest_float_text(path->threshold) + (path->greater ? " above" : " below") +
         (path->inclusive ? " inclusive" : "") +
         (path->named_metric ? " metric " + std::to_string(*path->named_metric) : "") +
         (path->residual ? " residual " + debug_string(*path->residual) : "");
}

TEST(WhereVectorScore, RecognisesThresholdsOnEitherSide) {
  // An omitted metric and a null one differ: the first leaves named_metric unset, the second sets
  // it to 0. The query vector may be a list of constants or a text in brackets, but '1, 2' without
  // brackets and the sum of two lists are refused. Order matters under AND: with the score first
  // the other side becomes the residual, and with the score second the shape is not recognised.
  const std::vector<Shape> shapes{
      {"0.8 < vector_score(n, 'emb', [0.1, 0.2])", "n emb [0.1,0.2] 0.8 above"},
      {"vector_score(n, 'emb', [1, 2]) <= 1", "n emb [1,2] 1 below inclusive"},
      {"vector_score(n, 'emb', '[1, 2]', 'euclidean') >= 0.5",
       "n emb [1,2] 0.5 above inclusive metric 2"},
      {"0.5 >= vector_score(n, 'emb', [1, 2], 'dot_product', {exact: true})",
       "n emb [1,2] 0.5 below inclusive metric 1"},
      {"vector_score(n, 'emb', [1, 2], null) > 0", "n emb [1,2] 0 above metric 0"},
      {"vector_score(n, 'emb', [1, 2] + [3]) > 0", "none"},
      {"vector_score(n, 'emb', [1, 2]) > 0 AND n.x = 1",
       "n emb [1,2] 0 above residual Comparison { left: PropertyAccess { variable: \"n\", "
       "property: \"x\" }, operator: Equals, right: Literal(Int64(1)) }"},
      {"n.x = 1 AND vector_score(n, 'emb', [1, 2]) > 0", "none"},
      {"vector_score(n, 'emb', [1, 2]) = 0.5", "none"},
      {"vector_score(n, 'emb', [1, n.x]) > 0.5", "none"},
      {"vector_score(n, 'emb', '1, 2') > 0.5", "none"},
      {"vector_score(n, 'emb', [1, 2], 'Cosine') > 0.5", "none"},
      {"vector_score(n, 'emb', [1, 2], $m) > 0.5", "none"},
      {"vector_score(n, $p, [1, 2]) > 0.5", "none"},
      {"vector_score(n.x, 'emb', [1, 2]) > 0.5", "none"},
      {"vector_score(n, 'emb', [1, 2]) > n.t", "none"},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.condition);
    EXPECT_EQ(shape_text(recognise_vector_score_fast_path(parse_condition(s.condition))),
              s.expected);
  }
}

struct Case {
  const char* query;
  std::string expected;  // the rows' cells in display text, or the error
};

// Rows whose node type has no such store, or whose node has no vector, are dropped rather than
// failing the query; a query of the wrong length fails it.
TEST(WhereVectorScore, FiltersRowsByTheStoredVectors) {
  const auto graph = query_test::docs_graph();
  const auto executor = new_cypher_executor(*graph, QueryParams{}, Deadline::none());
  const auto where = [&](const char* condition) {
    std::vector<ResultRow> rows;
    for (std::uint32_t node : {0U, 1U, 2U, 3U, 9U}) {
      ResultRow row;
      bindings_insert_node(row.node_bindings, "n", node);
      rows.push_back(std::move(row));
    }
    // A row that binds nothing under n; it must be dropped quietly and not fail the filter.
    ResultRow unbound;
    rows.push_back(std::move(unbound));
    auto result = execute_where(*executor, parse_condition(condition),
                                RowSet{std::move(rows), {"n"}, std::nullopt});
    if (!result) return "error: " + query_test::error_text(result.error());
    std::string out;
    for (const ResultRow& row : result->rows) {
      // Relies on each kept row having a node under n, so the unbound row must be gone by now.
      out += (out.empty() ? "" : ",") + std::to_string(*row.node_binding("n"));
    }
    return "[" + out + "]";
  };
  // Node 0 scores exactly 1 against [1, 0]: `>= 1` and `1 <=` keep it and `> 1` does not, which
  // pins down the inclusive flag on both sides. Nodes 2, 3 and 9 appear in no result, not even for
  // `<= 0.8`, so a node that cannot be scored is not treated as one with a low score.
  const std::vector<Case> cases{
      {"0.8 < vector_score(n, 'emb', [0.1, 0.2])", "[1]"},
      {"vector_score(n, 'emb', [0.1, 0.2]) <= 0.8", "[0]"},
      {"vector_score(n, 'emb', [1, 0]) >= 0.5", "[0,1]"},
      {"vector_score(n, 'emb', [1, 0]) >= 1", "[0]"},
      {"vector_score(n, 'emb', [1, 0]) > 1", "[]"},
      {"1 <= vector_score(n, 'emb', [1, 0])", "[0]"},
      {"vector_score(n, 'emb', [1, 0], 'dot_product') >= 0.6 AND n.title <> 'a'", "[1]"},
      {"vector_score(n, 'summary_emb', [0, 1]) > 0.5", "[0]"},
      {"vector_score(n, 'emb', [1, 0, 0]) > 0.5",
       "error: vector_score(): query vector dimension 3 does not match embedding dimension 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(where(c.query), c.expected);
  }
}

TEST(WhereVectorScore, AnswersWhereClausesOfQueries) {
  const auto graph = query_test::docs_graph();
  // Repeats one matching and one failing condition as full query text, so parsing and planning are
  // covered along with the filter.
  const std::vector<Case> cases{
      {"MATCH (n:Doc) WHERE 0.8 < vector_score(n, 'emb', [0.1, 0.2]) RETURN n.title", "\"b\""},
      {"MATCH (n:Doc) WHERE vector_score(n, 'emb', [1, 2, 3]) > 0.5 RETURN n.title",
       "error: vector_score(): query vector dimension 3 does not match embedding dimension 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(query_test::query_cells(*graph, c.query), c.expected);
  }
}

// The same threshold keeps the same rows whether the WHERE is fused into the first MATCH or runs
// as its own step after a WITH: a node whose type has no such store, or that has no vector, is
// dropped on both; a stored vector of another length fails both with the dimension text.
TEST(WhereVectorScore, FusedAndStepWhereAgree) {
  const auto graph = query_test::docs_graph();
  struct ShapeCase {
    const char* match;
    const char* condition;
    std::string expected;
  };
  const std::string dimension_error =
      "error: vector_score(): query vector dimension 3 does not match embedding dimension 2";
  // Three numbers against Note, or against document 'c', give no rows instead of the dimension
  // error: the lengths are compared only once a stored vector has been found. The unrestricted
  // MATCH does reach such vectors and fails.
  const std::vector<ShapeCase> cases{
      {"MATCH (n)", "vector_score(n, 'emb', [1, 0]) >= 0.5", "\"a\" | \"b\""},
      {"MATCH (n)", "vector_score(n, 'emb', [1, 0]) < 0.7", "\"b\""},
      {"MATCH (n:Note)", "vector_score(n, 'emb', [1, 0, 0]) > 0.5", ""},
      {"MATCH (n:Doc {title: 'c'})", "vector_score(n, 'emb', [1, 0, 0]) > 0.5", ""},
      {"MATCH (n)", "vector_score(n, 'emb', [1, 0, 0]) > 0.5", dimension_error},
      {"MATCH (n:Doc)", "vector_score(n, 'emb', [1, 2, 3]) > 0.5", dimension_error},
  };
  const QueryParams params;
  for (const ShapeCase& c : cases) {
    // ORDER BY makes the text independent of the order in which each form produces its rows.
    const std::string fused =
        std::string(c.match) + " WHERE " + c.condition + " RETURN n.title ORDER BY n.title";
    const std::string step =
        std::string(c.match) + " WITH n WHERE " + c.condition + " RETURN n.title ORDER BY n.title";
    // Each form goes through two runners, and both have to give the expected cells, so four
    // results are checked per case.
    for (const std::string& query : {fused, step}) {
      SCOPED_TRACE(query);
      EXPECT_EQ(cache_probe::run_keeping_executor(*graph, query, params).cells, c.expected);
      EXPECT_EQ(query_test::query_cells(*graph, query), c.expected);
    }
  }
}

}  // namespace
}  // namespace where_vector_score_tests
}  // namespace tarnel::engine::cypher
