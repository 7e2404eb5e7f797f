#include "engine/graph/algorithms/k_core.h"

#include <algorithm>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::uint64_t kNodeStride = std::uint64_t{1} << 20;

// The neighbour lists, stored or read lazily from the graph.
class NeighbourSource {
 public:
  explicit NeighbourSource(ScopedAdjacency adjacency) : adjacency_(std::move(adjacency)) {}
  explicit NeighbourSource(ScopedNeighbours lazy) : lazy_(std::move(lazy)), is_lazy_(true) {}

  [[nodiscard]] bool lazy() const { return is_lazy_; }
  [[nodiscard]] std::size_t size() const {
    return is_lazy_ ? lazy_.nodes.size() : adjacency_.nodes.size();
  }
  [[nodiscard]] const std::vector<std::uint32_t>& nodes() const {
    return is_lazy_ ? lazy_.nodes : adjacency_.nodes;
  }
  const std::vector<std::uint32_t>& of(std::uint32_t local) {
    if (!is_lazy_) return adjacency_.neighbours[local];
    scoped_neighbours_of(lazy_, local, buffer_);
    return buffer_;
  }

 private:
  ScopedAdjacency adjacency_;
  ScopedNeighbours lazy_;
  bool is_lazy_ = false;
  std::vector<std::uint32_t> buffer_;
};

bool stores_adjacency(const DirGraph& graph) {
  const BackendKind kind = resolve(graph.backend).kind();
  return kind != BackendKind::Mapped && kind != BackendKind::Disk;
}

}  // namespace

Result<std::vector<NodeCount>, std::string> graph_k_core(const DirGraph& graph,
                                                         const TypeScope& scope,
                                                         const CallDeadline& deadline) {
  const auto guard = arena_begin_read(graph.backend);
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  std::vector<std::uint32_t> scoped = collect_type_scope_nodes(graph, scope.node_types, keys);
  std::optional<NeighbourSource> source;
  if (stores_adjacency(graph)) {
    auto adjacency = build_scoped_adjacency(graph, std::move(scoped), keys, deadline);
    if (!adjacency) return std::unexpected(std::move(adjacency).error());
    source.emplace(std::move(*adjacency));
  } else {
    source.emplace(scoped_neighbours_new(graph, std::move(scoped), scope.connection_types));
  }
  const std::size_t n = source->size();
  if (n == 0) return std::vector<NodeCount>{};
  const bool tested = source->lazy();

  std::vector<std::uint64_t> degree(n);
  std::uint64_t max_degree = 0;
  for (std::size_t v = 0; v < n; ++v) {
    if (tested && v % kNodeStride == 0 && deadline_expired(deadline)) {
      return std::unexpected(call_timeout_error());
    }
    degree[v] = source->of(static_cast<std::uint32_t>(v)).size();
    max_degree = std::max(max_degree, degree[v]);
  }

  // Counting sort by degree: bin[d] is the first position of the nodes of degree d.
  std::vector<std::uint64_t> bin(max_degree + 2, 0);
  for (const std::uint64_t d : degree) ++bin[d + 1];
  for (std::size_t d = 1; d < bin.size(); ++d) bin[d] += bin[d - 1];
  std::vector<std::uint64_t> order(n);
  std::vector<std::uint64_t> position(n);
  {
    std::vector<std::uint64_t> next(bin.begin(), bin.end() - 1);
    for (std::size_t v = 0; v < n; ++v) {
      position[v] = next[degree[v]]++;
      order[position[v]] = v;
    }
  }

  for (std::size_t i = 0; i < n; ++i) {
    if (tested && i % kNodeStride == 0 && deadline_expired(deadline)) {
      return std::unexpected(call_timeout_error());
    }
    const std::uint64_t v = order[i];
    for (const std::uint32_t u : source->of(static_cast<std::uint32_t>(v))) {
      if (degree[u] <= degree[v]) continue;
      const std::uint64_t du = degree[u];
      const std::uint64_t pu = position[u];
      const std::uint64_t pw = bin[du];
      const std::uint64_t w = order[pw];
      if (u != w) {
        std::swap(order[pu], order[pw]);
        position[u] = pw;
        position[w] = pu;
      }
      ++bin[du];
      --degree[u];
    }
  }

  std::vector<NodeCount> result;
  result.reserve(n);
  const std::vector<std::uint32_t>& nodes = source->nodes();
  for (std::size_t v = 0; v < n; ++v) result.push_back({nodes[v], degree[v]});
  return result;
}

}  // namespace tarnel::engine::algorithms
