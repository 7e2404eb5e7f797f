/*
 * Finds nodes by a property's exact text or by its prefix in a sorted string index. The backend
 * decides the source: a disk graph opens its stored index, a Mapped graph offers the one in its
 * cache, and anything else reports none. None differs from an empty list, which means that an
 * index was searched and nothing matched.
 */
#include "engine/graph/storage/backend/property_index_lookup.h"

#include <algorithm>
#include <cstring>

#include "engine/graph/storage/backend/mapped_graph.h"
#include "engine/graph/storage/disk/disk_property_indexes.h"

namespace tarnel::engine {
namespace {

// Bytewise unsigned comparison; a proper prefix sorts first.
bool key_before(std::string_view key, std::string_view probe) {
  const std::size_t n = std::min(key.size(), probe.size());
  // An empty view may carry a null data pointer, which memcmp must not receive even for length 0.
  const int c = n == 0 ? 0 : std::memcmp(key.data(), probe.data(), n);
  if (c != 0) return c < 0;
  return key.size() < probe.size();
}

std::size_t lower_bound(const StringIndex& index, std::string_view probe) {
  // Both lists have equal length by construction; reading stops at the shorter one regardless.
  std::size_t lo = 0;
  std::size_t hi = std::min(index.keys.size(), index.nodes.size());
  // Entries below lo sort before the probe, and entries from hi on do not. For keys [a, b, b, c]
  // and probe b, hi goes 4, 2, 1, then lo becomes 1: the first of the equal keys.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (key_before(index.keys[mid], probe)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The Mapped graph's cached index for the property; none when absent or empty.
StringIndexHandle mapped_index(const GraphBackend& backend, std::string_view property) {
  const auto* mapped = std::get_if<MappedGraphHandle>(&resolve(backend).handle);
  if (mapped == nullptr || !*mapped) return nullptr;
  // This only looks in the cache; a missing index is not built here.
  StringIndexHandle index = (*mapped)->property_string_indexes.find(std::string(property));
  if (!index || index->keys.empty()) return nullptr;
  return index;
}

}  // namespace

std::vector<std::uint32_t> string_index_lookup_eq(const StringIndex& index, std::string_view text) {
  std::vector<std::uint32_t> out;
  const std::size_t end = std::min(index.keys.size(), index.nodes.size());
  // Equal keys are neighbours, one per node, so the scan collects all of them and ends at the
  // first different key.
  for (std::size_t i = lower_bound(index, text); i < end && index.keys[i] == text; ++i) {
    out.push_back(index.nodes[i]);
  }
  return out;
}

std::vector<std::uint32_t> string_index_lookup_prefix(const StringIndex& index,
                                                      std::string_view prefix) {
  std::vector<std::uint32_t> out;
  out.reserve(16);
  const std::size_t end = std::min(index.keys.size(), index.nodes.size());
  // In byte order the keys that share a prefix form one run starting at the lower bound. An empty
  // prefix starts at 0 and matches every entry.
  for (std::size_t i = lower_bound(index, prefix); i < end && index.keys[i].starts_with(prefix);
       ++i) {
    out.push_back(index.nodes[i]);
  }
  return out;
}

std::optional<std::vector<std::uint32_t>> index_lookup_eq_any(const GraphBackend& backend,
                                                              std::string_view property,
                                                              std::string_view text) {
  // Memory graphs have no index at all: the caller scans.
  if (const DiskGraph* disk = backend_disk_graph(backend)) {
    const StoredPropertyIndexHandle stored = open_global_property_index(*disk, property);
    if (!stored) return std::nullopt;
    // From here on the index's answer is final, even when it is empty.
    return disk_property_index_lookup_eq(*stored, text);
  }
  StringIndexHandle index = mapped_index(backend, property);
  if (!index) return std::nullopt;
  return string_index_lookup_eq(*index, text);
}

std::optional<std::vector<std::uint32_t>> index_lookup_prefix_any(const GraphBackend& backend,
                                                                  std::string_view property,
                                                                  std::string_view prefix) {
  if (const DiskGraph* disk = backend_disk_graph(backend)) {
    const StoredPropertyIndexHandle stored = open_global_property_index(*disk, property);
    if (!stored) return std::nullopt;
    return disk_property_index_lookup_prefix(*stored, prefix);
  }
  StringIndexHandle index = mapped_index(backend, property);
  if (!index) return std::nullopt;
  return string_index_lookup_prefix(*index, prefix);
}

}  // namespace tarnel::engine
