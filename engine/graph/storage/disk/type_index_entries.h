#pragma once
// The live entries of a type index, each a node type name with its node list: the types held in
// memory first (in the table's order), then the mapped directory's types that are neither held in
// memory nor removed (in the directory's order). Every name appears once.
//
// The names and lists borrow from the index: they must not outlive it nor be held across a change
// of it. Thread safety: reads only.

#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/storage/disk/type_index.h"

namespace tarnel::engine {

using TypeIndexEntry = std::pair<std::string_view, TypeNodeList>;

[[nodiscard]] std::vector<TypeIndexEntry> type_index_entries(const TypeIndex& index);

}  // namespace tarnel::engine
