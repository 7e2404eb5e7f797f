#include "engine/graph/storage/disk/edge_property_store.h"

namespace tarnel::engine {

bool EdgePropertyStore::any_override_list() const {
  for (const auto& [_, list] : overrides) {
    if (list.has_value()) return true;
  }
  return false;
}

std::optional<PropertyList> edge_property_lookup(const EdgePropertyStore& store,
                                                 std::uint32_t edge) {
  if (!store.overrides.empty()) {
    if (const auto it = store.overrides.find(edge); it != store.overrides.end()) {
      return it->second;
    }
  }
  if (!store.stored) return std::nullopt;
  return store.stored->lookup(edge);
}

void edge_property_set(EdgePropertyStore& store, std::uint32_t edge, PropertyList properties) {
  if (properties.empty()) {
    edge_property_clear(store, edge);
    return;
  }
  store.overrides[edge] = std::move(properties);
}

void edge_property_clear(EdgePropertyStore& store, std::uint32_t edge) {
  if (std::uint64_t{edge} + 1 < store.stored_offsets_len()) {
    store.overrides[edge] = std::nullopt;
  } else {
    store.overrides.erase(edge);
  }
}

}  // namespace tarnel::engine
