/*
 * Interns the type names an edge pattern writes and looks them up in tables the graph already
 * keeps, without walking edges. The name check asks the source lookup for at most one node, since
 * a single source is enough to show that the type is in use.
 */
#include "engine/graph/cypher/exec/match/connection_types.h"

#include <algorithm>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {

ConnectionTypeKeys pattern_label_keys(const EdgePattern& edge) {
  ConnectionTypeKeys out;
  // An empty list counts as no list, so the single type below still applies.
  if (edge.connection_types && !edge.connection_types->empty()) {
    for (const std::string& name : *edge.connection_types) {
      const InternedKey key = InternedKey::of(name);
      if (std::find(out.keys.begin(), out.keys.end(), key) == out.keys.end()) {
        out.keys.push_back(key);
      }
    }
    // The distinct keys decide the kind: [:A|A] leaves one key and becomes One, so callers can
    // still narrow to a single type.
    out.kind =
        out.keys.size() == 1 ? ConnectionTypeKeys::Kind::One : ConnectionTypeKeys::Kind::Many;
    return out;
  }
  if (edge.connection_type) {
    out.kind = ConnectionTypeKeys::Kind::One;
    out.keys.push_back(InternedKey::of(*edge.connection_type));
  }
  return out;
}

std::optional<std::vector<std::uint32_t>> connection_type_sources(
    const DirGraph& graph, InternedKey type, std::optional<std::uint64_t> limit) {
  const GraphBackend& backend = resolve(graph.backend);
  if (const auto* mapped = std::get_if<MappedGraphHandle>(&backend.handle)) {
    const auto index = mapped_connection_index(**mapped, type.value());
    std::vector<std::uint32_t> sources;
    // A type without an index has no sources, which is an answer; nullopt is kept for backends
    // that cannot tell.
    if (!index) return sources;
    const auto& keys = index->outgoing.keys;
    // The minimum is taken in 64 bits before the cast: a limit of 5 over 3 keys copies 3.
    const std::size_t n =
        limit ? static_cast<std::size_t>(std::min<std::uint64_t>(*limit, keys.size()))
              : keys.size();
    sources.assign(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n));
    return sources;
  }
  if (const DiskGraph* disk = backend_disk_graph(backend)) {
    return disk_type_source_nodes(*disk, type.value(), limit);
  }
  return std::nullopt;
}

bool graph_lookup_type_key(const DirGraph& graph, std::string_view name) {
  const InternedKey key = InternedKey::of(name);
  const auto& keys = graph.declarations.connection_type_keys;
  if (!keys.empty()) return keys.contains(key);
  const auto& declared = *graph.declarations.connection_types;
  if (!declared.empty()) {
    if (declared.find(std::string(name)) != declared.end()) return true;
    const auto sources = connection_type_sources(graph, key, 1);
    // A backend without a source list gives nullopt, which counts here as an unknown name.
    return sources && !sources->empty();
  }
  return graph.interner.resolve(key).has_value();
}

}  // namespace tarnel::engine::cypher
