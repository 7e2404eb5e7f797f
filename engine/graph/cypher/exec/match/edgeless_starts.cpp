/*
 * Thins a long list of start candidates before the first hop walks their edges. Cheap tests of the
 * list, the hop and the backend come first, because fetching the per-node counts may cost a walk
 * over all edges. Nodes found in the count tables are then marked in a bitmap, and unmarked
 * candidates are erased in place. Every earlier return, errors included, leaves the list
 * untouched.
 */
#include "engine/graph/cypher/exec/match/edgeless_starts.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_parts.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine::cypher {
namespace edgeless_starts_detail {

// Fewer candidates walk too few edges to pay for the counts' first build, a walk over all edges.
constexpr std::size_t kEdgelessFrom = 4'096;

}  // namespace edgeless_starts_detail

Result<void, std::string> drop_edgeless_starts(const PatternExecutor& executor,
                                               const std::vector<PatternElement>& elements,
                                               std::vector<std::uint32_t>& candidates) {
  if (elements.size() < 3 || candidates.size() < edgeless_starts_detail::kEdgelessFrom) return {};
  const EdgePattern* edge = elements[1].edge();
  if (edge == nullptr || edge->var_length || edge->direction == PatternDirection::Both) return {};
  const ConnectionTypeKeys keys = pattern_label_keys(*edge);
  if (keys.kind == ConnectionTypeKeys::Kind::Any) return {};
  const backend_detail::Parts parts = backend_detail::parts_of(resolve(executor.graph->backend));
  if (parts.memory == nullptr) return {};
  const bool outgoing = edge->direction == PatternDirection::Outgoing;
  std::vector<std::shared_ptr<const PeerCounts>> tables;
  std::uint64_t ends = 0;
  for (const InternedKey key : keys.keys) {
    auto pair = memory_peer_counts(*parts.memory, key.value(), executor.deadline);
    if (!pair) return std::unexpected(std::move(pair).error());
    tables.push_back(outgoing ? (*pair)->by_source : (*pair)->by_target);
    ends += tables.back()->size();
  }
  // A node with edges of two types appears in both tables, so the sum can only overstate the nodes
  // that stay. With 5,000 candidates, tables of 1,000 and 1,400 go ahead (4,800), while 1,000 and
  // 1,500 stop here.
  if (ends * 2 >= candidates.size()) return {};
  // The size check above guarantees that max_element finds an element.
  const std::uint32_t bound = *std::max_element(candidates.begin(), candidates.end()) + 1;
  std::vector<bool> has_edge(bound, false);
  for (const auto& table : tables) {
    for (const auto& entry : *table) {
      if (entry.first < bound && entry.second > 0) has_edge[entry.first] = true;
    }
  }
  std::erase_if(candidates, [&](std::uint32_t node) { return !has_edge[node]; });
  return {};
}

}  // namespace tarnel::engine::cypher
