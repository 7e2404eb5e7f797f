/*
 * Runs Cypher queries that rank Doc nodes by vector_score under a LIMIT, and checks both the rows
 * and the diagnostic naming the path that served them. Whole queries go through run, which
 * flattens rows, errors, diagnostics and warnings into comparable values; the fixture
 * VectorRetrievalRows skips the query layer and hands ready-made rows to execute_vector_retrieval.
 * Where a query is run with and without fusion, the unfused plan is the reference for the rows.
 * Graphs come from open_docs, and some state on them outlives a query: an index refresh and the
 * store's population memo both carry over, so the order of runs on one graph matters.
 */
#include "engine/graph/cypher/exec/retrieval/vector_retrieval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/retrieval/fused_vector_score_top_k.h"
#include "engine/graph/cypher/exec/retrieval/retrieval_source.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "engine/graph/indexes/embedding_store_refresh.h"
#include "engine/graph/indexes/population_memo.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"
#include "tests/engine/graph/cypher/exec/retrieval/vector_test_graph.h"

namespace tarnel::engine::cypher {
namespace vector_retrieval_tests {
namespace {

using vector_test::Backend;
using vector_test::Docs;

// d3 and d5 hold the same vector; against [1, 0] the cosine order is d0, d3, d5, d2, d1, d4.
Docs six_docs() {
  Docs docs;
  // Every vector has length 1, so its cosine with [1, 0] is its first component and its cosine
  // with [0, 1] is its second: d2 scores 0.60 against the one and 0.80 against the other.
  docs.vectors = {{1, 0}, {0, 1}, {0.6f, 0.8f}, {0.8f, 0.6f}, {-1, 0}, {0.8f, 0.6f}};
  return docs;
}

// A failed query fills in rows alone; diagnostics and warnings stay empty, so a test that expects
// a diagnostic fails on an error as well.
struct QueryRun {
  std::string rows;  // cells joined by " | ", rows by "; "; or "error: " and the message
  std::vector<RetrievalDiagnostic> diagnostics;
  std::vector<std::string> warnings;
};

// Executes the query and turns its result into text. With fused set to false, the pass that joins
// the score, ORDER BY and LIMIT is switched off, which gives the ordinary plan the fused one is
// compared with.
QueryRun run(const DirGraph& graph, const std::string& query, bool fused = true,
             const QueryParams* params = nullptr) {
  // Static because the options keep a pointer to this set, so it has to be alive for as long as
  // execute_read may consult it.
  static const NameSet kUnfused{"fuse_vector_score_order_limit"};
  ExecuteOptions options;
  options.parameters = params;
  options.parallel = true;
  if (!fused) options.disabled_passes = &kUnfused;
  QueryRun out;
  auto result = execute_read(graph, query, options);
  if (!result) {
    out.rows = "error: " + query_test::error_text(result.error());
    return out;
  }
  for (const auto& row : result->rows) {
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
    out.rows += (out.rows.empty() ? "" : "; ") + line;
  }
  if (result->stats) {
    out.diagnostics = result->stats->diagnostics;
    out.warnings = result->stats->warnings;
  }
  return out;
}

// Writes a record as four words: mode requested, path served, reason, index, with "-" for an
// absent reason or index. Thus "auto hnsw - Doc.emb" is a query served by the index with nothing
// to explain, and "auto exact no_index Doc.emb" is one that dropped to the exact scan.
std::string diagnostic_text(const std::vector<RetrievalDiagnostic>& records) {
  std::string out;
  for (const RetrievalDiagnostic& r : records) {
    out += (out.empty() ? "" : "; ") + r.requested + " " + r.served + " " + r.reason.value_or("-") +
           " " + r.index.value_or("-");
  }
  return out;
}

// Tests compare this text for equality, so the wording, the two numbers and the escaped dash must
// match the engine's message exactly.
std::string stale_warning(std::uint64_t lag, std::uint64_t limit) {
  return "vector index 'Doc.emb' is behind its store by " + std::to_string(lag) +
         " vectors, over its auto_refresh_limit of " + std::to_string(limit) +
         " \u2014 this query was served by exact scan. Rebuild with build_vector_index() to "
         "restore the index path.";
}

TEST(VectorRetrieval, ServesTheIndexInScoreOrder) {
  Docs docs = six_docs();
  // full_index takes its slot count from docs.vectors, so the vectors must be in place before the
  // index is described.
  docs.index = vector_test::full_index(docs);
  fixtures::FixtureDir dir;
  const auto graph = vector_test::open_docs(docs, Backend::Memory, dir);
  const QueryRun served =
      run(*graph,
          "MATCH (n:Doc) RETURN n.title AS t, vector_score(n, 'emb', [1.0, 0.0]) "
          "AS s ORDER BY s DESC LIMIT 4");
  // Equal vectors: the lower position first.
  EXPECT_EQ(served.rows, "\"d0\" | 1.00; \"d3\" | 0.80; \"d5\" | 0.80; \"d2\" | 0.60");
  // The rows alone would be the same from an exact scan; this line is what shows that the index
  // produced them.
  EXPECT_EQ(diagnostic_text(served.diagnostics), "auto hnsw - Doc.emb");
}

// Each shape of the fused clause with the diagnostic it records; the rows always equal those of
// the unfused plan.
TEST(VectorRetrieval, RecordsHowEachShapeWasServed) {
  const std::string ret = "MATCH (n:Doc) RETURN n.title AS t, ";
  const std::string order = " AS s ORDER BY s DESC LIMIT 3";
  // index_metric uses the numbers that the option parser gives for metric names, such as 2 for
  // 'euclidean'. The stale slots, the refresh limit and index_metric have an effect only when
  // index is true.
  struct Case {
    const char* name;
    std::string query;
    bool index = true;
    std::uint32_t index_metric = 0;
    std::vector<std::uint32_t> stale;
    std::uint64_t auto_refresh_limit = 0;
    bool read_only = false;
    std::string diagnostics;
    std::string warning;  // expected among the warnings; empty: no stale warning
  };
  // The call is left without its closing parenthesis so that a case can append a metric or an
  // options map before closing it.
  const std::string q = "vector_score(n, 'emb', [1.0, 0.0]";
  // The reason separates the kinds of fallback. A null metric stands for the default metric, so it
  // mismatches a euclidean index, while naming 'euclidean' matches it. For the lagging cases the
  // lag is the number of stale slots: one slot against a limit of 5 is refreshed and served, three
  // against a limit of 2 are not, and a read-only graph refuses the refresh even within the limit.
  const Case cases[] = {
      {"index", ret + q + ")" + order, true, 0, {}, 0, false, "auto hnsw - Doc.emb", ""},
      {"forced exact",
       ret + q + ", {exact: true})" + order,
       true,
       0,
       {},
       0,
       false,
       "exact exact forced_exact -",
       ""},
      {"no index: the exact scan",
       ret + q + ")" + order,
       false,
       0,
       {},
       0,
       false,
       "auto exact no_index Doc.emb",
       ""},
      {"no index, rows through WITH",
       "MATCH (n:Doc) WITH n RETURN n.title AS t, " + q + ")" + order,
       false,
       0,
       {},
       0,
       false,
       "auto exact no_index Doc.emb",
       ""},
      {"null metric against a euclidean index",
       ret + q + ", null)" + order,
       true,
       2,
       {},
       0,
       false,
       "auto exact metric_mismatch Doc.emb",
       ""},
      {"the index's own metric",
       ret + q + ", 'euclidean')" + order,
       true,
       2,
       {},
       0,
       false,
       "auto hnsw - Doc.emb",
       ""},
      {"poincare",
       ret + q + ", 'poincare')" + order,
       true,
       0,
       {},
       0,
       false,
       "auto exact metric_mismatch Doc.emb",
       ""},
      {"row-dependent query",
       ret + "vector_score(n, 'emb', [1.0, n.rank])" + order,
       true,
       0,
       {},
       0,
       false,
       "auto exact row_dependent_selectors -",
       ""},
      {"repeated rows",
       "UNWIND [1, 2] AS x MATCH (n:Doc) RETURN n.title AS t, " + q + ")" + order,
       true,
       0,
       {},
       0,
       false,
       "auto exact row_coverage -",
       ""},
      {"lagging within the limit: refreshed",
       ret + q + ")" + order,
       true,
       0,
       {1},
       5,
       false,
       "auto hnsw - Doc.emb",
       ""},
      {"lagging on a read-only graph",
       ret + q + ")" + order,
       true,
       0,
       {1},
       5,
       true,
       "auto exact stale_index Doc.emb",
       stale_warning(1, 5)},
      {"lagging beyond the limit",
       ret + q + ")" + order,
       true,
       0,
       {1, 2, 3},
       2,
       false,
       "auto exact stale_index Doc.emb",
       stale_warning(3, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs docs = six_docs();
    // docs.index is an optional, so the stale slots and the limit can be set only after it has
    // been given a value.
    if (c.index) {
      docs.index = vector_test::full_index(docs, c.index_metric);
      docs.index->stale_slots = c.stale;
      docs.index->auto_refresh_limit = c.auto_refresh_limit;
    }
    fixtures::FixtureDir dir;
    const auto graph = vector_test::open_docs(docs, Backend::Memory, dir);
    // Set after opening and before the first query, because a query on a writable graph could
    // refresh the index and clear the lag that the case is about.
    graph->read_only = c.read_only;
    // The unfused plan first: it never touches the index.
    const QueryRun ordinary = run(*graph, c.query, false);
    const QueryRun fused = run(*graph, c.query);
    EXPECT_EQ(fused.rows, ordinary.rows);
    // Two plans failing with the same message would pass the comparison above, so an error is
    // ruled out separately.
    EXPECT_NE(fused.rows.substr(0, 6), "error:") << fused.rows;
    EXPECT_EQ(diagnostic_text(fused.diagnostics), c.diagnostics);
    bool warned = false;
    for (const std::string& w : fused.warnings) {
      // Other warnings are let through; just the stale-index one is compared, and the flag then
      // catches both a missing warning and an unexpected one.
      if (w.find("is behind its store") != std::string::npos) {
        EXPECT_EQ(w, c.warning);
        warned = true;
      }
    }
    EXPECT_EQ(warned, !c.warning.empty());
  }
}

TEST(VectorRetrieval, RefreshLeavesTheStoreCaughtUp) {
  Docs docs = six_docs();
  docs.index = vector_test::full_index(docs);
  docs.index->stale_slots = {1, 4};
  // The lag of 2 equals the limit, which shows that the limit is inclusive: a refresh is still
  // made at exactly that many vectors.
  docs.index->auto_refresh_limit = 2;
  fixtures::FixtureDir dir;
  const auto graph = vector_test::open_docs(docs, Backend::Memory, dir);
  // A reference into the graph, so the second lag reading sees what the query did to the store.
  const EmbeddingStore& store = graph->embedding_stores.at({"Doc", "emb"});
  EXPECT_EQ(embedding_store_lag(store), 2u);
  const QueryRun served =
      run(*graph,
          "MATCH (n:Doc) RETURN n.title AS t, vector_score(n, 'emb', [0.0, 1.0]) AS s "
          "ORDER BY s DESC LIMIT 2");
  // d1 sits in slot 1, one of the stale slots, so its place at the top comes from the index after
  // the refresh.
  EXPECT_EQ(served.rows, "\"d1\" | 1.00; \"d2\" | 0.80");
  EXPECT_EQ(diagnostic_text(served.diagnostics), "auto hnsw - Doc.emb");
  EXPECT_EQ(embedding_store_lag(store), 0u);
}

TEST(VectorRetrieval, AWrongQueryLengthFailsTheExactScan) {
  const std::string query =
      "MATCH (n:Doc) RETURN vector_score(n, 'emb', [1.0, 0.0, 0.0]) AS s ORDER BY s DESC LIMIT 2";
  // With an index the retrieval declines the three-element query and the per-row path reports the
  // error; without one the exact scan does. The message must be the same either way.
  for (const bool index : {false, true}) {
    SCOPED_TRACE(index ? "index declines, then the per-row path fails" : "exact scan");
    Docs docs = six_docs();
    if (index) docs.index = vector_test::full_index(docs);
    fixtures::FixtureDir dir;
    const auto graph = vector_test::open_docs(docs, Backend::Memory, dir);
    EXPECT_EQ(run(*graph, query).rows,
              "error: vector_score(): query vector dimension 3 does not match embedding "
              "dimension 2");
  }
}

// Calls on materialised rows, straight into the retrieval.
class VectorRetrievalRows : public ::testing::Test {
 protected:
  void open(Docs docs) {
    graph_ = vector_test::open_docs(docs, Backend::Memory, dir_);
    executor_ = new_cypher_executor(*graph_, params_, Deadline::none());
  }

  // Rows binding `variable` to each node in turn.
  static std::vector<ResultRow> rows_of(const std::vector<std::uint32_t>& nodes,
                                        const std::string& variable = "n") {
    // Order and duplicates are kept: {0, 1, 0} gives two rows for node 0. The coverage checks
    // depend on both.
    std::vector<ResultRow> rows;
    for (const std::uint32_t node : nodes) {
      ResultRow row;
      bindings_insert_node(row.node_bindings, variable, node);
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // "served ..." with the rows' positions, "fallback" with the diagnostic, or "error: ...".
  std::string attempt(const std::string& call, const std::vector<ResultRow>& rows,
                      bool descending = true, std::uint64_t limit = 3) {
    const Expression score_call = query_test::parse_expression(call);
    // The score is the sole return item, so a served row holds it at projected position 0, where
    // it is read back below.
    const std::vector<ReturnItem> items{ReturnItem{score_call, std::string("s")}};
    const RetrievalOutcome outcome = execute_vector_retrieval(
        *executor_, score_call, descending, limit, RetrievalSource::rows(rows), items, 0);
    // The outcome is one of Error, Served or Fallback. Fallback is fetched last with std::get,
    // which throws if a further alternative were ever added and reached it.
    if (const auto* error = std::get_if<RetrievalOutcome::Error>(&outcome.kind)) {
      return "error: " + query_test::error_text(error->error);
    }
    if (const auto* served = std::get_if<RetrievalOutcome::Served>(&outcome.kind)) {
      std::string scores;
      for (const ResultRow& row : served->rows.rows) {
        scores += (scores.empty() ? "" : " ") + format_value(row.projected.at(0).second, "");
      }
      return "served " + scores + " (" + diagnostic_text({served->diagnostic}) + ")";
    }
    return "fallback " +
           diagnostic_text({std::get<RetrievalOutcome::Fallback>(outcome.kind).diagnostic});
  }

  // Members are destroyed in reverse order, so the executor goes first, ahead of the graph and the
  // parameters it was built on. Keep it declared after them.
  fixtures::FixtureDir dir_;
  QueryParams params_;
  std::shared_ptr<DirGraph> graph_;
  std::unique_ptr<CypherExecutor> executor_;
};

TEST_F(VectorRetrievalRows, DeclinesWhatTheIndexCannotServe) {
  Docs docs = six_docs();
  // Docs take the node numbers 0 to 5, so the Notes follow directly; they have no vector in the
  // store.
  docs.notes = 2;  // nodes 6 and 7
  docs.index = vector_test::full_index(docs);
  open(docs);
  const auto all = rows_of({0, 1, 2, 3, 4, 5});
  const std::string q = "vector_score(n, 'emb', [1.0, 0.0])";
  EXPECT_EQ(attempt(q, all), "served 1.00 0.80 0.80 (auto hnsw - Doc.emb)");
  // The index is served for descending order; an ascending request is declined before any index is
  // named.
  EXPECT_EQ(attempt(q, all, false), "fallback auto exact unsupported_shape -");
  // Here the index is named, since it was found and then turned down for the query's three
  // elements against its two.
  EXPECT_EQ(attempt("vector_score(n, 'emb', [1.0, 0.0, 0.0])", all),
            "fallback auto exact unsupported_shape Doc.emb");
  EXPECT_EQ(attempt("vector_score(m, 'emb', [1.0, 0.0])", all),
            "fallback auto exact unsupported_shape -");
  EXPECT_EQ(attempt("vector_score(n, 'nope', [1.0, 0.0])", all),
            "fallback auto exact unsupported_shape -");
  EXPECT_EQ(attempt("vector_score(n, 1, [1.0, 0.0])", all),
            "fallback auto exact row_dependent_selectors -");
  EXPECT_EQ(attempt("vector_score(n.title, 'emb', [1.0, 0.0])", all),
            "fallback auto exact row_dependent_selectors -");
  // Node 6 is a Note, so the rows are not all covered by the Doc store. The next case repeats node
  // 0, and the one after puts the Note first, which changes the reason: without a Doc in the lead
  // there is no store to measure coverage against.
  EXPECT_EQ(attempt(q, rows_of({0, 1, 6})), "fallback auto exact row_coverage -");
  EXPECT_EQ(attempt(q, rows_of({0, 1, 0})), "fallback auto exact row_coverage -");
  EXPECT_EQ(attempt(q, rows_of({6, 0})), "fallback auto exact unsupported_shape -");
  EXPECT_EQ(attempt("vector_score(n, 'emb', [1.0, 0.0], {exact: true})", all),
            "fallback exact exact forced_exact -");
  // Bad options or query elements are errors and not fallbacks, so the call fails at once and is
  // not retried row by row.
  EXPECT_EQ(attempt("vector_score(n, 'emb', [1.0, 0.0], {fast: true})", all),
            "error: vector_score(): unknown options key 'fast'; use 'exact'");
  EXPECT_EQ(attempt("vector_score(n, 'emb', ['x', 0.0])", all),
            "error: vector_score(): query vector elements must be numeric, got String(\"x\")");
  // A subset that leaves out the nearest slots: the search finds too few of the rows.
  EXPECT_EQ(attempt(q, rows_of({1, 4}), true, 2), "served 0.00 -1.00 (auto hnsw - Doc.emb)");
}

// Both attempts share one executor, which gathers the warnings of a run. The lag of 1 is within
// the limit of 4, but the read-only graph cannot refresh, so the second attempt meets the same
// stale index and must add no second warning.
TEST_F(VectorRetrievalRows, WarnsOncePerRunAboutAStaleIndex) {
  Docs docs = six_docs();
  docs.index = vector_test::full_index(docs);
  docs.index->stale_slots = {2};
  docs.index->auto_refresh_limit = 4;
  open(docs);
  graph_->read_only = true;
  const auto all = rows_of({0, 1, 2, 3, 4, 5});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(attempt("vector_score(n, 'emb', [1.0, 0.0])", all),
              "fallback auto exact stale_index Doc.emb");
  }
  EXPECT_EQ(executor_take_warnings(*executor_), std::vector<std::string>{stale_warning(1, 4)});
}

// 10 of 1,000 rows with LIMIT 5 search the 20 nearest slots: five of the rows among them serve,
// four decline as underfilled.
TEST(VectorRetrieval, FilteredRowsSearchFourTimesTheLimit) {
  Docs docs;
  // Doc i lies at distance i from the origin under the euclidean metric, so the 20 nearest slots
  // are 0 to 19.
  for (int i = 0; i < 1000; ++i) docs.vectors.push_back({static_cast<float>(i), 0.0f});
  docs.index = vector_test::full_index(docs, 2);
  fixtures::FixtureDir dir;
  const auto graph = vector_test::open_docs(docs, Backend::Memory, dir);
  // Starting at 15, the rows 15 to 24 have five members among slots 0 to 19, enough for LIMIT 5.
  // Starting at 16 there are four, 16 to 19, so the query goes to the exact scan.
  for (const int first : {15, 16}) {
    SCOPED_TRACE(first);
    const std::string query =
        "MATCH (n:Doc) WHERE n.rank >= " + std::to_string(first) + " AND n.rank < " +
        std::to_string(first + 10) +
        " RETURN n.title AS t, vector_score(n, 'emb', [0.0, 0.0], 'euclidean') AS s "
        "ORDER BY s DESC LIMIT 5";
    const QueryRun fused = run(*graph, query);
    EXPECT_EQ(fused.rows, run(*graph, query, false).rows);
    // Six characters cover the quoted title and the space after it, as in "d15" and a blank, so
    // the nearest matching row must come first.
    EXPECT_EQ(fused.rows.substr(0, 6), "\"d" + std::to_string(first) + "\" ");
    EXPECT_EQ(diagnostic_text(fused.diagnostics), first == 15 ? "auto hnsw - Doc.emb"
                                                              : "auto exact filtered_underfill "
                                                                "Doc.emb");
  }
  // A limit beyond the store: every slot, served whole.
  const QueryRun all = run(*graph,
                           "MATCH (n:Doc) RETURN n.title AS t, vector_score(n, 'emb', [0.0, 0.0], "
                           "'euclidean') AS s ORDER BY s DESC LIMIT 5000");
  // Rows are joined by a semicolon, so 1,000 rows hold 999 of them.
  EXPECT_EQ(std::count(all.rows.begin(), all.rows.end(), ';'), 999);
  EXPECT_EQ(diagnostic_text(all.diagnostics), "auto hnsw - Doc.emb");
}

// The streaming pipeline hands the bare MATCH's population straight to the exact scan.
TEST(VectorRetrieval, ForcedExactRunsTheStreamingScan) {
  Docs docs = six_docs();
  docs.index = vector_test::full_index(docs);
  fixtures::FixtureDir dir;
  const auto graph = vector_test::open_docs(docs, Backend::Memory, dir);
  const QueryParams params;
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  // The text has no ORDER BY or LIMIT: the clause built by hand below supplies the score's item
  // position 1, descending order and a limit of 2.
  auto parsed = tokenize_and_parse(
      "MATCH (n:Doc) RETURN n.title AS t, vector_score(n, 'emb', [1.0, 0.0], {exact: true}) AS s");
  ASSERT_TRUE(parsed.has_value());
  const MatchClause& match = parsed->clauses[0].as<Clause::Match>()->clause;
  const ReturnClause& ret = parsed->clauses[1].as<Clause::Return>()->clause;
  const Clause::FusedVectorScoreTopK clause{ret, 1, ret.items[1].expression, true, 2};
  auto rows = try_fused_vector_retrieval(*executor, match, clause);
  // The outer optional tells whether the fused path took the query at all, the inner result
  // whether it succeeded, so both are checked before the rows are touched.
  ASSERT_TRUE(rows.has_value());
  ASSERT_TRUE(rows->has_value()) << query_test::error_text(rows->error());
  ASSERT_EQ((*rows)->rows.size(), 2u);
  EXPECT_EQ((*rows)->columns, (std::vector<std::string>{"t", "s"}));
  // d0 scores 1.00; d3 and d5 tie at 0.80, and the lower position takes the second and last place.
  EXPECT_EQ(format_value((*rows)->rows[1].projected.at(0).second, ""), "\"d3\"");
  EXPECT_EQ(diagnostic_text(executor_take_diagnostics(*executor)), "exact exact forced_exact -");
}

// The first query over a population walks it once and remembers, in the store, that it is the
// store's key-node list; later queries take the memo's answer without walking, which a planted
// "no" shows. The rows are the same whichever way the query goes.
TEST(VectorRetrieval, RemembersWhetherThePopulationIsTheStore) {
  const std::string query =
      "MATCH (n:Doc) RETURN n.title AS t, vector_score(n, 'emb', [1.0, 0.0]) AS s "
      "ORDER BY s DESC LIMIT 4";
  for (const Backend backend : vector_test::kBackends) {
    SCOPED_TRACE(vector_test::backend_name(backend));
    Docs docs = six_docs();
    docs.index = vector_test::full_index(docs);
    fixtures::FixtureDir dir;
    const auto graph = vector_test::open_docs(docs, backend, dir);
    ASSERT_NE(graph, nullptr);
    const EmbeddingStore& store = graph->embedding_stores.at({"Doc", "emb"});
    const std::optional<PopulationNodes> nodes = population_nodes_of_type(graph->type_index, "Doc");
    ASSERT_TRUE(nodes.has_value());
    const std::optional<PopulationMemoKey> key = store_population_key(*graph, *nodes, store);
    ASSERT_TRUE(key.has_value());
    // find has three answers: nothing remembered, true and false. Starting from nothing ensures
    // that the true seen after the first query was put there by that query.
    EXPECT_FALSE(store.population_memo->find(*key).has_value());

    const QueryRun first = run(*graph, query);
    // Only the last score is checked, the 0.60 of d2, because the disk fixture gives its nodes a
    // type but no titles.
    EXPECT_EQ(first.rows.substr(first.rows.size() - 4), "0.60");
    EXPECT_EQ(diagnostic_text(first.diagnostics), "auto hnsw - Doc.emb");
    EXPECT_EQ(store.population_memo->find(*key), std::optional<bool>(true));
    const QueryRun again = run(*graph, query);
    EXPECT_EQ(again.rows, first.rows);
    EXPECT_EQ(diagnostic_text(again.diagnostics), "auto hnsw - Doc.emb");

    // A remembered "no" turns the population away unwalked (the walk would remember "yes"); the
    // query then goes through its rows, which the index serves one key at a time.
    store.population_memo->remember(*key, nodes->identity()->pins, false);
    const QueryRun refused = run(*graph, query);
    EXPECT_EQ(refused.rows, first.rows);
    EXPECT_EQ(diagnostic_text(refused.diagnostics), "auto hnsw - Doc.emb");
    // Still false after the query, so the planted answer was used and not replaced by a new walk.
    EXPECT_EQ(store.population_memo->find(*key), std::optional<bool>(false));

    // Clearing the memo removes the planted answer; the next query has to walk again and puts true
    // back.
    store.population_memo->forget();
    const QueryRun walked = run(*graph, query);
    EXPECT_EQ(walked.rows, first.rows);
    EXPECT_EQ(store.population_memo->find(*key), std::optional<bool>(true));
  }
}

// The memo's key names the graph, the store's key-node list and the population: another graph
// (even over the same vectors) or another list of nodes has another key.
TEST(VectorRetrieval, KeysThePopulationMemoByGraphStoreAndList) {
  Docs docs = six_docs();
  docs.index = vector_test::full_index(docs);
  fixtures::FixtureDir dir;
  const auto graph = vector_test::open_docs(docs, Backend::Memory, dir);
  // Opened from the same description, so its contents match and only the identity of the graph and
  // its store differs.
  const auto other = vector_test::open_docs(docs, Backend::Memory, dir);
  ASSERT_TRUE(graph != nullptr && other != nullptr);
  const EmbeddingStore& store = graph->embedding_stores.at({"Doc", "emb"});
  const std::optional<PopulationNodes> nodes = population_nodes_of_type(graph->type_index, "Doc");
  const std::optional<PopulationNodes> notes = population_nodes_of_type(graph->type_index, "Note");
  ASSERT_TRUE(nodes.has_value() && notes.has_value());
  const std::optional<PopulationMemoKey> key = store_population_key(*graph, *nodes, store);
  ASSERT_TRUE(key.has_value());
  // The key is repeatable for the same three inputs; the comparisons after it change one input at
  // a time, so each shows that its own input counts.
  EXPECT_EQ(store_population_key(*graph, *nodes, store), key);
  EXPECT_NE(store_population_key(*other, *nodes, store), key);
  EXPECT_NE(store_population_key(*graph, *notes, store), key);
  EXPECT_NE(store_population_key(*graph, *nodes, other->embedding_stores.at({"Doc", "emb"})), key);
  // A list that cannot name itself has no key: such a population is walked every time.
  const std::vector<std::uint32_t> loose = {0, 1, 2, 3, 4, 5};
  EXPECT_FALSE(store_population_key(*graph, PopulationNodes::flat(loose), store).has_value());
}

}  // namespace
}  // namespace vector_retrieval_tests
}  // namespace tarnel::engine::cypher
