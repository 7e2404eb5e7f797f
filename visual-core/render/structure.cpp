/*
 * Decides whether a graph is laid out flat, around a hub or in groups. The cheap tests come first:
 * node count, a single pin, then link degrees; community detection runs only when these leave the
 * question open or the kernel asks for islands. Detection alternates between moving nodes to
 * better communities and collapsing each community into one node of a smaller graph, while a
 * separate label array follows the original nodes through the levels. Node order and fixed tie
 * rules decide everything, with no random choice, so equal input gives equal structure.
 */
#include "visual-core/render/structure.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>
#include <utility>

namespace tarnel::visual {
namespace structure_impl {

// Guards every use of a link's ends as indices: out-of-range ends and self-loops are ignored.
// Parallel links all pass, so they add to degree and weight.
bool usable_link(const LayoutLink& link, std::size_t n) {
  return link.first < n && link.second < n && link.first != link.second;
}

std::vector<std::size_t> link_degrees(std::size_t n, std::span<const LayoutLink> links) {
  std::vector<std::size_t> degree(n, 0);
  for (const LayoutLink& link : links) {
    if (!usable_link(link, n)) continue;
    ++degree[link.first];
    ++degree[link.second];
  }
  return degree;
}

// The highest degree's node, the lowest index among equals (0 when n > 0 and no link counts).
std::size_t highest_degree_node(std::span<const std::size_t> degree) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < degree.size(); ++i) {
    if (degree[i] > degree[best]) best = i;
  }
  return best;
}

// An edge with `u` equal to `v` carries the weight inside a community that was collapsed into one
// node.
struct WeightedEdge {
  std::uint32_t u = 0;
  std::uint32_t v = 0;
  double w = 0;
};

// One round of local moving over a graph of `count` nodes; returns each node's community.
std::vector<std::uint32_t> local_moving(std::size_t count, std::span<const WeightedEdge> edges,
                                        bool& has_edges) {
  std::vector<std::vector<std::pair<std::uint32_t, double>>> neighbours(count);
  std::vector<double> strength(count, 0);
  for (const WeightedEdge& e : edges) {
    if (e.u != e.v) {
      neighbours[e.u].emplace_back(e.v, e.w);
      neighbours[e.v].emplace_back(e.u, e.w);
      strength[e.u] += e.w;
      strength[e.v] += e.w;
    } else {
      // An inner edge has both ends here, so it counts twice, as it did before collapsing; the
      // strengths thus add up to twice the total edge weight.
      strength[e.u] += 2 * e.w;
    }
  }
  double total = 0;
  for (double s : strength) total += s;
  std::vector<std::uint32_t> community(count);
  std::iota(community.begin(), community.end(), 0u);
  has_edges = total > 0;
  if (!has_edges) return community;
  std::vector<double> community_total = strength;
  std::vector<double> weight_to(count, 0);
  std::vector<std::uint32_t> noted;
  // Moves can keep enabling others, so the passes are capped; usually a pass without a move ends
  // the loop sooner.
  for (int pass = 0; pass < 24; ++pass) {
    bool moved = false;
    for (std::size_t i = 0; i < count; ++i) {
      const double k = strength[i];
      noted.clear();
      for (const auto& [v, w] : neighbours[i]) {
        const std::uint32_t c = community[v];
        // Zero means "not noted yet" for this node. That holds because edge weights are positive:
        // 1 at the first level, and sums above 0 after that.
        if (weight_to[c] == 0) noted.push_back(c);
        weight_to[c] += w;
      }
      const std::uint32_t own = community[i];
      // The node leaves its community first, so staying and moving are compared on equal terms,
      // without its own strength in either total.
      community_total[own] -= k;
      std::uint32_t best = own;
      // Weight to the community minus the weight expected by chance. On the path 0-1-2 the total
      // is 4; node 0 has strength 1, so staying gives 0 and joining node 1 gives 1 - 2 * 1 / 4 =
      // 0.5, and it moves.
      double best_gain = weight_to[own] - k * community_total[own] / total;
      // With the strict comparison below, ties keep the node where it is, or else go to the lowest
      // community number.
      std::ranges::sort(noted);
      for (std::uint32_t c : noted) {
        if (c == own) continue;
        const double gain = weight_to[c] - community_total[c] * k / total;
        if (gain > best_gain) {
          best = c;
          best_gain = gain;
        }
      }
      community[i] = best;
      community_total[best] += k;
      if (best != own) moved = true;
      // Resets only the entries touched, leaving the array all zero for the next node without a
      // full sweep.
      for (std::uint32_t c : noted) weight_to[c] = 0;
    }
    if (!moved) break;
  }
  return community;
}

// The next level's graph: the weights of every edge added to the pair (smaller, larger) of its
// ends' communities, in edge order, listed by pair; pairs with no positive sum are dropped.
std::vector<WeightedEdge> aggregate_edges(std::span<const WeightedEdge> edges,
                                          std::span<const std::uint32_t> community) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> pairs;
  pairs.reserve(edges.size());
  for (const WeightedEdge& e : edges) {
    const std::uint32_t a = community[e.u];
    const std::uint32_t b = community[e.v];
    // A triangle inside community c gives (c, c, 1) three times, summed to one inner edge of
    // weight 3.
    pairs.emplace_back(std::min(a, b), std::max(a, b), e.w);
  }
  // Stable: equal pairs keep edge order, so each sum adds in edge order.
  std::ranges::stable_sort(pairs, [](const auto& x, const auto& y) {
    return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
  });
  std::vector<WeightedEdge> next;
  for (std::size_t i = 0; i < pairs.size();) {
    const std::uint32_t a = std::get<0>(pairs[i]);
    const std::uint32_t b = std::get<1>(pairs[i]);
    double sum = 0;
    for (; i < pairs.size() && std::get<0>(pairs[i]) == a && std::get<1>(pairs[i]) == b; ++i) {
      sum += std::get<2>(pairs[i]);
    }
    if (sum > 0) next.push_back(WeightedEdge{a, b, sum});
  }
  return next;
}

}  // namespace structure_impl

// Renumbers labels in place by first appearance and returns how many there are: 4, 2, 4, 0, 2
// becomes 0, 1, 0, 2, 1 and returns 3. Every label must be below the span's size, because it
// indexes `renamed`.
std::size_t relabel_dense(std::span<std::uint32_t> labels) {
  constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> renamed(labels.size(), kUnset);
  std::uint32_t next = 0;
  for (std::uint32_t& label : labels) {
    if (renamed[label] == kUnset) renamed[label] = next++;
    label = renamed[label];
  }
  return next;
}

std::vector<std::uint32_t> louvain_communities(std::size_t n, std::span<const LayoutLink> links) {
  using namespace structure_impl;
  std::vector<std::uint32_t> scene(n);
  std::iota(scene.begin(), scene.end(), 0u);
  std::vector<WeightedEdge> edges;
  for (const LayoutLink& link : links) {
    if (!usable_link(link, n)) continue;
    edges.push_back(WeightedEdge{static_cast<std::uint32_t>(link.first),
                                 static_cast<std::uint32_t>(link.second), 1});
  }
  std::size_t count = n;
  for (int aggregation = 1; count > 0; ++aggregation) {
    bool has_edges = false;
    std::vector<std::uint32_t> community = local_moving(count, edges, has_edges);
    if (!has_edges) break;
    const std::size_t merged = relabel_dense(community);
    // Nothing merged, so a further level would see the same graph.
    if (merged == count) break;
    // `scene` holds each original node's node at the current level, so mapping it through
    // `community` moves it one level up. This needs the dense labels from above, which also serve
    // as node indices in the next graph.
    for (std::uint32_t& label : scene) label = community[label];
    edges = aggregate_edges(edges, community);
    count = merged;
    if (count == 1 || aggregation == 4) break;
  }
  relabel_dense(scene);
  return scene;
}

LayoutStructure auto_structure(std::size_t n, std::span<const LayoutLink> links,
                               std::span<const std::size_t> pinned) {
  using namespace structure_impl;
  if (n == 0) return StructureFlat{};
  // Only a single, valid pin makes a hub; several pins, or one out of range, have no influence
  // here.
  if (pinned.size() == 1 && pinned[0] < n) return StructureHub{pinned[0]};
  if (n <= 6) return StructureFlat{};
  const std::vector<std::size_t> degree = link_degrees(n, links);
  const std::size_t hub = highest_degree_node(degree);
  if (degree[hub] >= 6) {
    std::vector<std::size_t> others;
    for (const LayoutLink& link : links) {
      if (!usable_link(link, n)) continue;
      if (link.first == hub) others.push_back(link.second);
      if (link.second == hub) others.push_back(link.first);
    }
    std::ranges::sort(others);
    // `unique` returns the leftover tail, so its size is the number of repeats: neighbours 3, 3, 4
    // give 3 - 1 = 2. It needs the sort above to bring equal neighbours together.
    const auto distinct = static_cast<double>(others.size() - std::ranges::unique(others).size());
    const bool alone = std::ranges::count(degree, degree[hub]) == 1;
    // The hub must reach 60% of the other nodes and share its degree with none: with 11 nodes, 6
    // distinct neighbours are enough.
    if (distinct >= 0.6 * static_cast<double>(n - 1) && alone) return StructureHub{hub};
  }
  if (n < 12) return StructureFlat{};
  std::vector<std::uint32_t> membership = louvain_communities(n, links);
  // Labels are dense and there is at least one node, so the highest label plus one is the number
  // of groups.
  const std::uint32_t count = *std::ranges::max_element(membership) + 1;
  std::vector<std::size_t> sizes(count, 0);
  for (std::uint32_t c : membership) ++sizes[c];
  const std::size_t largest = *std::ranges::max_element(sizes);
  // Groups say little when one holds nearly everything: of 50 nodes, a largest group of 47 gives
  // flat, one of 45 keeps the groups.
  if (count <= 1 || static_cast<double>(largest) >= 0.92 * static_cast<double>(n)) {
    return StructureFlat{};
  }
  return StructureGroups{std::move(membership), count};
}

LayoutStructure structure_for_kernel(LayoutKernel kernel, std::size_t n,
                                     std::span<const LayoutLink> links,
                                     std::span<const std::size_t> pinned) {
  using namespace structure_impl;
  switch (kernel) {
    case LayoutKernel::Radial: {
      if (n == 0) return StructureFlat{};
      if (pinned.size() == 1 && pinned[0] < n) return StructureHub{pinned[0]};
      LayoutStructure found = auto_structure(n, links, {});
      if (std::holds_alternative<StructureHub>(found)) return found;
      // Radial needs a centre even where no node stands out, so the highest degree wins without
      // any threshold; with no usable links that is node 0.
      return StructureHub{highest_degree_node(link_degrees(n, links))};
    }
    case LayoutKernel::Islands: {
      if (n == 0) return StructureFlat{};
      std::vector<std::uint32_t> membership = louvain_communities(n, links);
      const std::uint32_t count = *std::ranges::max_element(membership) + 1;
      // Unlike the automatic choice, this sets no minimum size or balance: two unlinked nodes
      // already form two groups.
      if (count >= 2) return StructureGroups{std::move(membership), count};
      return StructureFlat{};
    }
    case LayoutKernel::Force:
      return StructureFlat{};
    default:
      return auto_structure(n, links, pinned);
  }
}

}  // namespace tarnel::visual
