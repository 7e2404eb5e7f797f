// Prints PageRank and shortest paths of a seeded random multigraph as one JSON document, so that
// tests/python/test_algorithm_reference.py can rebuild the graph and compare with networkx.
//
//   algorithm_reference SEED NODES EDGES [--simple] [--measures]
//
// With --measures each backend reports instead: degree, closeness (normalized and not),
// betweenness, coreness, components, triangles, transitivity, clustering coefficients,
// eccentricities and the diameter of the whole graph.
//
// The graph has NODES nodes and EDGES edges drawn by a splitmix64 stream from SEED; self-loops and
// parallel edges occur unless --simple asks for neither. It is opened on the memory, mapped and
// disk backends, and each backend reports: PageRank (damping 0.85, tolerance 1e-13, at most 1,000
// iterations), undirected and directed hop counts between drawn pairs, and every shortest path
// (undirected and directed) between the same pairs.

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/algorithms/centrality.h"
#include "engine/graph/algorithms/connected_components.h"
#include "engine/graph/algorithms/eccentricity.h"
#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/algorithms/pagerank.h"
#include "engine/graph/algorithms/triangles.h"
#include "engine/graph/values/shortest_paths.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace {

// Drawn once per run and shared by the backends, so their answers can be compared pair by pair. A
// pair may repeat or join a node to itself.
constexpr int kPairs = 40;

// The state wraps modulo 2^64 and is the only thing carried between draws. The same seed thus
// gives the same stream, but an added or removed draw shifts the ones after it.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The result is below n, which must not be 0; run turns away a graph without nodes before the
  // first draw.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

std::string json_nodes(const std::vector<std::uint32_t>& nodes) {
  std::string out = "[";
  for (std::size_t i = 0; i < nodes.size(); ++i) out += fmt::format("{}{}", i ? "," : "", nodes[i]);
  return out + "]";
}

// An empty list of paths prints as [], which keeps the field an array when the target cannot be
// reached.
std::string json_paths(const std::vector<NodePath>& paths) {
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    out += (i ? "," : "") + json_nodes(paths[i].nodes);
  }
  return out + "]";
}

// The result has two layers: the outer one says whether the call worked, and its failure ends the
// program; the inner one is empty when no path exists, which prints as null.
std::string json_length(const DirGraph& graph, std::uint32_t s, std::uint32_t t,
                        PathDirection direction) {
  ShortestPathOptions options;
  options.direction = direction;
  const auto length = shortest_path_length_between(graph, s, t, options);
  if (!length) std::abort();
  return *length ? fmt::format("{}", **length) : "null";
}

// Scores are printed with 17 significant digits, enough to read back the same double. For each
// pair, hops goes with paths (both directions) and directed_hops with directed_paths (outgoing
// edges only), so a reader can check the length of the paths against the count.
std::string report(const DirGraph& graph,
                   const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
  PageRankParams params;
  // The tight tolerance, with room for 1,000 iterations, keeps the error left by stopping early
  // far below what a comparison with another implementation would notice.
  params.tolerance = 1e-13;
  params.max_iterations = 1000;
  const auto scores = centrality_pagerank(graph, params);
  if (!scores) std::abort();
  std::string out = "{\"pagerank\":[";
  for (std::size_t i = 0; i < scores->size(); ++i) {
    out += fmt::format("{}[{},{:.17g}]", i ? "," : "", (*scores)[i].node, (*scores)[i].score);
  }
  out += "],\"pairs\":[";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto [s, t] = pairs[i];
    // Doubled braces print as single ones, and the other pairs take the arguments in order, so the
    // keys and the arguments must be changed together.
    out += fmt::format(
        "{}{{\"source\":{},\"target\":{},\"hops\":{},\"directed_hops\":{},\"paths\":{},"
        "\"directed_paths\":{}}}",
        i ? "," : "", s, t, json_length(graph, s, t, PathDirection::Both),
        json_length(graph, s, t, PathDirection::Outgoing),
        json_paths(graph_all_shortest_paths(graph, s, t, std::nullopt, {}, false)),
        json_paths(graph_all_shortest_paths_snapshot(graph, s, t, std::nullopt, {})));
  }
  return out + "]}";
}

// Takes the result by value so that its content can be moved out. On an error it prints the
// message to stderr and aborts; as run writes the document in one piece at the end, stdout then
// holds no half-finished JSON.
template <class T>
T must(Result<T, std::string> result) {
  if (!result) {
    fmt::print(stderr, "{}\n", result.error());
    std::abort();
  }
  return std::move(*result);
}

// Each entry is a [node, score] pair, so a reader need not rely on the order of the results.
std::string json_scores(std::span<const NodeScore> scores) {
  std::string out = "[";
  for (std::size_t i = 0; i < scores.size(); ++i) {
    out += fmt::format("{}[{},{:.17g}]", i ? "," : "", scores[i].node, scores[i].score);
  }
  return out + "]";
}

std::string json_counts(std::span<const NodeCount> counts) {
  std::string out = "[";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    out += fmt::format("{}[{},{}]", i ? "," : "", counts[i].node, counts[i].value);
  }
  return out + "]";
}

// Apart from closeness_raw, the centralities use the default parameters, and the scope and
// deadline are left at their defaults throughout. The first failing measure ends the program
// through must.
std::string report_measures(const DirGraph& graph) {
  CentralityParams normalized;
  CentralityParams raw;
  raw.normalized = false;
  const TypeScope all;
  const CallDeadline none;
  std::string components = "[";
  const auto found = must(graph_connected_components(graph, all, none));
  for (std::size_t i = 0; i < found.size(); ++i) {
    components += (i ? "," : "") + json_nodes(found[i]);
  }
  components += "]";
  const TriangleCount triangles = must(graph_triangle_count(graph, all, none));
  // The temporaries returned by must live until the whole format call is done, so the spans taken
  // by json_scores and json_counts stay valid.
  return fmt::format(
      "{{\"degree\":{},\"closeness\":{},\"closeness_raw\":{},\"betweenness\":{},"
      "\"coreness\":{},\"components\":{},\"triangles\":{},\"transitivity\":{:.17g},"
      "\"clustering\":{},\"eccentricity\":{},\"diameter\":{}}}",
      json_scores(must(centrality_degree(graph, normalized))),
      json_scores(must(centrality_closeness(graph, normalized))),
      json_scores(must(centrality_closeness(graph, raw))),
      json_scores(must(centrality_betweenness(graph, normalized))),
      json_counts(must(graph_k_core(graph, all, none))), components, triangles.triangles,
      triangles.transitivity,
      json_scores(must(graph_local_clustering_coefficient(graph, all, none))),
      json_counts(must(graph_eccentricity(graph, all, none))),
      must(graph_diameter(graph, all, none)));
}

// Returns 2 for missing arguments or zero nodes and 0 after printing the document. The edges are
// drawn before the pairs, from one stream, so changing the number of edges also changes the pairs.
int run(int argc, char** argv) {
  if (argc < 4) {
    fmt::print(stderr, "usage: algorithm_reference SEED NODES EDGES [--simple] [--measures]\n");
    return 2;
  }
  Random random{std::strtoull(argv[1], nullptr, 10)};
  const auto nodes = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto edges = std::strtoull(argv[3], nullptr, 10);
  bool simple = false;
  bool measures = false;
  for (int i = 4; i < argc; ++i) {
    // The flags may come in either order or be repeated; other words are ignored.
    simple = simple || std::string(argv[i]) == "--simple";
    measures = measures || std::string(argv[i]) == "--measures";
  }
  // Needed even for a graph without edges, because the pairs are drawn modulo the number of nodes.
  if (nodes == 0) return 2;
  std::vector<algorithm_test::TypedEdge> list;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  // The limit on attempts ends the loop when --simple asks for more edges than exist: 3 nodes
  // allow 6 ordered pairs, so a request for 10 stops after 200 attempts with at most 6 edges.
  // Without --simple each attempt adds an edge and the limit is not reached.
  for (std::uint64_t attempt = 0; list.size() < edges && attempt < edges * 20; ++attempt) {
    const std::uint32_t s = random.below(nodes);
    const std::uint32_t t = random.below(nodes);
    // The set is filled only with --simple, and its pairs are ordered: 1 to 2 and 2 to 1 count as
    // different edges and may both occur.
    if (simple && (s == t || !seen.emplace(s, t).second)) continue;
    list.push_back({s, t});
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (int i = 0; i < kPairs; ++i) pairs.emplace_back(random.below(nodes), random.below(nodes));

  const match_test::Graph g = algorithm_test::graph_of(nodes, list);
  std::string out = fmt::format("{{\"nodes\":{},\"edges\":[", nodes);
  // Edges and pairs are written out as drawn, so the reader of the document needs no copy of the
  // generator.
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += fmt::format("{}[{},{}]", i ? "," : "", list[i].source, list[i].target);
  }
  out += "],\"backends\":{";
  bool first = true;
  for (const match_test::Backend backend : match_test::kBackends) {
    // Declared before the graph and so destroyed after it: the directory outlasts the graph opened
    // with it.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    out += fmt::format("{}\"{}\":{}", first ? "" : ",", match_test::backend_name(backend),
                       measures ? report_measures(*graph) : report(*graph, pairs));
    first = false;
  }
  // The four closing braces after the placeholder print as two, ending the backends object and the
  // document.
  fmt::print("{}}}}}\n", out);
  return 0;
}

}  // namespace
}  // namespace tarnel::engine::algorithms

int main(int argc, char** argv) { return tarnel::engine::algorithms::run(argc, argv); }
