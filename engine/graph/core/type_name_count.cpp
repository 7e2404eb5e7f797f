/*
 * Counts names over two layers by membership tests alone, so no merged set is built.
 */
#include "engine/graph/core/type_name_count.h"

#include "engine/graph/storage/disk/type_index_file.h"

namespace tarnel::engine {

std::uint64_t type_name_count(const TypeIndex& index) {
  // With no base, the removed names play no part.
  if (!index.mapped) return index.live.size();
  const auto& base = index.mapped->by_name;
  std::uint64_t count = 0;
  for (const auto& [name, _] : base) {
    if (!index.removed.contains(name)) ++count;
  }
  for (const auto& [name, _] : index.live) {
    if (!base.contains(name)) ++count;
  }
  return count;
}

}  // namespace tarnel::engine
