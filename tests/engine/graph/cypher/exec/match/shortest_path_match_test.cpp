// The shortest-path rows of MATCH on the memory, mapped and disk backends: the preconditions,
// the pairs (from candidates, or per incoming row), the searches by direction, the expansion of
// node paths into edge paths, zero-length paths and the pair-count checks.

#include "engine/graph/cypher/exec/match/shortest_path_match.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace shortest_path_match_tests {
namespace {

using match_test::Backend;

MatchClause match_of(const std::string& text) {
  // A MATCH alone is not a complete query, so a constant RETURN is added to make the text parse.
  auto query = tokenize_and_parse(text + " RETURN 1 AS one");
  EXPECT_TRUE(query.has_value()) << text;
  // The expectation does not stop the function. The empty clause returned here has no path
  // assignments, which run() reports as an error of its own.
  if (!query) return {};
  const auto* match = std::get_if<Clause::Match>(&query->clauses.front().kind);
  EXPECT_NE(match, nullptr) << text;
  return match != nullptr ? match->clause : MatchClause{};
}

std::string error_text(const EngineError& error) {
  // For execution errors the bare message is used, so the expected texts below need no prefix from
  // the general formatter.
  if (const auto* e = error.as<EngineError::CypherExecution>()) return e->message;
  return fmt_engine_error(error);
}

// Checks every step against the fixture's edges: the step's edge joins the node before it and
// the node it reaches, has the step's type and follows the written direction; the text is
// "a=0 b=3 p=0>1>2>3" with the node variables the row binds, then the path's nodes.
class PathRows {
 public:
  PathRows(const match_test::Graph& g, Backend backend)
      : fixture_(g), graph_(match_test::make_graph(g, backend, dir_)) {
    executor_ = new_cypher_executor(*graph_, params_, Deadline::none());
  }

  CypherExecutor& executor() { return *executor_; }

  Result<RowSet, EngineError> run(const std::string& text, RowSet incoming = {}) {
    const MatchClause match = match_of(text);
    // front() on an empty list would be undefined, so a text that assigns no path ends here with
    // an error.
    if (match.path_assignments.empty()) return std::unexpected(EngineError::execution("no path"));
    return execute_shortest_path_match(*executor_, match, match.path_assignments.front(),
                                       std::move(incoming));
  }

  // The texts of the rows, or the error's text.
  std::vector<std::string> texts(const std::string& text, RowSet incoming = {},
                                 PatternDirection direction = PatternDirection::Outgoing) {
    // The direction only steers the checks made on each step. It changes neither the search nor
    // the text.
    auto rows = run(text, std::move(incoming));
    if (!rows) return {"error: " + error_text(rows.error())};
    std::vector<std::string> out;
    for (const ResultRow& row : rows->rows) out.push_back(row_text(row, direction));
    return out;
  }

  // Projected values are written with a colon between the node variables and the path, so a full
  // text reads "a=3 b=4 k:1 p=3>4". A path without steps shows its start alone, as in "p=0".
  std::string row_text(const ResultRow& row, PatternDirection direction) {
    std::string out;
    for (const auto& [name, node] : row.node_bindings) out += fmt::format("{}={} ", name, node);
    for (const auto& [name, value] : row.projected)
      out += fmt::format("{}:{} ", name, format_value(value, kTimestampFormatSeconds));
    for (const auto& [name, path] : row.path_bindings) {
      out += fmt::format("{}={}", name, path.start);
      // The hop count is stored beside the steps, so the two have to agree.
      EXPECT_EQ(path.hops, path.steps.size());
      std::uint32_t from = path.start;
      for (const PathStep& step : path.steps) {
        check_step(from, step, direction);
        out += fmt::format(">{}", step.node);
        // The node just reached is where the next step must begin, which is what makes the steps
        // one connected path.
        from = step.node;
      }
    }
    return out;
  }

 private:
  void check_step(std::uint32_t from, const PathStep& step, PatternDirection direction) {
    // Guards the index below. Being fatal it leaves only this function, and the caller goes on
    // with the next step. The step's edge number is used as a position in the fixture's list, so
    // edges must keep their insertion order on every backend.
    ASSERT_LT(step.edge, fixture_.edges.size());
    const match_test::Edge& edge = fixture_.edges[step.edge];
    EXPECT_EQ(step.type_key, InternedKey::of(edge.type).value());
    // Steps are read from the written left end of the pattern. For an edge 2 to 1 in an incoming
    // pattern, the path goes from 1 to 2, so only the backward test holds. A self-loop satisfies
    // both.
    const bool forward = edge.source == from && edge.target == step.node;
    const bool backward = edge.target == from && edge.source == step.node;
    switch (direction) {
      case PatternDirection::Outgoing:
        EXPECT_TRUE(forward) << "edge " << step.edge;
        break;
      case PatternDirection::Incoming:
        EXPECT_TRUE(backward) << "edge " << step.edge;
        break;
      case PatternDirection::Both:
        EXPECT_TRUE(forward || backward) << "edge " << step.edge;
        break;
    }
  }

  // The declaration order matters: dir_ has to exist before graph_ is built with it, and
  // executor_, built from graph_ and params_, comes last so that it is destroyed before them.
  match_test::Graph fixture_;
  fixtures::FixtureDir dir_;
  std::unique_ptr<DirGraph> graph_;
  QueryParams params_;
  std::unique_ptr<CypherExecutor> executor_;
};

match_test::Graph typed_graph(std::vector<std::string> types, std::vector<match_test::Edge> edges) {
  match_test::Graph g;
  for (std::size_t i = 0; i < types.size(); ++i) {
    // Node i is called "n" followed by i, which lets a query pick a single node, such as {name:
    // 'n7'} for node 7.
    g.nodes.push_back({types[i], fmt::format("n{}", i), static_cast<std::int64_t>(i)});
  }
  g.edges = std::move(edges);
  return g;
}

using Texts = std::vector<std::string>;

TEST(ShortestPathMatch, PreconditionsOfThePattern) {
  // The graph hardly matters, because each case fails before any search.
  PathRows rows(typed_graph({"X", "Y"}, {{0, 1, "R", {}}}), Backend::Memory);
  const auto node = [](const char* v) {
    NodePattern n;
    n.variable = v;
    return PatternElement(n);
  };
  EdgePattern edge;
  edge.var_length = std::pair<std::uint64_t, std::uint64_t>{1, 5};
  struct Case {
    const char* name;
    std::vector<PatternElement> elements;
    std::uint64_t pattern_index;
    std::string expected;
  };
  // The checks run in a fixed order. Fewer than three elements give the message about the expected
  // form, so a node followed by an edge gets that one, although it also ends with an edge. Three
  // elements pass that check, and then the first and the last must be nodes. A pattern index of 1
  // is out of range because the clause has a single pattern.
  const Case cases[] = {
      {"a missing pattern",
       {node("a"), edge, node("b")},
       1,
       "Invalid pattern index for shortestPath"},
      {"one node", {node("a")}, 0, "shortestPath requires a pattern like (a)-[:REL*..N]->(b)"},
      {"node and edge",
       {node("a"), edge},
       0,
       "shortestPath requires a pattern like (a)-[:REL*..N]->(b)"},
      {"an edge first",
       {edge, node("a"), node("b")},
       0,
       "shortestPath pattern must start with a node"},
      {"an edge last",
       {node("a"), node("b"), edge},
       0,
       "shortestPath pattern must end with a node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clause is put together by hand, so the function meets these shapes directly, without the
    // parser in between.
    MatchClause clause;
    clause.patterns.push_back(Pattern{c.elements});
    clause.path_assignments.push_back(PathAssignment{"p", c.pattern_index, true, false});
    const auto result = execute_shortest_path_match(rows.executor(), clause,
                                                    clause.path_assignments.front(), RowSet{});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(error_text(result.error()), c.expected);
  }
}

// Neither bound limits the search when the ends differ: *..5 still finds the 7-hop chain, and
// *2..5 still returns the single hop from 2 to 3.
TEST(ShortestPathMatch, FindsPathsWhateverTheWrittenBounds) {
  // X0 → 1 → 2 → Y3 (three hops), a longer way X0 → 4 → 5 → 6 → Y3, and a 7-hop chain X7 → Y14.
  std::vector<match_test::Edge> edges{{0, 1, "R", {}}, {1, 2, "R", {}}, {2, 3, "R", {}},
                                      {0, 4, "R", {}}, {4, 5, "R", {}}, {5, 6, "R", {}},
                                      {6, 3, "R", {}}};
  // Adds the seven edges from 7 to 8 up to 13 to 14, which touch none of the nodes above.
  for (std::uint32_t i = 7; i < 14; ++i) edges.push_back({i, i + 1, "R", {}});
  const match_test::Graph g = typed_graph(
      {"X", "N", "N", "Y", "N", "N", "N", "X", "N", "N", "N", "N", "N", "N", "Y"}, edges);
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    PathRows rows(g, backend);
    struct Case {
      const char* name;
      std::string text;
      Texts expected;
    };
    // Two starts and two ends make four pairs, but X0 cannot reach Y14 and X7 cannot reach Y3, so
    // two rows remain, ordered by start. Pairs without a path give no row, and an unknown edge
    // type gives an empty result instead of an error. Ends without a variable bind nothing, so
    // only the path shows in the text.
    const Case cases[] = {
        {"a 3-hop path",
         "MATCH p = shortestPath((a:X {name: 'n0'})-[:R*..5]->(b:Y {name: 'n3'}))",
         {"a=0 b=3 p=0>1>2>3"}},
        {"7 hops under *..5",
         "MATCH p = shortestPath((a:X {name: 'n7'})-[:R*..5]->(b:Y))",
         {"a=7 b=14 p=7>8>9>10>11>12>13>14"}},
        {"a bare star",
         "MATCH p = shortestPath((a {name: 'n7'})-[*]->(b {name: 'n14'}))",
         {"a=7 b=14 p=7>8>9>10>11>12>13>14"}},
        {"every start and end, start-major",
         "MATCH p = shortestPath((a:X)-[:R*2..5]->(b:Y))",
         {"a=0 b=3 p=0>1>2>3", "a=7 b=14 p=7>8>9>10>11>12>13>14"}},
        {"one hop under a minimum of 2",
         "MATCH p = shortestPath((a {name: 'n2'})-[:R*2..5]->(b:Y))",
         {"a=2 b=3 p=2>3"}},
        {"against the edges", "MATCH p = shortestPath((a:Y)-[:R*]->(b:X))", {}},
        {"an unknown type", "MATCH p = shortestPath((a:X)-[:NOPE*]->(b:Y))", {}},
        {"unnamed ends",
         "MATCH p = shortestPath((:X {name: 'n0'})-[:R*]->(:Y {name: 'n3'}))",
         {"p=0>1>2>3"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(rows.texts(c.text), c.expected);
    }
  }
}

TEST(ShortestPathMatch, ParallelEdgesGiveOnePathEachToAllShortestPaths) {
  // Two parallel edges X0 → Y1, and a 2-hop detour through 2.
  const match_test::Graph g = typed_graph(
      {"X", "Y", "N"}, {{0, 1, "R", {}}, {0, 1, "R", {}}, {0, 2, "R", {}}, {2, 1, "R", {}}});
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    PathRows rows(g, backend);
    auto all = rows.run("MATCH p = allShortestPaths((a:X)-[:R*]->(b:Y))");
    ASSERT_TRUE(all.has_value()) << error_text(all.error());
    ASSERT_EQ(all->rows.size(), 2u);
    // Both rows read the same as text, so only the edge numbers can show that they are different
    // paths. The detour through node 2 has two hops and is not among the shortest.
    std::set<std::uint32_t> edges;
    for (const ResultRow& row : all->rows) {
      EXPECT_EQ(rows.row_text(row, PatternDirection::Outgoing), "a=0 b=1 p=0>1");
      edges.insert(row.path_bindings.front().second.steps.front().edge);
    }
    EXPECT_EQ(edges, (std::set<std::uint32_t>{0, 1}));
    // The single-path form returns one row even though two edges tie.
    EXPECT_EQ(rows.texts("MATCH p = shortestPath((a:X)-[:R*]->(b:Y))"), Texts{"a=0 b=1 p=0>1"});
    // Undirected, each node sequence is searched once and still expands to both edges.
    EXPECT_EQ(
        rows.texts("MATCH p = allShortestPaths((a:X)-[:R*]-(b:Y))", {}, PatternDirection::Both),
        (Texts{"a=0 b=1 p=0>1", "a=0 b=1 p=0>1"}));
  }
}

TEST(ShortestPathMatch, AllShortestPathsStopAt256RowsPerPair) {
  // 17 parallel edges X0 → 1 and 17 more 1 → Y2: 289 edge paths of two hops.
  std::vector<match_test::Edge> edges;
  // 17 × 17 = 289 is the smallest square above the limit of 256. With 16 edges on each side there
  // would be exactly 256 paths, and the cut would go unseen.
  for (int i = 0; i < 17; ++i) edges.push_back({0, 1, "R", {}});
  for (int i = 0; i < 17; ++i) edges.push_back({1, 2, "R", {}});
  const match_test::Graph g = typed_graph({"X", "N", "Y"}, edges);
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    PathRows rows(g, backend);
    auto all = rows.run("MATCH p = allShortestPaths((a:X)-[:R*..2]->(b:Y))");
    ASSERT_TRUE(all.has_value()) << error_text(all.error());
    EXPECT_EQ(all->rows.size(), 256u);
    std::set<std::vector<std::uint32_t>> distinct;
    for (const ResultRow& row : all->rows) {
      EXPECT_EQ(rows.row_text(row, PatternDirection::Outgoing), "a=0 b=2 p=0>1>2");
      std::vector<std::uint32_t> edges;
      for (const PathStep& step : row.path_bindings.front().second.steps)
        edges.push_back(step.edge);
      distinct.insert(edges);
    }
    // All rows show the same nodes, so their edge lists are compared instead: the 256 rows that
    // are kept contain no repeats.
    EXPECT_EQ(distinct.size(), 256u);
    // The limit concerns the expansion into edge paths, while shortestPath still gives a single
    // row for the pair.
    EXPECT_EQ(rows.texts("MATCH p = shortestPath((a:X)-[:R*..2]->(b:Y))").size(), 1u);
  }
}

TEST(ShortestPathMatch, IncomingStepsFollowThePatternOrder) {
  // Y2 → 1 → X0: written from X against the edges.
  const match_test::Graph g = typed_graph(
      {"X", "N", "Y", "N"}, {{2, 1, "R", {}}, {1, 0, "R", {}}, {2, 3, "R", {}}, {3, 0, "S", {}}});
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    PathRows rows(g, backend);
    for (const char* kind : {"shortestPath", "allShortestPaths"}) {
      SCOPED_TRACE(kind);
      // The path starts at a, the written left end, and goes to b, although the edges themselves
      // run from node 2 to node 0. Only the way through node 1 counts here, because the way
      // through node 3 ends with an S edge.
      EXPECT_EQ(rows.texts(fmt::format("MATCH p = {}((a:X)<-[:R*]-(b:Y))", kind), {},
                           PatternDirection::Incoming),
                Texts{"a=0 b=2 p=0>1>2"});
      // Node 0 has no outgoing edges, so the same ends written the other way round find nothing.
      EXPECT_EQ(rows.texts(fmt::format("MATCH p = {}((a:X)-[:R*]->(b:Y))", kind)), Texts{});
    }
    // Any of the two types: both ways have two hops.
    EXPECT_EQ(rows.texts("MATCH p = allShortestPaths((a:X)<-[:R|S*]-(b:Y))", {},
                         PatternDirection::Incoming)
                  .size(),
              2u);
  }
}

TEST(ShortestPathMatch, EqualEndsNeedAMinimumOfZero) {
  // Node 0 can return to itself by its own loop or by way of node 1. These cycles are there to
  // show that they are not reported as paths.
  const match_test::Graph g =
      typed_graph({"X", "N"}, {{0, 1, "R", {}}, {1, 0, "R", {}}, {0, 0, "R", {}}});
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    PathRows rows(g, backend);
    struct Case {
      const char* name;
      std::string text;
      Texts expected;
    };
    // With a minimum of zero, the pair of a node with itself gives one path without steps, in both
    // forms. With a minimum of one, or with a plain edge, the pair gives nothing, although the
    // loop would be a one-hop path.
    const Case cases[] = {
        {"*0..3", "MATCH p = shortestPath((a:X)-[:R*0..3]-(b:X))", {"a=0 b=0 p=0"}},
        {"all, *0..4", "MATCH p = allShortestPaths((a:X)-[*0..4]->(b:X))", {"a=0 b=0 p=0"}},
        {"*1..3", "MATCH p = shortestPath((a:X)-[:R*1..3]-(b:X))", {}},
        {"a plain edge", "MATCH p = shortestPath((a:X)-[:R]-(b:X))", {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(rows.texts(c.text, {}, PatternDirection::Both), c.expected);
    }
  }
}

ResultRow row_of(std::vector<std::pair<std::string, std::uint32_t>> nodes, std::int64_t k) {
  ResultRow row;
  for (auto& [name, node] : nodes) bindings_insert_node(row.node_bindings, name, node);
  // k marks the incoming row, so each result shows which row it was formed from.
  bindings_insert_value(row.projected, "k", Value::int64(k));
  return row;
}

TEST(ShortestPathMatch, EachIncomingRowFormsItsOwnPairs) {
  // X0 → 1 → Y2, X3 → Y4, and an N5 → Y2 that an unlabelled start would also reach.
  const match_test::Graph g =
      typed_graph({"X", "N", "Y", "X", "Y", "N"},
                  {{0, 1, "R", {}}, {1, 2, "R", {}}, {3, 4, "R", {}}, {5, 2, "R", {}}});
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    PathRows rows(g, backend);
    const auto incoming = [](std::vector<ResultRow> list) {
      RowSet set;
      set.rows = std::move(list);
      set.columns = {"k"};
      return set;
    };
    struct Case {
      const char* name;
      std::string text;
      std::vector<ResultRow> rows;
      Texts expected;
    };
    // Which ends are bound is decided for each row and not taken from the first one. In the second
    // case row 1 finds b among the Y nodes, while row 2 uses its own b. A row whose bound nodes
    // have no path between them disappears, as k 2 does in the third case, and so does a row whose
    // bound node has the wrong type. When neither end is bound, each row gets all the pairs, here
    // 2 rows × 2 reachable pairs = 4.
    const Case cases[] = {
        {"a bound start keeps its row; b from its candidates",
         "MATCH p = shortestPath((a)-[:R*]->(b:Y))",
         {row_of({{"a", 3}}, 1), row_of({{"a", 0}}, 2)},
         {"a=3 b=4 k:1 p=3>4", "a=0 b=2 k:2 p=0>1>2"}},
        {"the first row lacks b, the second binds it",
         "MATCH p = shortestPath((a)-[:R*]->(b:Y))",
         {row_of({{"a", 0}}, 1), row_of({{"a", 5}, {"b", 2}}, 2)},
         {"a=0 b=2 k:1 p=0>1>2", "a=5 b=2 k:2 p=5>2"}},
        {"both bound: one search per row",
         "MATCH p = shortestPath((a)-[:R*]->(b))",
         {row_of({{"a", 0}, {"b", 2}}, 1), row_of({{"a", 3}, {"b", 2}}, 2),
          row_of({{"a", 3}, {"b", 4}}, 3)},
         {"a=0 b=2 k:1 p=0>1>2", "a=3 b=4 k:3 p=3>4"}},
        {"a bound node must fit its pattern",
         "MATCH p = shortestPath((a:X)-[:R*]->(b:Y))",
         {row_of({{"a", 5}}, 1), row_of({{"a", 0}}, 2)},
         {"a=0 b=2 k:2 p=0>1>2"}},
        {"rows that bind neither end",
         "MATCH p = shortestPath((a:X)-[:R*]->(b:Y))",
         {row_of({}, 1), row_of({}, 2)},
         {"a=0 b=2 k:1 p=0>1>2", "a=3 b=4 k:1 p=3>4", "a=0 b=2 k:2 p=0>1>2", "a=3 b=4 k:2 p=3>4"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      auto result = rows.run(c.text, incoming(c.rows));
      ASSERT_TRUE(result.has_value()) << error_text(result.error());
      // The incoming column list comes back unchanged, and the path variable is not added to it.
      EXPECT_EQ(result->columns, std::vector<std::string>{"k"});
      Texts texts;
      for (const ResultRow& row : result->rows) {
        texts.push_back(rows.row_text(row, PatternDirection::Outgoing));
      }
      EXPECT_EQ(texts, c.expected);
    }
  }
}

TEST(ShortestPathMatch, PairCountIsCheckedBeforeAnySearch) {
  using Sizes = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  constexpr char kOverflow[] = "Query row count overflow while executing shortestPath";
  // Each entry holds the number of starts and ends of one row. The products are added up: 3×4 +
  // 1×0 + 2×1 = 14. The largest 64-bit value still fits. Overflow is caught in the product, where
  // 2^32 × 2^32 is one too many, and in the sum, where one more pair follows the largest value.
  EXPECT_EQ(shortest_path_pair_count(Sizes{}), 0u);
  EXPECT_EQ(shortest_path_pair_count(Sizes{{3, 4}, {1, 0}, {2, 1}}), 14u);
  EXPECT_EQ(shortest_path_pair_count(Sizes{{kMax, 1}}), kMax);
  EXPECT_EQ(shortest_path_pair_count(Sizes{{1ull << 32, 1ull << 32}}).error(), kOverflow);
  EXPECT_EQ(shortest_path_pair_count(Sizes{{kMax, 1}, {1, 1}}).error(), kOverflow);

  // Three X and two Y nodes: six pairs.
  PathRows rows(typed_graph({"X", "X", "X", "Y", "Y"}, {{0, 3, "R", {}}}), Backend::Memory);
  const std::string text = "MATCH p = shortestPath((a:X)-[:R*]->(b:Y))";
  // The count is of pairs, not of results: 3 × 2 = 6 exceeds a budget of 5, although only one pair
  // is connected and a single row would come out.
  rows.executor().work_budget = std::make_shared<WorkBudget>(5);
  EXPECT_EQ(rows.texts(text),
            Texts{"error: Query produced 6 rows while executing shortestPath, exceeding the "
                  "max_work_units budget of 5. Add a LIMIT clause or raise max_work_units."});
  // A budget equal to the pair count is enough, so the limit itself is allowed. A new budget
  // object replaces the one used by the failed run.
  rows.executor().work_budget = std::make_shared<WorkBudget>(6);
  EXPECT_EQ(rows.texts(text), Texts{"a=0 b=3 p=0>3"});
}

TEST(ShortestPathMatch, PairsAboveTheSafetyCeilingFailWithoutABudget) {
  // 3,163 nodes of type X: 3,163 × 3,163 = 10,004,569 pairs.
  match_test::Graph g;
  // 3,163 is the smallest count whose square exceeds ten million, since 3,162 × 3,162 = 9,998,244.
  // The graph has no edges, so the error can only come from counting the pairs. Pairs of a node
  // with itself are included in the count.
  for (int i = 0; i < 3163; ++i) g.nodes.push_back({"X", fmt::format("n{}", i), 0});
  PathRows rows(g, Backend::Memory);
  EXPECT_EQ(rows.texts("MATCH p = shortestPath((a:X)-[*]-(b:X))"),
            Texts{"error: Query materialized 10004569 rows while executing shortestPath, "
                  "exceeding the safety ceiling of 10000000 rows that applies when no "
                  "max_work_units is set. Add a LIMIT clause, or set an explicit max_work_units "
                  "(per query: max_work_units=\u2026; per graph or session: "
                  "set_default_max_work_units(\u2026)) to choose your own ceiling."});
}

}  // namespace
}  // namespace shortest_path_match_tests
}  // namespace tarnel::engine::cypher
