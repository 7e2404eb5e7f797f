#pragma once
// The members of one node type, in the type index's order: a flat list yields its node indices in
// order; a list of blocks yields block after block, skipping empty blocks, so an empty block in
// the middle leaves no gap. The walk offers next, an exact size hint, skipping n members and
// taking the n-th (0-based).
//
// Borrows the graph's type index: it must not outlive the graph. Reads only; one walk is used by
// one thread. Movable, not copyable.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/graph/storage/disk/type_index.h"
#include "visual-core/graph_reads/edge_walks.h"

namespace tarnel::visual {

class TypeMemberWalk {
 public:
  explicit TypeMemberWalk(engine::TypeNodeList members);

  [[nodiscard]] std::optional<std::uint32_t> next();
  [[nodiscard]] WalkSizeHint size_hint() const;
  // Skips up to n members; gives how many were skipped.
  std::uint64_t skip(std::uint64_t n);
  [[nodiscard]] std::optional<std::uint32_t> nth(std::uint64_t n);

 private:
  // On the heap, so that the position, which points at the list, survives a move of the walk.
  std::unique_ptr<const engine::TypeNodeList> members_;
  engine::TypeNodeList::Iterator at_;
};

// The members of `type`, or none for a type the index does not hold (or lists as removed).
[[nodiscard]] std::optional<TypeMemberWalk> type_member_walk(const engine::TypeIndex& index,
                                                             std::string_view type);

}  // namespace tarnel::visual
