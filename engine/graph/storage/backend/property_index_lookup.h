#pragma once
// Equality and prefix lookups on a string property through an index, when the backend has one.
//
// A `StringIndex` holds the property's texts sorted by their bytes (a proper prefix first), one
// entry per node that holds the text, with the node of each entry alongside. A lookup is a binary
// search for the first key not before the probe, then a scan of the matching run; no node record
// is touched.
//
// Backends: a Mapped graph answers from the string index cached for the property (an index with
// no keys counts as none); a Disk graph from its stored global index of the property while that
// is usable (disk/graph_property_index.h: none is stored in a format this engine reads), and
// Memory graphs have none. "No index" tells the caller to scan, which is always correct.
//
// Thread safety: indexes are immutable and shared; lookups hold a handle while they read, so a
// concurrent cache clear does not free an index in use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

struct StringIndex {
  std::vector<std::string> keys;     // ascending by bytes
  std::vector<std::uint32_t> nodes;  // parallel to keys
};

// Nodes whose key equals `text`, in index order.
[[nodiscard]] std::vector<std::uint32_t> string_index_lookup_eq(const StringIndex& index,
                                                                std::string_view text);
// Nodes whose key begins with `prefix`, in index order.
[[nodiscard]] std::vector<std::uint32_t> string_index_lookup_prefix(const StringIndex& index,
                                                                    std::string_view prefix);

// None when the backend has no index for the property (the caller scans).
[[nodiscard]] std::optional<std::vector<std::uint32_t>> index_lookup_eq_any(
    const GraphBackend& backend, std::string_view property, std::string_view text);
[[nodiscard]] std::optional<std::vector<std::uint32_t>> index_lookup_prefix_any(
    const GraphBackend& backend, std::string_view property, std::string_view prefix);

}  // namespace tarnel::engine
