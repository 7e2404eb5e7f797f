/*
 * Starts every node with a label of its own and sweeps the nodes in list order, giving each the
 * label most common among its neighbours, until a sweep changes nothing or the limit is reached.
 * Two sources feed the same sweep loop: one reads a node's neighbours on demand into a reused
 * buffer, the other builds all lists beforehand from one edge walk. Labels are overwritten in
 * place, so later nodes see changes made earlier in the same sweep and the node order affects the
 * result.
 */
#include "engine/graph/algorithms/label_propagation.h"

#include <utility>

#include "engine/graph/algorithms/louvain.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::algorithms {
namespace {

// Neighbour lists built once; a self-loop keeps the node in its own list.
std::vector<std::vector<std::uint32_t>> general_neighbours(const DirGraph& graph,
                                                           const std::vector<std::uint32_t>& nodes,
                                                           const ConnectionTypeKeys* keys,
                                                           const NodeSet* scope) {
  const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
  std::vector<std::vector<std::uint32_t>> lists(nodes.size());
  backend_live_edges(
      graph.backend, [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
        if (!connection_type_in(keys, type)) return;
        if (scope != nullptr && (!scope->contains(source) || !scope->contains(target))) {
          return;
        }
        const std::uint32_t s = local_index_of(local, source);
        const std::uint32_t t = local_index_of(local, target);
        if (s == kOutOfScope || t == kOutOfScope) return;
        // Each end lists the other, so direction is ignored; a self-loop adds the node to its own
        // list twice.
        lists[s].push_back(t);
        lists[t].push_back(s);
      });
  // Left in, repeats from parallel or opposite edges would give one neighbour several votes.
  for (std::vector<std::uint32_t>& list : lists) sort_unique_neighbours(list);
  return lists;
}

// The sweeps; `neighbours(u, out)` fills u's list.
template <class Neighbours>
Result<std::vector<std::uint64_t>, EngineError> propagate(std::size_t n,
                                                          const LabelPropagationParams& params,
                                                          Neighbours&& neighbours) {
  std::vector<std::uint64_t> labels(n);
  for (std::size_t i = 0; i < n; ++i) labels[i] = i;
  // Indexed by label: labels are local indexes below n, so n slots are enough. Between nodes every
  // slot is zero, because only those in `touched` are raised and they are reset after use; a node
  // thus costs its list's length, not n.
  std::vector<std::uint64_t> counts(n, 0);
  std::vector<std::uint64_t> touched;
  touched.reserve(64);
  std::vector<std::uint32_t> scratch;
  // With a limit of 0 no sweep runs and every node stays in a community of its own.
  for (std::uint64_t sweep = 0; sweep < params.max_iterations; ++sweep) {
    // Tested once a sweep, so a sweep that has begun runs to its end.
    if (deadline_expired(params.deadline)) return std::unexpected(community_timeout());
    bool changed = false;
    for (std::size_t u = 0; u < n; ++u) {
      // The list may live in `scratch`, which the next call overwrites, so it is used for this
      // node only.
      const std::vector<std::uint32_t>& list = neighbours(u, scratch);
      if (list.empty()) continue;
      for (const std::uint32_t v : list) {
        const std::uint64_t label = labels[v];
        if (counts[label] == 0) touched.push_back(label);
        ++counts[label];
      }
      std::uint64_t best = labels[u];
      std::uint64_t best_count = 0;
      for (const std::uint64_t label : touched) {
        // Strictly greater, so a tie goes to the label met first: neighbours labelled 7, 3, 3, 7
        // give 7. The node's current label gets no preference.
        if (counts[label] > best_count) {
          best = label;
          best_count = counts[label];
        }
      }
      for (const std::uint64_t label : touched) counts[label] = 0;
      touched.clear();
      if (best != labels[u]) {
        changed = true;
        labels[u] = best;
      }
    }
    if (!changed) break;
  }
  return labels;
}

}  // namespace

// `labels[i]` belongs to `nodes[i]`, so both must have the same length and order.
CommunityResult label_propagation_result(std::span<const std::uint32_t> nodes,
                                         const std::vector<std::uint64_t>& labels) {
  const Partition numbers = renumber_communities(labels).first;
  CommunityResult result;
  result.final.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) result.final.push_back({nodes[i], numbers[i]});
  return result;
}

CommunityOutcome community_label_propagation(const DirGraph& graph,
                                             const LabelPropagationParams& params) {
  // Held until the return, since reads on demand go on through all the sweeps.
  const auto guard = arena_begin_read(graph.backend);
  std::optional<ConnectionTypeKeys> keys = connection_type_keys(params.connection_types);
  if (community_reads_storage(graph, params.scope)) {
    std::vector<std::uint32_t> all = collect_node_indices(backend_node_iter(graph.backend));
    if (all.empty()) return CommunityResult{};
    // Taken before `all` is moved away on the next line.
    const std::size_t n = all.size();
    const ScopedNeighbours scoped = scoped_neighbours_new(graph, std::move(all), std::move(keys));
    TARNEL_TRY(
        const std::vector<std::uint64_t> labels,
        propagate(n, params,
                  [&scoped](std::size_t u,
                            std::vector<std::uint32_t>& out) -> const std::vector<std::uint32_t>& {
                    scoped_neighbours_of(scoped, static_cast<std::uint32_t>(u), out);
                    return out;
                  }));
    return label_propagation_result(scoped.nodes, labels);
  }
  const NodeSet* scope = params.scope ? &*params.scope : nullptr;
  const std::vector<std::uint32_t> nodes = collect_scoped_nodes(graph, scope);
  if (nodes.empty()) return CommunityResult{};
  const std::vector<std::vector<std::uint32_t>> lists =
      general_neighbours(graph, nodes, keys ? &*keys : nullptr, scope);
  // Without the stated return type the lambda would copy the list on each call.
  TARNEL_TRY(const std::vector<std::uint64_t> labels,
             propagate(nodes.size(), params,
                       [&lists](std::size_t u, std::vector<std::uint32_t>&)
                           -> const std::vector<std::uint32_t>& { return lists[u]; }));
  return label_propagation_result(nodes, labels);
}

}  // namespace tarnel::engine::algorithms
