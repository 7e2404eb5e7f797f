// CALL through the read entry: the catalog's names and YIELD columns, the configuration checks and
// scopes of an algorithm call, PageRank's rows and the catalog listing, and the budget of a call.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/binder/procedure_catalog.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "engine/graph/cypher/procedures/call_clause.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace call_clause_tests {
namespace {

using match_test::Backend;
using procedure_test::message_of;
using Texts = std::vector<std::string>;

// n0:A → n1:A → n2:B by R; node i has age i.
match_test::Graph fixture() {
  // The entries give type, name and age, and the edges refer to nodes by position. n2 has no
  // outgoing edge, which matters for the PageRank numbers below.
  match_test::Graph g;
  for (std::int64_t i = 0; i < 3; ++i) {
    g.nodes.push_back({i < 2 ? "A" : "B", fmt::format("n{}", i), i});
  }
  g.edges.push_back({0, 1, "R", {}});
  g.edges.push_back({1, 2, "R", {}});
  return g;
}

// The rows as "cell | cell" texts in result order (reals in their shortest exact form), or the
// error's message.
Texts rows_of(const DirGraph& graph, const std::string& text, const ExecuteOptions& options = {}) {
  // The last argument asks for reals in their shortest exact form, the form in which the expected
  // scores are formatted.
  return procedure_test::rows_of(graph, text, options, true);
}

// Joins the names in catalog order, as the unknown procedure message lists them, so that
// expectation follows the catalog when a procedure is added.
std::string all_names() {
  std::string names;
  for (const ProcedureInfo& entry : procedure_catalog()) {
    names += (names.empty() ? "" : ", ") + std::string(entry.name);
  }
  return names;
}

TEST(CallClause, PageRankRowsOnEveryBackend) {
  struct Case {
    const char* name;
    std::string text;
    Texts expected;
  };
  // One iteration: the teleport share plus a third of n2's dangling rank for everyone, and n0's
  // and n1's whole damped rank along their one edge.
  const double c = (1.0 / 3.0) * 0.85 * (1.0 / 3.0) + (1.0 - 0.85) / 3.0;
  // In numbers, c is about 0.1444 and fed about 0.4278, and c plus twice fed makes 1. The scores
  // are compared as exact texts, so rearranging this arithmetic could change the last digit and
  // break the test.
  const double fed = c + 0.85 * (1.0 / 3.0);
  const std::string n1 = fmt::format("\"n1\" | {}", fed);
  const std::string n2 = fmt::format("\"n2\" | {}", fed);
  const std::string n0 = fmt::format("\"n0\" | {}", c);
  // Each call works on its own scope. With node_type 'B' the single node n2 holds the whole score
  // of 1. A MATCH in front runs the call once per row and evaluates the configuration against that
  // row. In the last case EXISTS admits n1 and any() admits n0; the edge from n0 to n1 then puts
  // n1 first.
  const Case cases[] = {
      {"highest score first, ties in node order",
       "CALL pagerank({max_iterations: 1}) YIELD node, score RETURN node.name, score",
       {n1, n2, n0}},
      {"aliases and any letter case",
       "CALL Tarnel.PageRank({max_iterations: 1.9}) YIELD score AS s, node AS n "
       "RETURN n.name, s",
       {n1, n2, n0}},
      {"scoped by node type",
       "CALL pagerank({node_type: 'B'}) YIELD node, score RETURN node.name, score",
       {fmt::format("\"n2\" | {}", 1.0)}},
      {"scoped by a where condition",
       "CALL pagerank({where: 'n.age >= 2', node_types: ['A', 'B']}) YIELD node "
       "RETURN node.name",
       {"\"n2\""}},
      {"no edge of the named types",
       "CALL pagerank({connection_types: 'S', max_iterations: 0}) YIELD node RETURN count(*)",
       {"3"}},
      {"one call per incoming row",
       "MATCH (m:A) CALL pagerank({node_type: 'B'}) YIELD node RETURN m.name, node.name",
       {"\"n0\" | \"n2\"", "\"n1\" | \"n2\""}},
      {"the configuration reads the row",
       "MATCH (m:A) CALL pagerank({where: 'n.age = ' + toString(m.age)}) YIELD node "
       "RETURN m.name, node.name",
       {"\"n0\" | \"n0\"", "\"n1\" | \"n1\""}},
      {"names the condition binds itself",
       "CALL pagerank({where: 'EXISTS { (n)-->(m) WHERE m.age = 2 } OR "
       "any(x IN [n.age] WHERE x = 0)'}) YIELD node RETURN node.name",
       {"\"n1\"", "\"n0\""}},
  };
  // This c is a case and hides the score c above, which is no longer needed because the expected
  // texts are already formatted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      // A new directory for each case and backend, declared before the graph so that it outlives
      // it.
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(fixture(), backend, dir);
      EXPECT_EQ(rows_of(*graph, c.text), c.expected);
    }
  }
}

TEST(CallClause, ListsTheCatalog) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  const Texts rows = rows_of(
      *graph, "CALL list_procedures() YIELD name, yield_columns RETURN name, yield_columns");
  // The size and the position checked below pin the catalog. Adding a procedure changes this
  // number, and with it the budget of 60 and the 61 work units in RowsCountAgainstTheBudget.
  ASSERT_EQ(rows.size(), 61u);
  EXPECT_EQ(rows.front(), "\"pagerank\" | \"node, score\"");
  EXPECT_EQ(rows[40], "\"list_procedures\" | \"name, description, yield_columns\"");
  // Filters on the alias of a yielded column; just one description in the catalog starts with
  // 'List'.
  EXPECT_EQ(rows_of(*graph,
                    "CALL list_procedures() YIELD description AS d WHERE d STARTS WITH 'List' "
                    "RETURN d"),
            Texts{"\"List all available procedures\""});
}

TEST(CallClause, RefusesWhatTheCallCannotRun) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // An expected text that ends in a space is a prefix, with the parser's own message following it;
  // the others must match in full. The column error keeps the name as written, 'PageRank'. A bad
  // done condition is reported with the same `where` wording as a bad where.
  const Case cases[] = {
      {"unknown procedure", "CALL tarnelpagerank() YIELD node RETURN node",
       "Unknown procedure 'tarnelpagerank'. Available: " + all_names()},
      {"a column the procedure does not yield", "CALL PageRank() YIELD nope RETURN nope",
       "Procedure 'PageRank' does not yield 'nope'. Available: node, score"},
      {"a misspelt key", "CALL pagerank({dampign_factor: 0.5}) YIELD node RETURN node",
       "CALL pagerank(): unknown config key 'dampign_factor'. Did you mean 'damping_factor'?"},
      {"an unknown key", "CALL pagerank({xyz: 1}) YIELD node RETURN node",
       "CALL pagerank(): unknown config key 'xyz'."},
      {"a key of another algorithm", "CALL pagerank({resolution: 1}) YIELD node RETURN node",
       "CALL pagerank(): unknown config key 'resolution'."},
      {"the first unknown key as written",
       "CALL pagerank({zeta: 1, alpha: 2}) YIELD node RETURN node",
       "CALL pagerank(): unknown config key 'zeta'."},
      {"ready_set reads relationship, not edge",
       "CALL ready_set({edge: 'DEPENDS_ON', done: 'n.done'}) YIELD node RETURN node",
       "CALL ready_set(): unknown config key 'edge'."},
      {"a where that does not parse", "CALL pagerank({where: 'n.age >'}) YIELD node RETURN node",
       "invalid `where` predicate 'n.age >': "},
      {"a where over another name than n",
       "CALL pagerank({where: 'p.age >= 1'}) YIELD node RETURN node",
       "invalid `where` predicate 'p.age >= 1': Undefined variable 'p' \u2014 the predicate reads "
       "each candidate node as `n`, e.g. 'n.age > 30'"},
      {"a where naming a second node beside n",
       "CALL degree({where: 'n.age >= 1 AND m.age < 2'}) YIELD node RETURN node",
       "invalid `where` predicate 'n.age >= 1 AND m.age < 2': Undefined variable 'm' \u2014 the "
       "predicate reads each candidate node as `n`, e.g. 'n.age > 30'"},
      {"a done condition over another name than n",
       "CALL ready_set({done: 'task.age = 2'}) YIELD node RETURN node",
       "invalid `where` predicate 'task.age = 2': Undefined variable 'task' \u2014 the predicate "
       "reads each candidate node as `n`, e.g. 'n.age > 30'"},
      {"cluster without incoming nodes", "CALL cluster() YIELD node RETURN node",
       "cluster() requires a preceding MATCH clause that binds nodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Texts rows = rows_of(*graph, c.text);
    // Fatal on purpose, because front() below needs a row. A refused query gives exactly one, the
    // text beginning with "error: ".
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.front().starts_with("error: " + c.error)) << rows.front();
    // back() needs a non-empty text, so each case must state at least part of its message.
    if (c.error.back() != ' ') {
      EXPECT_EQ(rows.front(), "error: " + c.error);
    }
  }
}

TEST(CallClause, UnknownTypesWarnOrFail) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  // Declares the relationship types R and LIKES. LIKES has no edge in the graph, yet it counts as
  // known: it is offered as the suggestion for 'LIKE' and listed among the valid types.
  auto types = std::make_shared<records::ConnectionTypeMetadata>();
  (*types)["R"] = {};
  (*types)["LIKES"] = {};
  graph->declarations.connection_types = types;
  const auto warnings_of = [&](const std::string& text) {
    auto result = execute_read(*graph, text, {});
    // The streamed part is evaluated only when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(result.has_value()) << message_of(result.error());
    return result && result->stats ? result->stats->warnings : Texts{};
  };
  // On an unlocked schema an unknown node type leaves the call successful and adds one warning.
  EXPECT_EQ(warnings_of("CALL pagerank({node_type: 'Zebra'}) YIELD node RETURN node"),
            Texts{"CALL pagerank() references unknown node type 'Zebra' \u2014 the graph has no "
                  "such type, so it contributes no nodes."});
  EXPECT_EQ(warnings_of("CALL pagerank({relationship: 'LIKE'}) YIELD node RETURN node"),
            Texts{"CALL pagerank() references unknown relationship type 'LIKE' \u2014 the graph "
                  "has no such edge type, so the scoped subgraph has no edges of it. Did you mean "
                  "'LIKES'?"});
  // Unlike pagerank, ready_set turns the unknown relationship type into an error, even while the
  // schema is unlocked.
  EXPECT_EQ(rows_of(*graph,
                    "CALL ready_set({relationship: 'Zebra', done: 'true'}) YIELD node "
                    "RETURN node"),
            Texts{"error: CALL ready_set(): unknown relationship type 'Zebra'.\n  Valid types: "
                  "LIKES, R\n  A relationship type that matches no edges would report every node "
                  "as ready (an empty dependency list satisfies the 'all dependencies done' test "
                  "vacuously), so this is refused rather than answered."});
  // Set last, since it turns the node type warning above into an error for every later call on
  // this graph. One unknown name in the list is enough, although 'A' is valid.
  graph->schema_locked = true;
  EXPECT_EQ(rows_of(*graph, "CALL pagerank({node_type: ['A', 'Zebra']}) YIELD node RETURN node"),
            Texts{"error: CALL pagerank(): unknown node type 'Zebra'.\n  Valid types: A, B"});
}

TEST(CallClause, GuardsUnscopedRunsOnVeryLargeGraphsUnderADeadline) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Disk, dir);
  // The guard reads the stored count, never the nodes.
  std::get<std::unique_ptr<DiskGraph>>(graph->backend.handle)->node_count = 2'000'001;
  ExecuteOptions timed;
  // An hour is far more than the test needs, so the deadline does not expire; what counts for the
  // guard is that there is one.
  timed.deadline = Deadline::after(std::chrono::hours(1));
  const std::string text = "CALL PageRank({max_iterations: 0}) YIELD node RETURN count(*)";
  // The graph still holds three nodes; just its stored count was raised. 2000001 is refused and
  // 2000000 passes at the end of the test, so the limit itself is allowed.
  EXPECT_EQ(rows_of(*graph, text, timed),
            Texts{"error: CALL PageRank() on a graph with 2000001 nodes would scan the whole "
                  "graph. Scope it with {node_type: '...', where: '...'}, try a smaller graph, or "
                  "pass timeout_ms=0 to override this guard."});
  // The same query without a deadline runs and counts the three real nodes.
  EXPECT_EQ(rows_of(*graph, text), Texts{"3"});
  // Naming a node type is enough to pass the guard, even a type that matches no nodes.
  EXPECT_EQ(
      rows_of(*graph, "CALL pagerank({node_type: 'Zebra'}) YIELD node RETURN count(*)", timed),
      Texts{"0"});
  // Community detection on mapped and disk storage runs without a deadline, so it is never
  // guarded.
  EXPECT_EQ(rows_of(*graph, "CALL louvain() YIELD node RETURN count(*)", timed), Texts{"3"});
  // Puts the count exactly on the limit to check the boundary.
  std::get<std::unique_ptr<DiskGraph>>(graph->backend.handle)->node_count = 2'000'000;
  EXPECT_EQ(rows_of(*graph, text, timed), Texts{"3"});
}

TEST(CallClause, RowsCountAgainstTheBudget) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  ExecuteOptions options;
  // One less than the 61 rows of the catalog. The query itself returns a single count, so the
  // budget is charged for what the procedure produces, not for what the query returns.
  options.max_work_units = 60;
  EXPECT_EQ(rows_of(*graph, "CALL list_procedures() YIELD name RETURN count(*)", options),
            Texts{"error: Query produced 61 work units while executing CALL list_procedures, "
                  "exceeding the max_work_units budget of 60. Add a LIMIT clause or raise "
                  "max_work_units."});
  // Two incoming rows of two rows each: four joined rows.
  options.max_work_units = 3;
  // Neither call exceeds the budget of 3 with its own two rows; it is the joined total of 4 that
  // does, and the message names the row join.
  EXPECT_EQ(
      rows_of(*graph, "MATCH (m:A) CALL pagerank({node_type: 'A'}) YIELD node RETURN count(*)",
              options),
      Texts{"error: Query produced 4 rows while executing CALL pagerank row join, "
            "exceeding the max_work_units budget of 3. Add a LIMIT clause or raise "
            "max_work_units."});
}

TEST(CallClause, StateChangingProceduresAreRefusedOnTheReadPath) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  // Parsed by hand and passed straight to run_call_clause, so the refusal checked here comes from
  // the clause itself.
  auto parsed = tokenize_and_parse("CALL Table.Upsert({key: 'k'})");
  ASSERT_TRUE(parsed.has_value());
  // Points into the parsed query, so parsed has to stay alive as long as call is used.
  const auto* call = parsed->clauses.front().as<Clause::Call>();
  ASSERT_NE(call, nullptr);
  const QueryParams params;
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  RowSet rows;
  // One empty row stands for the start of a statement, with nothing bound yet.
  rows.rows.emplace_back();
  const auto ran = run_call_clause(*executor, call->clause, std::move(rows));
  ASSERT_FALSE(ran.has_value());
  // The message shows the normalized name in lower case, although the query wrote Table.Upsert.
  EXPECT_EQ(message_of(ran.error()),
            "Procedure 'table.upsert' changes graph state and cannot run on the read path. Run it "
            "as its own statement on a writable graph \u2014 a read-only transaction or a "
            "read-only graph cannot execute it.");
}

// A CALL without YIELD stands alone in its statement, so only a caller's own rows can bind one
// of the columns it yields.
TEST(CallClause, RefusesAColumnTheIncomingRowsBind) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  auto parsed = tokenize_and_parse("CALL pagerank()");
  ASSERT_TRUE(parsed.has_value());
  const auto* call = parsed->clauses.front().as<Clause::Call>();
  ASSERT_NE(call, nullptr);
  const QueryParams params;
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  struct Case {
    const char* name;
    RowSet rows;
  };
  // A name can be taken in two ways: as a column of the incoming rows, here without a single row,
  // or as a node binding of the first row, here without columns. Both must be refused.
  Case cases[2];
  cases[0].name = "a column";
  cases[0].rows.columns = {"score"};
  cases[1].name = "a binding of the first row";
  cases[1].rows.rows.emplace_back();
  bindings_insert_node(cases[1].rows.rows.back().node_bindings, "node", 0);
  // Runs parallel to cases: entry i is the column that the message of case i must name.
  const std::string expected[] = {"score", "node"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].name);
    // The rows are moved into the call, so each case can be run just once. The case without rows
    // still fails, which shows that the check does not wait for a row to process.
    const auto ran = run_call_clause(*executor, call->clause, std::move(cases[i].rows));
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(message_of(ran.error()),
              fmt::format("CALL procedure YIELD column `{}` already exists in the outer scope; "
                          "rename it with YIELD ... AS ...",
                          expected[i]));
  }
}

TEST(CallClause, StopsBeforeRunningWhenCancelled) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), Backend::Memory, dir);
  auto parsed = tokenize_and_parse("CALL pagerank()");
  ASSERT_TRUE(parsed.has_value());
  const auto* call = parsed->clauses.front().as<Clause::Call>();
  ASSERT_NE(call, nullptr);
  const QueryParams params;
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  // The executor starts without a cancel token, so one has to be created before it can be
  // cancelled.
  executor->cancel.emplace();
  executor->cancel->cancel();
  RowSet rows;
  rows.rows.emplace_back();
  // The token is already cancelled when the call starts, so the result is the cancellation error
  // instead of PageRank rows.
  const auto ran = run_call_clause(*executor, call->clause, std::move(rows));
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(message_of(ran.error()), "Query cancelled");
}

TEST(CallClause, NormalizesNames) {
  // The prefix is recognised in any letter case and removed together with its dot.
  EXPECT_EQ(normalize_procedure_name("Tarnel.PageRank"), "pagerank");
  // Just one prefix is removed, so a second one stays part of the name.
  EXPECT_EQ(normalize_procedure_name("tarnel.tarnel.x"), "tarnel.x");
  // Without the dot there is no prefix to remove, which is why the call to tarnelpagerank() above
  // is an unknown procedure.
  EXPECT_EQ(normalize_procedure_name("tarnelpagerank"), "tarnelpagerank");
  // Full Unicode lower case: the Kelvin sign becomes an ASCII k.
  EXPECT_EQ(normalize_procedure_name("\u212a_CORE"), "k_core");
}

}  // namespace
}  // namespace call_clause_tests
}  // namespace tarnel::engine::cypher
