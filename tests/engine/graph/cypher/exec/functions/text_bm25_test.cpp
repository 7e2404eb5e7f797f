#include "engine/graph/cypher/exec/functions/text_bm25.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"
#include "tests/engine/graph/cypher/exec/retrieval_cache_probe.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace text_bm25_tests {
namespace {

using fixtures::ContainerNode;
using fixtures::TextIndexFixture;

// Docs d0 "a b", d1 "a", d2 without a body, d3 "b b c", d4 "c a", d5 "a" (nodes 0 to 5), and a Note
// (node 6). The index on Doc.body covers the slots below `indexed`, with documents for d0 and d1
// only; summary is indexed too, with no postings.
//
// With the two documents "a b" and "a" (avgdl 1.5, k1 1.2, b 0.75): idf(b) = ln(1 + 1.5 / 1.5),
// so "b" scores d0 2.2 ln 2 / (1 + 1.2 (0.25 + 0.75 · 2 / 1.5)) = 0.609970; idf(a) = ln(1 + 0.5 /
// 2.5), so "a" scores d0 0.160443 and d1 0.211109.
std::shared_ptr<DirGraph> texts_graph(std::uint32_t indexed, std::uint64_t limit) {
  fixtures::ContainerDescription g;
  const char* bodies[] = {"a b", "a", nullptr, "b b c", "c a", "a"};
  for (int i = 0; i < 6; ++i) {
    std::vector<std::pair<std::string, Value>> props;
    if (bodies[i] != nullptr) props.emplace_back("body", Value::string(bodies[i]));
    g.nodes.push_back(ContainerNode{Value::int64(i), Value::string("d" + std::to_string(i)), "Doc",
                                    std::move(props)});
  }
  g.nodes.push_back(ContainerNode{Value::int64(6), Value::string("n"), "Note", {}});
  TextIndexFixture body{"Doc", "body", "", 0, indexed, limit, {}, {}, {}};
  body.postings = {{"a", {{0, 1}, {1, 1}}}, {"b", {{0, 1}}}};
  TextIndexFixture summary{"Doc", "summary", "", 0, 7, 0, {}, {}, {}};
  g.text_index = fixtures::text_index_payload({body, summary});
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

struct Case {
  std::string query;
  std::string expected;  // the rows' cells, "; " and the warnings; or the error
};

std::string run(const DirGraph& graph, const std::string& query) {
  const auto result = execute_read(graph, query, ExecuteOptions{});
  if (!result) return "error: " + query_test::error_text(result.error());
  std::string out;
  for (const auto& row : result->rows) {
    for (const Value& v : row) {
      out += (out.empty() ? "" : " | ") + (v.kind() == ValueKind::Float64
                                               ? fmt::format("{:.6f}", v.as_float64())
                                               : format_value(v, "%Y-%m-%d"));
    }
  }
  if (result->stats) {
    for (const std::string& warning : result->stats->warnings) out += "; " + warning;
  }
  return out;
}

std::string per_doc(const std::string& call,
                    const std::string& where = "n.title IN ['d0', 'd1', 'd2']") {
  return "MATCH (n:Doc) WHERE " + where + " RETURN n.title, " + call + " ORDER BY n.title";
}

TEST(TextBm25, ScoresIndexedDocuments) {
  const auto graph = texts_graph(7, 0);
  const std::vector<Case> cases{
      {per_doc("text_bm25(n, 'body', 'b')"),
       "\"d0\" | 0.609970 | \"d1\" | 0.000000 | \"d2\" | NULL"},
      {per_doc("text_bm25(n, 'body', 'a')"),
       "\"d0\" | 0.160443 | \"d1\" | 0.211109 | \"d2\" | NULL"},
      {per_doc("text_bm25(n, 'body', 'A a, a!')"),
       "\"d0\" | 0.160443 | \"d1\" | 0.211109 | \"d2\" | NULL"},
      {per_doc("text_bm25(n, 'body', 'zebra')"),
       "\"d0\" | 0.000000 | \"d1\" | 0.000000 | \"d2\" | NULL"},
      {per_doc("text_bm25(n, 'body', null)"), "\"d0\" | NULL | \"d1\" | NULL | \"d2\" | NULL"},
      {"MATCH (n:Note) RETURN text_bm25(n, 'body', null)",
       "error: text_bm25(): no text index on 'Note.body'. BM25 ranking is opt-in — build one with "
       "build_text_index('Note', 'body'); every binding reaches it (this engine reads the text "
       "indexes stored in the graph file: build it where the graph is written, then open the "
       "graph again)."},
      {"MATCH (n:Doc {title: 'd0'}) RETURN text_bm25(n, 'title', 'x')",
       "error: text_bm25(): no text index on 'Doc.title'. BM25 ranking is opt-in — build one with "
       "build_text_index('Doc', 'title'); every binding reaches it (this engine reads the text "
       "indexes stored in the graph file: build it where the graph is written, then open the "
       "graph again). Indexed on 'Doc' today: body, summary."},
      {"MATCH (a:Doc {title: 'd0'}) OPTIONAL MATCH (a)-[r]->() RETURN text_bm25(r, 'body', 'a')",
       "NULL"},
      {"MATCH (n:Doc {title: 'd0'}) RETURN text_bm25(n, 'body')",
       "error: text_bm25() requires 3 arguments: (node, property, query_text)"},
      {"MATCH (n:Doc {title: 'd0'}) RETURN text_bm25(n.body, 'body', 'a')",
       "error: text_bm25(): first argument must be a node variable"},
      {"MATCH (n:Doc {title: 'd0'}) RETURN text_bm25(n, 1, 'a')",
       "error: text_bm25(): second argument must be a string property name"},
      {"MATCH (n:Doc {title: 'd0'}) RETURN text_bm25(n, 'body', ['a'])",
       "error: text_bm25(): third argument must be a query string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(run(*graph, c.query), c.expected);
  }
}

// The lag is slots 4 to 6: d4 "c a" and d5 "a" join, so four documents of mean length 1.5 and
// "c" scores d4 2.2 ln(1 + 3.5 / 1.5) / (1 + 1.5) = 1.059496.
TEST(TextBm25, CatchesUpALagWithinTheLimitSilently) {
  const auto graph = texts_graph(4, 3);
  EXPECT_EQ(run(*graph, per_doc("text_bm25(n, 'body', 'c')", "n.title IN ['d0', 'd4', 'd5']")),
            "\"d0\" | 0.000000 | \"d4\" | 1.059496 | \"d5\" | 0.000000");
}

TEST(TextBm25, WarnsOnceWhenTheLagExceedsTheLimit) {
  const auto graph = texts_graph(2, 3);
  EXPECT_EQ(run(*graph, per_doc("text_bm25(n, 'body', 'a')", "n.title IN ['d1', 'd5']")),
            "\"d1\" | 0.211109 | \"d5\" | NULL; text index 'Doc.body' is stale: up to 5 documents "
            "are unindexed, over its auto_refresh_limit of 3 — those rows score null. Rebuild "
            "with build_text_index('Doc', 'body').");
}

// A read-only graph is never caught up, even within the limit: the lagging rows score null.
TEST(TextBm25, WarnsInsteadOfCatchingUpOnAReadOnlyGraph) {
  const auto graph = texts_graph(4, 3);
  graph->read_only = true;
  EXPECT_EQ(run(*graph, per_doc("text_bm25(n, 'body', 'c')", "n.title IN ['d0', 'd4', 'd5']")),
            "\"d0\" | 0.000000 | \"d4\" | NULL | \"d5\" | NULL; text index 'Doc.body' is stale: "
            "up to 3 documents are unindexed, and this graph is read-only, so a query cannot "
            "catch it up — those rows score null. Rebuild with build_text_index('Doc', 'body').");
}

// The one slot keeps the first call whose property and query are written as literals or
// parameters, keyed by the node type and those forms; a query read from the row is never kept.
TEST(TextBm25, CachesTheFirstKeyedCallOfTheRun) {
  const auto graph = texts_graph(7, 0);
  QueryParams params;
  params.emplace("q", Value::string("b"));
  struct SlotCase {
    const char* query;
    const char* cells;
    const char* key;
  };
  const std::vector<SlotCase> cases{
      {"MATCH (n:Doc) WHERE n.title IN ['d0', 'd1'] RETURN text_bm25(n, 'body', 'a') AS s "
       "ORDER BY n.title",
       "0.16 | 0.21", "Doc: String(\"body\"), String(\"a\")"},
      {"MATCH (n:Doc) WHERE n.title IN ['d0', 'd1'] "
       "RETURN CASE WHEN n.title <> '' THEN text_bm25(n, 'body', $q) END AS s ORDER BY n.title",
       "0.61 | 0.00", "Doc: String(\"body\"), $q"},
      {"MATCH (n:Doc) WHERE n.title IN ['d0', 'd1'] RETURN text_bm25(n, 'body', 'a') AS a, "
       "text_bm25(n, 'body', 'b') AS b ORDER BY n.title",
       "0.16 | 0.61 | 0.21 | 0.00", "Doc: String(\"body\"), String(\"a\")"},
      {"MATCH (n:Doc) WHERE n.title IN ['d0', 'd1'] "
       "RETURN text_bm25(n, 'body', substring(n.body, 0, 1)) AS s ORDER BY n.title",
       "0.16 | 0.21", "empty"},
      {"MATCH (n:Doc) WHERE n.title IN ['d0', 'd1'] RETURN text_bm25(n, 'body', null) AS s",
       "NULL | NULL", "Doc: String(\"body\"), Null"},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.query);
    const auto run = cache_probe::run_keeping_executor(*graph, c.query, params);
    EXPECT_EQ(run.cells, c.cells);
    EXPECT_EQ(cache_probe::bm25_slot_key(*run.executor), c.key);
  }
}

}  // namespace
}  // namespace text_bm25_tests
}  // namespace tarnel::engine::cypher
