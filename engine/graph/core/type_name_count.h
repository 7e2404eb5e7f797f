#pragma once
// How many node types a graph's type registry knows: its own (live) type names, layered over the
// names of the mapped base directory less the names removed from that base. The count sizes a
// count by node type, feeds the row estimates of EXPLAIN and tells the scope checks whether the
// graph has any types.
//
// Thread safety: a read of the registry.

#include <cstdint>

#include "engine/graph/storage/disk/type_index.h"

namespace tarnel::engine {

// Without a base: the number of own names. With one: the base names not removed, plus the own
// names the base does not hold.
[[nodiscard]] std::uint64_t type_name_count(const TypeIndex& index);

}  // namespace tarnel::engine
