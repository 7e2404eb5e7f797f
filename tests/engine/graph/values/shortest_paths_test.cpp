// The unweighted shortest-path searches on the memory, mapped and disk backends: the one path of
// the bidirectional search, every shortest path of the layered search, their neighbour orders,
// filters and stop conditions.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/graph/values/shortest_paths.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine {
namespace shortest_paths_tests {
namespace {

using match_test::Backend;
using Nodes = std::vector<std::uint32_t>;

// Builds a graph of type "N" nodes titled n0, n1 and so on. A node's position in the list is the
// index that the edges, the searches and the expected paths refer to, so an edge {0, 1, ...} joins
// n0 to n1. Edge ends must be below `nodes`.
match_test::Graph graph_of(std::uint32_t nodes, std::vector<match_test::Edge> edges) {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < nodes; ++i) g.nodes.push_back({"N", fmt::format("n{}", i), 0});
  g.edges = std::move(edges);
  return g;
}

// Opens `g` on every backend and runs `check` with the graph and the backend's name.
template <class Check>
void on_every_backend(const match_test::Graph& g, Check&& check) {
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    // Declared before the graph so that it is destroyed after it: a graph whose backend keeps
    // files in this directory must not outlive them. Each backend gets a fresh directory.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    check(*graph);
  }
}

// Unwraps the two layers of the search's result. The outer one says whether the search succeeded
// and is expected to hold in every test; the inner one is empty when no path exists. A failed
// search is recorded as a test failure here and then reads as no path, so callers compare against
// std::nullopt only for the inner case.
std::optional<Nodes> one_path(const DirGraph& graph, std::uint32_t s, std::uint32_t t,
                              PathDirection direction, const ConnectionTypeKeys* keys = nullptr,
                              const CallDeadline& deadline = {}) {
  auto found = bidirectional_shortest_path(graph, s, t, keys, std::nullopt, direction, deadline);
  EXPECT_TRUE(found.has_value());
  return found.value_or(std::nullopt);
}

// The same unwrapping as one_path, for the search that returns just the number of hops.
std::optional<std::uint64_t> length_between(const DirGraph& graph, std::uint32_t s, std::uint32_t t,
                                            const ShortestPathOptions& options) {
  auto length = shortest_path_length_between(graph, s, t, options);
  EXPECT_TRUE(length.has_value());
  return length.value_or(std::nullopt);
}

// Drops the hop counts once each is checked against its node list: a path of h hops names h + 1
// nodes, both ends included. The order of the paths is kept, which the diamond test relies on.
std::vector<Nodes> node_lists(const std::vector<NodePath>& paths) {
  std::vector<Nodes> out;
  for (const NodePath& p : paths) {
    EXPECT_EQ(p.hops + 1, p.nodes.size());
    out.push_back(p.nodes);
  }
  return out;
}

constexpr auto kBoth = PathDirection::Both;
constexpr auto kOut = PathDirection::Outgoing;
constexpr auto kIn = PathDirection::Incoming;

// Node 1 has no outgoing edge, so the zero-hop path must come from the ends being equal and not
// from following an edge.
TEST(ShortestPaths, EqualEndsGiveTheOneNodePath) {
  on_every_backend(graph_of(2, {{0, 1, "R", {}}}), [](const DirGraph& graph) {
    EXPECT_EQ(one_path(graph, 1, 1, kOut), Nodes{1});
    EXPECT_EQ(length_between(graph, 1, 1, {}), std::optional<std::uint64_t>(0));
    EXPECT_EQ(graph_all_shortest_paths(graph, 1, 1, std::nullopt, {}, true),
              (std::vector<NodePath>{{{1}, 0}}));
  });
}

TEST(ShortestPaths, DirectionDecidesWhichEdgesAreFollowed) {
  // The only edge runs from 1 to 0; 2 loops on itself and leads to 1.
  on_every_backend(graph_of(3, {{1, 0, "R", {}}, {2, 2, "R", {}}, {2, 1, "R", {}}}),
                   [](const DirGraph& graph) {
                     struct Case {
                       const char* name;
                       std::uint32_t s, t;
                       PathDirection direction;
                       // Empty when the direction leaves no path between s and t.
                       std::optional<Nodes> expected;
                     };
                     const Case cases[] = {
                         {"outgoing against the edge", 0, 1, kOut, std::nullopt},
                         {"incoming", 0, 1, kIn, Nodes{0, 1}},
                         {"both", 0, 1, kBoth, Nodes{0, 1}},
                         {"a self-loop adds no step", 2, 0, kOut, Nodes{2, 1, 0}},
                         {"incoming through the self-loop's node", 0, 2, kIn, Nodes{0, 1, 2}},
                     };
                     for (const Case& c : cases) {
                       SCOPED_TRACE(c.name);
                       EXPECT_EQ(one_path(graph, c.s, c.t, c.direction), c.expected);
                       // The all-paths search takes only a directed flag and has no incoming mode.
                       // An incoming search from s to t is therefore asked as a directed one from
                       // t to s: the case 0 to 1 becomes 1 to 0, which follows the edge forwards.
                       const std::vector<NodePath> all =
                           c.direction == kBoth
                               ? graph_all_shortest_paths(graph, c.s, c.t, std::nullopt, {}, false)
                               : graph_all_shortest_paths(graph, c.direction == kOut ? c.s : c.t,
                                                          c.direction == kOut ? c.t : c.s,
                                                          std::nullopt, {}, true);
                       // Just the count is compared, because the swapped ends of the incoming
                       // cases give the nodes in reverse. Each reachable pair here has a single
                       // shortest path, and the self-loop must not add a second.
                       EXPECT_EQ(all.size(), c.expected ? 1u : 0u);
                     }
                   });
}

TEST(ShortestPaths, ConnectionTypesFilterEdges) {
  // 0 -R-> 1 -R-> 2 and a shortcut 0 -S-> 2.
  on_every_backend(
      graph_of(3, {{0, 1, "R", {}}, {1, 2, "R", {}}, {0, 2, "S", {}}}), [](const DirGraph& graph) {
        const ConnectionTypeKeys r{InternedKey::of("R")};
        const ConnectionTypeKeys rs{InternedKey::of("R"), InternedKey::of("S")};
        // An empty set is not the same as a null pointer: null lets edges of any type through,
        // while the empty set matches none, so even the direct edge 0 to 2 is refused.
        const ConnectionTypeKeys none;
        EXPECT_EQ(one_path(graph, 0, 2, kOut), (Nodes{0, 2}));
        EXPECT_EQ(one_path(graph, 0, 2, kOut, &r), (Nodes{0, 1, 2}));
        EXPECT_EQ(one_path(graph, 0, 2, kBoth, &r), (Nodes{0, 1, 2}));
        EXPECT_EQ(one_path(graph, 2, 0, kIn, &rs), (Nodes{2, 0}));
        EXPECT_EQ(one_path(graph, 0, 2, kOut, &none), std::nullopt);
        EXPECT_EQ(one_path(graph, 0, 2, kBoth, &none), std::nullopt);

        const std::vector<std::string> r_names{"R"};
        EXPECT_EQ(node_lists(graph_all_shortest_paths(graph, 0, 2, r_names, {}, true)),
                  (std::vector<Nodes>{{0, 1, 2}}));
        // The name list keeps the same distinction: std::nullopt means no filter, and a list that
        // is present but empty admits no edge.
        EXPECT_TRUE(
            graph_all_shortest_paths(graph, 0, 2, std::vector<std::string>{}, {}, false).empty());
        ShortestPathOptions options;
        options.connection_types = r_names;
        // Both R edges run away from 0, so a length from 2 to 0 exists only because the default
        // direction follows edges backwards too. The answer 2 also shows the filter at work, since
        // the S shortcut would give 1.
        EXPECT_EQ(length_between(graph, 2, 0, options), std::optional<std::uint64_t>(2));
      });
}

TEST(ShortestPaths, DiamondPathsFollowTheNeighbourOrder) {
  // s=0, a=1, b=2, t=3: s→a→t and s→b→t.
  on_every_backend(
      graph_of(4, {{0, 1, "R", {}}, {0, 2, "R", {}}, {1, 3, "R", {}}, {2, 3, "R", {}}}),
      [](const DirGraph& graph) {
        // The order is read from the graph under test, not written down, so the expectation holds
        // whichever of the two middle nodes a backend lists first.
        const Nodes from_s = path_neighbors(graph.backend, 0, kOut, nullptr);
        // The size must be certain before from_s[1] is read. A failed ASSERT returns from this
        // lambda only, so the remaining backends are still checked.
        ASSERT_EQ(from_s.size(), 2u);
        // The path through the later-reached middle node comes first.
        EXPECT_EQ(node_lists(graph_all_shortest_paths_snapshot(graph, 0, 3, std::nullopt, {})),
                  (std::vector<Nodes>{{0, from_s[1], 3}, {0, from_s[0], 3}}));
        // The source side expands first, then the target side (frontiers 2 and 1):
        // the target's first incoming neighbour is the meeting node.
        const Nodes into_t = path_neighbors(graph.backend, 3, kIn, nullptr);
        EXPECT_EQ(one_path(graph, 0, 3, kOut), (Nodes{0, into_t[0], 3}));
      });
}

TEST(ShortestPaths, ParallelEdgesRepeatDirectedPathsOnly) {
  // The diamond with two parallel edges s→a.
  on_every_backend(
      graph_of(
          4, {{0, 1, "R", {}}, {0, 1, "R", {}}, {0, 2, "R", {}}, {1, 3, "R", {}}, {2, 3, "R", {}}}),
      [](const DirGraph& graph) {
        // The directed search counts a path once per parallel edge: two edges from 0 to 1 give {0,
        // 1, 3} twice, and {0, 2, 3} makes three.
        const std::vector<Nodes> directed =
            node_lists(graph_all_shortest_paths(graph, 0, 3, std::nullopt, {}, true));
        ASSERT_EQ(directed.size(), 3u);
        // Multisets ignore the order of the paths but keep repeats, which a plain set would hide.
        EXPECT_EQ(std::multiset<Nodes>(directed.begin(), directed.end()),
                  (std::multiset<Nodes>{{0, 1, 3}, {0, 1, 3}, {0, 2, 3}}));
        // The undirected search takes each neighbour once however many edges lead to it, so the
        // doubled edge leaves two paths.
        const std::vector<Nodes> undirected =
            node_lists(graph_all_shortest_paths(graph, 0, 3, std::nullopt, {}, false));
        EXPECT_EQ(std::multiset<Nodes>(undirected.begin(), undirected.end()),
                  (std::multiset<Nodes>{{0, 1, 3}, {0, 2, 3}}));
      });
}

TEST(ShortestPaths, AtMost256PathsComeBack) {
  // Source 0, three layers of seven nodes, target 22: 343 shortest paths.
  std::vector<match_test::Edge> edges;
  // Numbers the layers without gaps after the source: layer 0 is nodes 1 to 7, layer 1 is 8 to 14
  // and layer 2 is 15 to 21, which leaves 22 for the target and 23 nodes in all.
  const auto layer_node = [](std::uint32_t layer, std::uint32_t i) { return 1 + layer * 7 + i; };
  for (std::uint32_t i = 0; i < 7; ++i) {
    edges.push_back({0, layer_node(0, i), "R", {}});
    edges.push_back({layer_node(2, i), 22, "R", {}});
    // Joins each node of a layer to all seven of the next, so the choices multiply: 7 * 7 * 7 =
    // 343 paths, more than the cap.
    for (std::uint32_t j = 0; j < 7; ++j) {
      edges.push_back({layer_node(0, i), layer_node(1, j), "R", {}});
      edges.push_back({layer_node(1, i), layer_node(2, j), "R", {}});
    }
  }
  on_every_backend(graph_of(23, edges), [](const DirGraph& graph) {
    for (const bool directed : {true, false}) {
      SCOPED_TRACE(directed ? "directed" : "undirected");
      const std::vector<NodePath> paths =
          graph_all_shortest_paths(graph, 0, 22, std::nullopt, {}, directed);
      EXPECT_EQ(paths.size(), kMaxShortestPaths);
      // With no parallel edges here, the returned paths must all differ; the set shows that the
      // cap is not filled with repeats.
      std::set<Nodes> distinct;
      for (const NodePath& p : paths) {
        EXPECT_EQ(p.hops, 4u);
        ASSERT_EQ(p.nodes.size(), 5u);
        EXPECT_EQ(p.nodes.front(), 0u);
        EXPECT_EQ(p.nodes.back(), 22u);
        distinct.insert(p.nodes);
      }
      EXPECT_EQ(distinct.size(), kMaxShortestPaths);
    }
  });
}

TEST(ShortestPaths, NodeTypesLimitTheNodesBetweenTheEnds) {
  match_test::Graph g;
  // Two routes lead from 0 to 4: two hops through the Q node, or three through both W nodes. The
  // length alone therefore tells which route the filter left open.
  g.nodes = {{"P", "s", 0}, {"Q", "via-q", 0}, {"W", "w1", 0}, {"W", "w2", 0}, {"P", "t", 0}};
  g.edges = {{0, 1, "R", {}}, {1, 4, "R", {}}, {0, 2, "R", {}}, {2, 3, "R", {}}, {3, 4, "R", {}}};
  on_every_backend(g, [](const DirGraph& graph) {
    const auto typed = [&](std::vector<std::string> types) {
      ShortestPathOptions options;
      options.node_types = std::move(types);
      options.direction = kOut;
      return length_between(graph, 0, 4, options);
    };
    // The ends have type P, which is not in this list, yet the path is found: the filter does not
    // apply to the ends.
    EXPECT_EQ(typed({"Q", "W"}), std::optional<std::uint64_t>(2));
    EXPECT_EQ(typed({"W"}), std::optional<std::uint64_t>(3));
    EXPECT_EQ(typed({"P"}), std::nullopt);  // the ends pass, but nothing between them
    // An empty list admits no node between the ends, unlike node types left unset, which filter
    // nothing.
    EXPECT_EQ(typed({}), std::nullopt);
  });
}

TEST(ShortestPaths, AStoppedSearchFindsNothingFromItsThousandthExpansion) {
  // Chains 0-1-...-n: a search between the ends expands about n nodes.
  const auto chain = [](std::uint32_t n) {
    std::vector<match_test::Edge> edges;
    for (std::uint32_t i = 0; i < n; ++i) edges.push_back({i, i + 1, "R", {}});
    return graph_of(n + 1, edges);
  };
  CallDeadline late;
  // Already in the past before any search starts, so the outcome depends on when a search looks at
  // its deadline and not on how fast the machine is.
  late.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  CallDeadline cancelled;
  cancelled.cancel.emplace();
  cancelled.cancel->cancel();
  for (const CallDeadline* stop : {&late, &cancelled}) {
    SCOPED_TRACE(stop == &late ? "deadline passed" : "cancelled");
    // About 200 expansions end before the search first looks at its stop condition, so the whole
    // chain of 201 nodes is found although the deadline has passed or the call is cancelled.
    on_every_backend(chain(200), [&](const DirGraph& graph) {
      EXPECT_EQ(one_path(graph, 0, 200, kOut, nullptr, *stop)->size(), 201u);
      EXPECT_EQ(graph_all_shortest_paths(graph, 0, 200, std::nullopt, *stop, false).size(), 1u);
    });
    on_every_backend(chain(2100), [&](const DirGraph& graph) {
      // At 2100 nodes the search does reach that check. Stopping is not an error: one_path still
      // expects a successful result, which here holds no path, just as if the ends were not
      // connected.
      EXPECT_EQ(one_path(graph, 0, 2100, kBoth, nullptr, *stop), std::nullopt);
      EXPECT_TRUE(graph_all_shortest_paths(graph, 0, 2100, std::nullopt, *stop, true).empty());
      // Unstopped, the same searches find the chain.
      EXPECT_EQ(one_path(graph, 0, 2100, kBoth)->size(), 2101u);
      EXPECT_EQ(graph_all_shortest_paths(graph, 0, 2100, std::nullopt, {}, true).size(), 1u);
    });
  }
}

TEST(ShortestPaths, UndirectedNeighboursComeOnceAndAscending) {
  on_every_backend(
      graph_of(
          4, {{2, 0, "R", {}}, {0, 3, "R", {}}, {0, 2, "S", {}}, {1, 0, "R", {}}, {0, 0, "R", {}}}),
      [](const DirGraph& graph) {
        const ConnectionTypeKeys r{InternedKey::of("R")};
        // Node 0 meets 1 and 2 through incoming edges, 3 through an outgoing one and itself
        // through the loop. The loop touches 0 at both ends but is listed once.
        EXPECT_EQ(collect_undirected_neighbors(graph.backend, 0, &r), (Nodes{0, 1, 2, 3}));
        // Without a filter the S edge reaches 2 a second time, and 2 must still appear once.
        EXPECT_EQ(collect_undirected_neighbors(graph.backend, 0, nullptr), (Nodes{0, 1, 2, 3}));
        // The S edge to 2 is filtered out, leaving 3 and the loop. No order is promised for
        // outgoing neighbours, hence the multiset.
        const Nodes out = collect_out_neighbors(graph.backend, 0, &r);
        EXPECT_EQ(std::multiset<std::uint32_t>(out.begin(), out.end()),
                  (std::multiset<std::uint32_t>{0, 3}));
        // A node index that names no node has no neighbours.
        EXPECT_TRUE(path_neighbors(graph.backend, 99, kBoth, &r).empty());
        EXPECT_TRUE(path_neighbors(graph.backend, 99, kIn, nullptr).empty());
      });
}

}  // namespace
}  // namespace shortest_paths_tests
}  // namespace tarnel::engine
