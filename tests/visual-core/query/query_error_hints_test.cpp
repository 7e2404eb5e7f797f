// The engine's errors as the viewer reports them: the clauses naming options of the engine's other
// front ends are replaced with what this program offers, the rest of the text kept.
#include "visual-core/query/query_error_hints.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/text_embedder.h"
#include "engine/graph/cypher/exec/match/scan_stop.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "visual-core/query/query_engine_run.h"

namespace tarnel::visual {
namespace query_error_hints_tests {
namespace {

// Names a user of this viewer cannot act on.
constexpr std::array<std::string_view, 9> kForeignNames = {
    "timeout_ms",         "--timeout-ms",       "set_default_timeout",
    "tarnel-bolt-server", "--allow-csv-import", "set_embedder",
    "ExecuteOptions",     "build_text_index",   "raise max_work_units"};

// Returns the names that occur as substrings. The views point at the constant list and not into
// text, so they stay valid after text is gone. The list has "raise max_work_units" as a phrase,
// because the bare max_work_units may remain: the budget message still states it.
std::vector<std::string_view> foreign_names_in(std::string_view text) {
  std::vector<std::string_view> found;
  for (std::string_view name : kForeignNames) {
    if (text.find(name) != std::string_view::npos) found.push_back(name);
  }
  return found;
}

// Runs a query that is expected to fail on an empty graph and returns the displayed error. If it
// succeeds after all, the check here fails and the empty string makes the caller's comparison of
// the ending fail too, without error() being called on a result.
std::string run_failure(std::string_view query, QueryTimeout timeout) {
  const engine::DirGraph graph = engine::new_graph();
  const engine::cypher::QueryParams none;
  const auto result = query_engine_run(graph, query, none, timeout, std::nullopt);
  EXPECT_FALSE(result.has_value()) << query;
  return result ? std::string() : core_error_display(result.error());
}

TEST(QueryErrorHints, EngineTextsNameThisProgramsOptions) {
  struct Case {
    std::string name;
    std::string engine_text;
    std::string expected;
  };
  // Four inputs are the engine's own constants, so a rewording there that the replacement no
  // longer recognises fails here; the other three are written out. The two embedder messages
  // differ but must give the same text. In the index case the middle clause is replaced while the
  // property name before it and the list of indexed properties after it are kept. The last text
  // has nothing to replace and must come back unchanged.
  const std::vector<Case> cases = {
      {"query time-out", engine::cypher::kQueryTimeoutText,
       "Query timed out. Hints: anchor the query with MATCH (n {id: ...}) or a pattern property "
       "matching an indexed column (e.g. MATCH (n {label: 'X'})). To allow a longer run, start "
       "tarnel-visual with --query-timeout-secs N (query_timeout_secs=N in Python); 0 means no "
       "deadline."},
      {"procedure time-out", engine::algorithms::kCallTimeoutText,
       "CALL procedure timed out. To extend the deadline, start tarnel-visual with "
       "--query-timeout-secs N (query_timeout_secs=N in Python); 0 means no deadline. Scope to a "
       "subgraph with {node_type: '...', where: '...'} to run on fewer nodes."},
      {"node scan time-out", engine::cypher::kNodeScanTimedOut,
       "Query timed out during node scan. Hint: add an index on a predicate property "
       "(create_index), anchor with MATCH (n {id: ...}), or start tarnel-visual with a longer "
       "--query-timeout-secs N (query_timeout_secs=N in Python)."},
      {"no embedder", std::string(engine::cypher::kNoEmbedderMessage),
       "text_score() requires a registered embedding model. This graph has no embedder, so this "
       "viewer cannot embed the text."},
      {"no embedder, in the function",
       "text_score() requires set_embedder(). Call g.set_embedder(model) first.",
       "text_score() requires a registered embedding model. This graph has no embedder, so this "
       "viewer cannot embed the text."},
      {"no text index",
       "text_bm25(): no text index on 'Doc.code'. BM25 ranking is opt-in \u2014 build one with "
       "build_text_index('Doc', 'code'); every binding reaches it (this engine reads the text "
       "indexes stored in the graph file: build it where the graph is written, then open the "
       "graph again). Indexed on 'Doc' today: title.",
       "text_bm25(): no text index on 'Doc.code'. BM25 ranking is opt-in \u2014 this graph has no "
       "text index on that property. Indexed on 'Doc' today: title."},
      {"a text without such a clause", "Cypher syntax error at line 1, col 8: unexpected end",
       "Cypher syntax error at line 1, col 8: unexpected end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(query_hints_for_viewer(c.engine_text), c.expected);
    // The comparison above covers the expected wording; this one also catches an expected text
    // that itself contains a name from the list.
    EXPECT_TRUE(foreign_names_in(query_hints_for_viewer(c.engine_text)).empty());
  }
}

// What a query run by the viewer reports, from the engine's own failure.
TEST(QueryErrorHints, AViewerQueryReportsTheViewersOptions) {
  struct Case {
    std::string name;
    std::string query;
    QueryTimeout timeout;
    std::string ending;
  };
  // Each case is set up to hit one limit and not the other. The first makes 2100000 rows, above
  // the budget of 2000000, and has 30 seconds to do so. The second stays below the budget with
  // 1000000 rows but gets a single nanosecond. That value is not zero, so it counts as a real
  // deadline.
  const std::vector<Case> cases = {
      {"the work budget",
       "UNWIND range(1, 2100000) AS a RETURN count(*)",
       {30, 0},
       "exceeding the max_work_units budget of 2000000. Add a LIMIT or narrow the pattern."},
      {"the deadline",
       "UNWIND range(1, 1000000) AS a RETURN sum(a)",
       {0, 1},
       "start tarnel-visual with --query-timeout-secs N (query_timeout_secs=N in Python); 0 means "
       "no deadline."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string display = run_failure(c.query, c.timeout);
    // Compares the ending, where the advice stands, since the display begins with a general prefix
    // that is not under test here.
    EXPECT_TRUE(display.ends_with(c.ending)) << display;
    EXPECT_TRUE(foreign_names_in(display).empty()) << display;
  }
}

}  // namespace
}  // namespace query_error_hints_tests
}  // namespace tarnel::visual
