#pragma once
// Structure detection: before a scene is laid out, the shape of its link graph decides what the
// picture shows. A star around one dominant hub is drawn as hop rings (radial), several
// communities as packed islands, anything else by the force kernel.
//
//   structure_for_kernel(kernel, n, links, pinned) -> what a requested kernel needs
//   auto_structure(n, links, pinned)               -> the automatic choice
//   louvain_communities(n, links)                  -> a community number per node
//   relabel_dense(labels)                          -> labels renumbered by first appearance
//
// Links are (source, target) node index pairs; a pair with an end >= n or with equal ends plays no
// part. Everything is deterministic: no random numbers, every tie broken by index.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "visual-core/model/layout_kernel.h"
#include "visual-core/render/layout/layout_frame.h"

namespace tarnel::visual {

// A node to centre hop rings on.
struct StructureHub {
  std::size_t seed = 0;
  friend bool operator==(const StructureHub&, const StructureHub&) = default;
};
// A community number per node (0 to count - 1, numbered by first appearance in node order).
struct StructureGroups {
  std::vector<std::uint32_t> membership;
  std::uint32_t count = 0;
  friend bool operator==(const StructureGroups&, const StructureGroups&) = default;
};
// No structure worth a special layout.
struct StructureFlat {
  friend bool operator==(const StructureFlat&, const StructureFlat&) = default;
};

using LayoutStructure = std::variant<StructureHub, StructureGroups, StructureFlat>;

// The structure a requested kernel lays out by: radial always gets a hub, islands gets groups when
// there are at least two communities, force gets flat, the rest the automatic choice.
[[nodiscard]] LayoutStructure structure_for_kernel(LayoutKernel kernel, std::size_t n,
                                                   std::span<const LayoutLink> links,
                                                   std::span<const std::size_t> pinned);

// The automatic choice: a single pinned node, else a dominant hub (degree at least 6, no equal,
// distinct neighbours at least 0.6 (n - 1)), else from 12 nodes on the communities unless one of
// them holds 92% of the nodes.
[[nodiscard]] LayoutStructure auto_structure(std::size_t n, std::span<const LayoutLink> links,
                                             std::span<const std::size_t> pinned);

// Louvain modularity optimisation (at most 24 local-moving passes per level, four aggregations),
// numbered densely by first appearance in node order. Empty for n = 0.
[[nodiscard]] std::vector<std::uint32_t> louvain_communities(std::size_t n,
                                                             std::span<const LayoutLink> links);

// Rewrites `labels` (each below labels.size()) so the first distinct label met becomes 0, the next
// new one 1, and so on; returns the number of distinct labels.
std::size_t relabel_dense(std::span<std::uint32_t> labels);

}  // namespace tarnel::visual
