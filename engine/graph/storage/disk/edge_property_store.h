#pragma once
// The properties of a disk graph's edges: an override table in memory over the stored part.
//
// The stored part (the offsets and heap files of the directory, decoded with the compact binary
// encoding) is reached through `StoredEdgeProperties`, which the directory opener provides; the
// override table holds lists set since opening, or a marker that an edge has no properties any
// more.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/graph/storage/node_record.h"
#include "engine/graph/storage/seeded_hash.h"

namespace tarnel::engine {

class StoredEdgeProperties {
 public:
  virtual ~StoredEdgeProperties() = default;
  // Number of stored offsets (one more than the edges covered, or 0).
  [[nodiscard]] virtual std::uint64_t offsets_len() const = 0;
  // The decoded list of an edge; none past the stored entries, for an empty range, an empty list
  // or a record that does not decode.
  [[nodiscard]] virtual std::optional<PropertyList> lookup(std::uint32_t edge) const = 0;
  // The value under `key` in the edge's list (its first pair with that key); none where `lookup`
  // has no list or the list lacks the key. This form decodes the whole list; a store that can read
  // its entries in place answers without building it.
  [[nodiscard]] virtual std::optional<Value> find(std::uint32_t edge, InternedKey key) const;
  // The value `find` answers, borrowed from memory of the calling thread: valid until that thread
  // reads an edge property of any store again. Null where `find` answers none.
  [[nodiscard]] virtual const Value* find_borrowed(std::uint32_t edge, InternedKey key) const;
};

struct EdgePropertyStore {
  // edge → its list, or none as the "no properties" marker.
  U32Map<std::optional<PropertyList>> overrides;
  std::shared_ptr<const StoredEdgeProperties> stored;

  [[nodiscard]] std::uint64_t stored_offsets_len() const {
    return stored ? stored->offsets_len() : 0;
  }
  // True when some override holds a property list.
  [[nodiscard]] bool any_override_list() const;
};

// The override first (a list, or none for the marker), then the stored part.
[[nodiscard]] std::optional<PropertyList> edge_property_lookup(const EdgePropertyStore& store,
                                                               std::uint32_t edge);
// The value under `key` in the list `edge_property_lookup` answers, read without building that
// list where the stored part allows.
[[nodiscard]] std::optional<Value> edge_property_find(const EdgePropertyStore& store,
                                                      std::uint32_t edge, InternedKey key);
// The same value borrowed: from the override list (valid until the store is changed), else from
// `StoredEdgeProperties::find_borrowed` (valid until the thread's next edge property read).
[[nodiscard]] const Value* edge_property_find_borrowed(const EdgePropertyStore& store,
                                                       std::uint32_t edge, InternedKey key);
// A non-empty list becomes the edge's override; an empty one clears the edge's properties.
void edge_property_set(EdgePropertyStore& store, std::uint32_t edge, PropertyList properties);
// Marks a stored edge as having no properties, or drops the override of an edge not stored.
void edge_property_clear(EdgePropertyStore& store, std::uint32_t edge);

}  // namespace tarnel::engine
