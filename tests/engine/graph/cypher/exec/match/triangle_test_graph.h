#pragma once
// A generated graph for the closed-triangle tests, and the triangles counted straight from its
// edge list.
//
// 420 nodes: 400 Person (ages 0..6 in turn) and 20 City. R edges: each person follows 18 others
// drawn from a fixed seed, some twice (parallel edges), some back (both directions), every
// 25th person a self-loop; person 0 is a hub that 300 others follow and that follows 200; cities
// get R edges to and from persons. S edges join some of the same pairs again, and 1..19 follow
// 1..19 S-only. Enough triangles that the closed-triangle step shares its work over the pool.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::match_test {

inline Graph triangle_graph() {
  Graph g;
  constexpr std::uint32_t kPersons = 400;
  constexpr std::uint32_t kCities = 20;
  for (std::uint32_t i = 0; i < kPersons; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), static_cast<std::int64_t>(i % 7)});
  }
  for (std::uint32_t i = 0; i < kCities; ++i) {
    g.nodes.push_back({"City", "c" + std::to_string(i), 100});
  }
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;
  const auto next = [&](std::uint32_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<std::uint32_t>(seed % bound);
  };
  const auto add = [&](std::uint32_t s, std::uint32_t t, const char* type) {
    g.edges.push_back({s, t, type, {}});
  };
  for (std::uint32_t i = 0; i < kPersons; ++i) {
    for (int k = 0; k < 18; ++k) {
      // Mostly near neighbours, so that triangles close often.
      const std::uint32_t t = (i + 1 + next(40)) % kPersons;
      add(i, t, "R");
      if (k % 6 == 0) add(i, t, "R");  // parallel
      if (k % 5 == 0) add(t, i, "R");  // back
      if (k % 4 == 0) add(i, t, "S");  // another type between the same nodes
    }
    if (i % 25 == 0) add(i, i, "R");
  }
  for (std::uint32_t i = 1; i <= 300; ++i) add(i, 0, "R");
  for (std::uint32_t i = 100; i < 300; ++i) add(0, i, "R");
  for (std::uint32_t c = 0; c < kCities; ++c) {
    const std::uint32_t city = kPersons + c;
    for (int k = 0; k < 10; ++k) {
      add(city, next(kPersons), "R");
      add(next(kPersons), city, "R");
    }
  }
  for (std::uint32_t i = 1; i < 20; ++i) add(i, (i % 19) + 1, "S");
  return g;
}

// One edge of a triangle pattern: between corners `from` and `to` as written, pointing from
// `from` to `to` when `forward`, of any of `types`. The first edge joins corners 0 and 1, the
// second 1 and 2, the third 0 and 2 either way.
struct TriangleEdgeSpec {
  int from = 0;
  int to = 0;
  bool forward = true;
  std::set<std::string> types;
};

// A triangle pattern: corner labels ("" for none), the edges between corners 0-1, 1-2, 0-2, and
// the age each corner's node must have (-1: any).
struct TriangleSpec {
  std::string labels[3];
  TriangleEdgeSpec edges[3];
  std::int64_t ages[3] = {-1, -1, -1};
};

// Every match as (corner nodes, edge indexes), the three edges distinct.
inline std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                              std::uint32_t, std::uint32_t>>
naive_triangles(const Graph& g, const TriangleSpec& spec) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                         std::uint32_t>>
      out;
  // Per (node written first, node written second) of edge spec e: its edges.
  const auto ends = [&](const TriangleEdgeSpec& e, const Edge& edge) {
    return e.forward ? std::pair{edge.source, edge.target} : std::pair{edge.target, edge.source};
  };
  const auto labelled = [&](int corner, std::uint32_t node) {
    return (spec.labels[corner].empty() || g.nodes[node].type == spec.labels[corner]) &&
           (spec.ages[corner] < 0 || g.nodes[node].age == spec.ages[corner]);
  };
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> between[3];
  for (int e = 0; e < 3; ++e) {
    for (std::uint32_t i = 0; i < g.edges.size(); ++i) {
      if (!spec.edges[e].types.contains(g.edges[i].type)) continue;
      between[e][ends(spec.edges[e], g.edges[i])].push_back(i);
    }
  }
  // Edge spec 1 from corner 1: b → (c, edge).
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> from_b;
  for (const auto& [bc, list] : between[1]) {
    for (const std::uint32_t y : list) from_b[bc.first].emplace_back(bc.second, y);
  }
  for (const auto& [ab, first] : between[0]) {
    const auto [a, b] = ab;
    if (!labelled(0, a) || !labelled(1, b)) continue;
    const auto hops = from_b.find(b);
    if (hops == from_b.end()) continue;
    for (const auto& [c, y] : hops->second) {
      if (!labelled(2, c)) continue;
      const auto ac = spec.edges[2].from == 0 ? std::pair{a, c} : std::pair{c, a};
      const auto third = between[2].find(ac);
      if (third == between[2].end()) continue;
      for (const std::uint32_t x : first) {
        for (const std::uint32_t z : third->second) {
          if (x == y || y == z || x == z) continue;
          out.emplace_back(a, b, c, x, y, z);
        }
      }
    }
  }
  return out;
}

}  // namespace tarnel::engine::match_test
