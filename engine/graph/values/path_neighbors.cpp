#include "engine/graph/values/path_neighbors.h"

#include <algorithm>

namespace tarnel::engine {
namespace {

bool has_key(const ConnectionTypeKeys& keys, std::uint64_t type) {
  return std::ranges::any_of(keys, [type](InternedKey key) { return key.value() == type; });
}

// The next qualifying edge of the cursor.
std::optional<EdgeStep> next_typed(NodeEdgeCursor& cursor, const ConnectionTypeKeys& keys) {
  while (const auto step = cursor.next()) {
    if (has_key(keys, step->edge.connection_type)) return step->edge;
  }
  return std::nullopt;
}

std::vector<std::uint32_t> typed_targets(const GraphBackend& backend, std::uint32_t node,
                                         const ConnectionTypeKeys& keys) {
  std::vector<std::uint32_t> out;
  NodeEdgeCursor cursor = backend_node_edges(backend, node, Direction::Outgoing);
  while (const auto peer = typed_edge_target_next(cursor, keys)) out.push_back(*peer);
  return out;
}

std::vector<std::uint32_t> typed_sources(const GraphBackend& backend, std::uint32_t node,
                                         const ConnectionTypeKeys& keys) {
  std::vector<std::uint32_t> out;
  NodeEdgeCursor cursor = backend_node_edges(backend, node, Direction::Incoming);
  while (const auto peer = typed_edge_source_next(cursor, keys)) out.push_back(*peer);
  return out;
}

}  // namespace

std::optional<std::uint32_t> typed_edge_target_next(NodeEdgeCursor& cursor,
                                                    const ConnectionTypeKeys& keys) {
  const auto edge = next_typed(cursor, keys);
  if (!edge) return std::nullopt;
  return edge->target;
}

std::optional<std::uint32_t> typed_edge_source_next(NodeEdgeCursor& cursor,
                                                    const ConnectionTypeKeys& keys) {
  const auto edge = next_typed(cursor, keys);
  if (!edge) return std::nullopt;
  return edge->source;
}

std::vector<std::uint32_t> collect_out_neighbors(const GraphBackend& backend, std::uint32_t node,
                                                 const ConnectionTypeKeys* keys) {
  if (keys == nullptr) return storage_neighbors(backend, node, Direction::Outgoing);
  return typed_targets(backend, node, *keys);
}

std::vector<std::uint32_t> collect_undirected_neighbors(const GraphBackend& backend,
                                                        std::uint32_t node,
                                                        const ConnectionTypeKeys* keys) {
  std::vector<std::uint32_t> out;
  if (keys == nullptr) {
    out = storage_neighbors_undirected(backend, node);
  } else {
    out = typed_targets(backend, node, *keys);
    const std::vector<std::uint32_t> sources = typed_sources(backend, node, *keys);
    out.insert(out.end(), sources.begin(), sources.end());
  }
  std::ranges::sort(out);
  const auto repeats = std::ranges::unique(out);
  out.erase(repeats.begin(), repeats.end());
  return out;
}

std::vector<std::uint32_t> path_neighbors(const GraphBackend& backend, std::uint32_t node,
                                          PathDirection direction, const ConnectionTypeKeys* keys) {
  switch (direction) {
    case PathDirection::Both:
      if (keys == nullptr) return storage_neighbors_undirected(backend, node);
      return collect_undirected_neighbors(backend, node, keys);
    case PathDirection::Outgoing:
      return collect_out_neighbors(backend, node, keys);
    case PathDirection::Incoming:
      if (keys == nullptr) return storage_neighbors(backend, node, Direction::Incoming);
      return typed_sources(backend, node, *keys);
  }
  return {};
}

}  // namespace tarnel::engine
