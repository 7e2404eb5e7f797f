// Streaming aggregation and the streaming ORDER BY ... LIMIT give the rows of the materialised
// paths, in the same order, on every backend, with and without parallel work.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/clause_pipeline.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace streaming_differential_tests {
namespace {

using run_test::error_text;
using run_test::parse;
using run_test::result_text;

// `count` rows over the five scan-graph nodes: n bound to node r % 5, x an integer or Null, h a
// half (exact in floating point), s a text.
std::vector<ResultRow> input_rows(std::size_t count) {
  std::vector<ResultRow> rows(count);
  for (std::size_t r = 0; r < count; ++r) {
    ResultRow& row = rows[r];
    bindings_insert_node(row.node_bindings, "n", static_cast<std::uint32_t>(r % 5));
    // 7,919 leaves 2 when divided by 13, so v is 2r mod 13: rows 0, 1 and 7 give 0, 2 and 1. The
    // cycles of 5, 13, 17 and 3 rows share no factor, so node, number, null and text drift against
    // each other instead of repeating together.
    const auto v = static_cast<std::int64_t>((r * 7919) % 13);
    bindings_insert_value(row.projected, "x", r % 17 == 0 ? Value::null() : Value::int64(v));
    // h keeps its number even in the rows where x is null. Sums of halves this small are exact, so
    // splitting the work among threads can't change a total by rounding.
    bindings_insert_value(row.projected, "h", Value::float64(static_cast<double>(v) / 2.0));
    bindings_insert_value(row.projected, "s", Value::string(r % 3 == 0 ? "a" : "b"));
  }
  return rows;
}

// Runs one query from parsed text to rendered result, with the two switches picking the path.
// Errors from the pipeline and from materialising become text that starts with "error", which the
// caller relies on to notice them.
std::string run(const DirGraph& graph, bool streaming, bool parallel, const std::string& text,
                std::size_t count) {
  const QueryParams params;
  auto executor = new_cypher_executor(graph, params, Deadline::none());
  // Both switches have to be set before the pipeline runs; nothing else differs between two runs
  // of one query on one graph.
  executor->streaming = streaming;
  executor->parallel = parallel;
  const CypherQuery query = parse(text);
  RowSet input;
  input.rows = input_rows(count);
  PipelineOptions options;
  auto rows = run_clause_pipeline(*executor, query, std::move(input), options);
  if (!rows) return "error: " + error_text(rows.error());
  auto result = materialize_result_rows(*executor, std::move(*rows));
  if (!result) return "error: " + error_text(result.error());
  return result_text(*result);
}

TEST(StreamingDifferential, MatchesTheMaterialisedPaths) {
  // Some orders leave ties: sorting by c and k says nothing about two groups that differ only in
  // s. Since the texts are compared whole, the paths must also agree on how such ties fall, and on
  // which of them a LIMIT keeps.
  const char* queries[] = {
      "RETURN n.id AS k, count(*) AS c, count(x) AS cx, sum(x) AS sx, sum(h) AS sh, avg(h) AS "
      "ah, min(x) AS lo, max(s) AS hi",
      "RETURN n.name AS k, count(DISTINCT n) AS d, count(DISTINCT x) AS dx, sum(DISTINCT x) AS "
      "ds",
      "RETURN n, count(*) AS c, max(x) AS m",
      "RETURN count(*) AS c, sum(x) AS s, avg(x) AS a",
      "RETURN x AS k, s, count(*) AS c ORDER BY c DESC, k LIMIT 4",
      "RETURN n.age AS age, min(h) AS lo ORDER BY age DESC LIMIT 2",
      "RETURN s AS k, sum(x) AS t ORDER BY t LIMIT 0",
      "WITH n.id AS k, sum(x) AS t WHERE t > 10 RETURN k, t ORDER BY k",
      "WITH n, count(*) AS c RETURN n.name AS name, c ORDER BY name",
      "RETURN DISTINCT count(*) AS c, s AS k",
      "WITH s AS k, x AS v, count(*) AS c WHERE c > 1 ORDER BY c DESC, k, v LIMIT 3 RETURN k, "
      "v, c",
  };
  using scan_test::Backend;
  fixtures::FixtureDir memory_dir;
  // One in-memory graph supplies the expected text for all backends, so a difference between
  // backends shows up as well as one between paths.
  const auto memory = scan_test::make_graph(Backend::Memory, memory_dir);
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    // Declared before the graph, so it is destroyed after it and any files in it outlast their
    // reader.
    fixtures::FixtureDir dir;
    const auto graph = scan_test::make_graph(backend, dir);
    // Zero rows cover the empty input, where aggregates without keys still give one row but keyed
    // ones give none. The larger counts bring in nulls, repeated groups and longer streams.
    for (const std::size_t count : {std::size_t{0}, std::size_t{40}, std::size_t{6000}}) {
      for (const char* query : queries) {
        const std::string expected = run(*memory, false, false, query, count);
        // Without this check, a query that failed alike on every path would compare equal and
        // pass.
        EXPECT_EQ(expected.rfind("error", 0), std::string::npos) << query << ": " << expected;
        for (const bool parallel : {false, true}) {
          SCOPED_TRACE(std::string(query) + " / " + scan_test::backend_name(backend) +
                       (parallel ? " / parallel" : "") + " / " + std::to_string(count));
          EXPECT_EQ(run(*graph, true, parallel, query, count), expected);
          // The materialised path is run again here because the backend and the parallel switch
          // may differ from those behind the expected text.
          EXPECT_EQ(run(*graph, false, parallel, query, count), expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace streaming_differential_tests
}  // namespace tarnel::engine::cypher
