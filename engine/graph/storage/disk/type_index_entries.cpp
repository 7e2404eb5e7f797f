/*
 * Walks the in-memory table, then the mapped directory, fetching each list through
 * type_index_lookup so that it matches what a single lookup gives.
 */
#include "engine/graph/storage/disk/type_index_entries.h"

namespace tarnel::engine {

std::vector<TypeIndexEntry> type_index_entries(const TypeIndex& index) {
  std::vector<TypeIndexEntry> entries;
  entries.reserve(index.live.size());
  for (const auto& [name, _] : index.live) {
    if (auto list = type_index_lookup(index, name)) entries.emplace_back(name, *list);
  }
  if (index.mapped) {
    for (const auto& [name, _] : index.mapped->by_name) {
      // Held types were already added by the first loop; skipping them keeps names unique.
      if (index.live.contains(name) || index.removed.contains(name)) continue;
      if (auto list = type_index_lookup(index, name)) entries.emplace_back(name, *list);
    }
  }
  return entries;
}

}  // namespace tarnel::engine
