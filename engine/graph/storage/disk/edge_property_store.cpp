/*
 * Answers property reads for an edge from two layers: the override table decides whenever it has
 * an entry, and the stored part is asked only when it has none. An entry without a list is a
 * marker that hides the stored list. Writers touch only the override table, so the stored part
 * stays as it was opened.
 */
#include "engine/graph/storage/disk/edge_property_store.h"

#include <algorithm>

namespace tarnel::engine {

bool EdgePropertyStore::any_override_list() const {
  for (const auto& [_, list] : overrides) {
    // Markers do not count: a table holding only markers supplies no property to any edge.
    if (list.has_value()) return true;
  }
  return false;
}

std::optional<PropertyList> edge_property_lookup(const EdgePropertyStore& store,
                                                 std::uint32_t edge) {
  if (!store.overrides.empty()) {
    if (const auto it = store.overrides.find(edge); it != store.overrides.end()) {
      // An empty optional is returned as it stands; falling through to the stored part here would
      // bring cleared properties back.
      return it->second;
    }
  }
  if (!store.stored) return std::nullopt;
  return store.stored->lookup(edge);
}

std::optional<Value> StoredEdgeProperties::find(std::uint32_t edge, InternedKey key) const {
  const auto list = lookup(edge);
  if (!list) return std::nullopt;
  const auto it = std::find_if(list->begin(), list->end(),
                               [&](const auto& entry) { return entry.first == key; });
  if (it == list->end()) return std::nullopt;
  return it->second;
}

namespace {

// The value a store without a borrowing read of its own made for the thread's last borrowed read.
thread_local std::optional<Value> t_stored_edge_value;

}  // namespace

const Value* StoredEdgeProperties::find_borrowed(std::uint32_t edge, InternedKey key) const {
  // The assignment replaces the value behind the pointer handed out by the previous call on this
  // thread, whichever store that call used.
  t_stored_edge_value = find(edge, key);
  return t_stored_edge_value ? &*t_stored_edge_value : nullptr;
}

const Value* edge_property_find_borrowed(const EdgePropertyStore& store, std::uint32_t edge,
                                         InternedKey key) {
  if (!store.overrides.empty()) {
    if (const auto it = store.overrides.find(edge); it != store.overrides.end()) {
      if (!it->second) return nullptr;
      const auto& list = *it->second;
      const auto at = std::find_if(list.begin(), list.end(),
                                   [&](const auto& entry) { return entry.first == key; });
      return at == list.end() ? nullptr : &at->second;
    }
  }
  if (!store.stored) return nullptr;
  return store.stored->find_borrowed(edge, key);
}

std::optional<Value> edge_property_find(const EdgePropertyStore& store, std::uint32_t edge,
                                        InternedKey key) {
  if (!store.overrides.empty()) {
    if (const auto it = store.overrides.find(edge); it != store.overrides.end()) {
      if (!it->second) return std::nullopt;
      const auto& list = *it->second;
      const auto at = std::find_if(list.begin(), list.end(),
                                   [&](const auto& entry) { return entry.first == key; });
      if (at == list.end()) return std::nullopt;
      return at->second;
    }
  }
  if (!store.stored) return std::nullopt;
  return store.stored->find(edge, key);
}

void edge_property_set(EdgePropertyStore& store, std::uint32_t edge, PropertyList properties) {
  if (properties.empty()) {
    edge_property_clear(store, edge);
    return;
  }
  store.overrides[edge] = std::move(properties);
}

void edge_property_clear(EdgePropertyStore& store, std::uint32_t edge) {
  // With 5 stored offsets, edges 0 to 3 are covered: edge 3 gives 4 < 5 and gets a marker, while
  // edge 4 gives 5 < 5 and just loses its override. The widening to 64 bits keeps the largest edge
  // number from wrapping to 0 and passing as stored.
  if (std::uint64_t{edge} + 1 < store.stored_offsets_len()) {
    store.overrides[edge] = std::nullopt;
  } else {
    store.overrides.erase(edge);
  }
}

}  // namespace tarnel::engine
