#include "visual-core/graph_reads/type_member_walk.h"

#include <algorithm>

namespace tarnel::visual {

TypeMemberWalk::TypeMemberWalk(engine::TypeNodeList members)
    : members_(std::make_unique<const engine::TypeNodeList>(members)), at_(members_->begin()) {}

std::optional<std::uint32_t> TypeMemberWalk::next() {
  if (at_ == std::default_sentinel) return std::nullopt;
  const std::uint32_t node = *at_;
  ++at_;
  return node;
}

WalkSizeHint TypeMemberWalk::size_hint() const {
  const std::uint64_t left = at_.remaining();
  return {left, left};
}

std::uint64_t TypeMemberWalk::skip(std::uint64_t n) {
  const std::uint64_t skipped = std::min(n, at_.remaining());
  for (std::uint64_t i = 0; i < skipped; ++i) ++at_;
  return skipped;
}

std::optional<std::uint32_t> TypeMemberWalk::nth(std::uint64_t n) {
  if (skip(n) < n) return std::nullopt;
  return next();
}

std::optional<TypeMemberWalk> type_member_walk(const engine::TypeIndex& index,
                                               std::string_view type) {
  auto members = engine::type_index_lookup(index, type);
  if (!members) return std::nullopt;
  return TypeMemberWalk(*members);
}

}  // namespace tarnel::visual
