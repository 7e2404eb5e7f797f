#pragma once
// The shape analysis of the fused one-hop grouped aggregate (fused_edge_groups.h): what a
// qualifying MATCH and RETURN or WITH ask for, in terms the edge walk reads. Internal to it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/storage/direction.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher::edge_groups {

// Which element of the hop an item reads.
enum class Role : std::uint8_t { Start, Edge, Far };

struct Key {
  std::size_t item = 0;
  Role role = Role::Start;
  bool bare = false;  // a bare node variable: grouped by node number
  // A bare key that no later clause reads whole (only its properties, which the node binding
  // answers): its column holds a reference to the node instead of the node's value.
  bool by_reference = false;
  const Expression* expression = nullptr;  // the item's expression
  InternedKey property;                    // Role::Edge
};

// DistinctNodes counts the distinct nodes of a role, DistinctValues the distinct non-null values
// of a property (count(DISTINCT) of it, or collect(DISTINCT) read only by size).
enum class Op : std::uint8_t {
  Rows,
  NonNull,
  Sum,
  CollectSize,
  DistinctNodes,
  DistinctValues,
  CollectDistinctSize
};

struct Aggregate {
  std::size_t item = 0;
  Op op = Op::Rows;
  Role role = Role::Start;
  const Expression* argument = nullptr;  // the property access (not for Rows)
  InternedKey property;                  // Role::Edge
};

struct Plan {
  const NodePattern* start = nullptr;
  const EdgePattern* edge = nullptr;
  const NodePattern* far = nullptr;
  Direction direction = Direction::Outgoing;
  InternedKey type;
  const std::vector<ReturnItem>* items = nullptr;
  std::vector<std::string> columns;
  std::vector<Key> keys;
  std::vector<Aggregate> aggregates;
  NameSet referenced;  // the variables of the key items
  std::optional<std::uint64_t> group_limit;
  bool with = false;
  // Per role, whether some key or aggregate evaluates that node's property.
  bool start_values = false;
  bool far_values = false;
};

// The plan of clauses 0 and 1 when they qualify.
[[nodiscard]] std::optional<Plan> edge_groups_plan(const DirGraph& graph,
                                                   std::span<const Clause> clauses);

}  // namespace tarnel::engine::cypher::edge_groups
