#pragma once
// The reference walk of one query row: which nodes and relationships the row's values refer to,
// found in value order (a relationship gives its start node, its end node, then itself; a path its
// nodes, then its relationships; lists and maps are entered). The walk is bounded: 100,000 visited
// values, no value at depth 9 or deeper entered, 5,001 node ids, 20,001 relationships and
// 2,097,152 bytes of relationship type names. Reaching any bound sets `truncated` and the walk
// looks at nothing more.
//
// One walker per row, shared by the row's values. Not thread-safe; cheap to make.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/datatypes/value.h"
#include "visual-core/query/query_table.h"

namespace tarnel::visual {

inline constexpr std::uint64_t kReferenceWalkVisits = 100'000;
inline constexpr std::uint32_t kReferenceWalkDepth = 9;
inline constexpr std::size_t kReferenceWalkNodeIds = 5000;
inline constexpr std::size_t kReferenceWalkRelationships = 20'000;
inline constexpr std::uint64_t kReferenceWalkNameBytes = 2'097'152;

class QueryReferenceWalk {
 public:
  // Walks one top-level value of the row.
  void walk(const engine::Value& value);

  [[nodiscard]] bool truncated() const { return truncated_; }
  [[nodiscard]] const std::vector<std::uint32_t>& node_ids() const { return node_ids_; }
  [[nodiscard]] const std::vector<QueryRelationship>& relationships() const {
    return relationships_;
  }

 private:
  void visit(const engine::Value& value, std::uint32_t depth);
  // Counts one visit; false (and truncated) once past the bound.
  [[nodiscard]] bool count_visit();
  void add_node(std::uint32_t id);
  void add_relationship(const engine::RelValue& rel);

  std::uint64_t visits_ = 0;
  bool truncated_ = false;
  std::vector<std::uint32_t> node_ids_;
  std::unordered_set<std::uint32_t> seen_nodes_;
  std::vector<QueryRelationship> relationships_;
  std::unordered_set<std::uint32_t> seen_relationships_;
  std::uint64_t name_bytes_ = 0;
};

}  // namespace tarnel::visual
