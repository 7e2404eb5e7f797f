#pragma once
// The RETURN items count fusion recognises: count(*) or count(v) (never DISTINCT), labels(v), and
// the pairing of a type item with a count item in a two-item RETURN, in either order.
//
// A node's type item is labels(v), accepted only while the graph has no secondary labels (the
// type index lists only primary types), or v.type, v.node_type or v.label, accepted only while no
// node type of the graph has a property named like that (graph_has_type_like_property), since the
// read would otherwise return the stored property. A relationship's type item is type(r).
//
// Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

struct CountItemRoles {
  bool type_found = false;
  std::uint8_t type_index = 0;
  bool count_found = false;
  std::uint8_t count_index = 0;
};

// count(*), or count(v) when `variable` is given; not DISTINCT, one argument.
[[nodiscard]] bool is_count_of(const Expression& expression,
                               std::optional<std::string_view> variable);
// The same with any of up to three names (absent ones skipped).
[[nodiscard]] bool is_count_of_any(const Expression& expression,
                                   const std::array<std::optional<std::string_view>, 3>& names);
[[nodiscard]] bool is_labels_call_of(const Expression& expression, std::string_view variable);

// For two items: which is the node's type item and which its count item. Item 0 is tried as the
// count first, then as the type; item 1 must then be the other role.
[[nodiscard]] CountItemRoles classify_type_count_items(const std::vector<ReturnItem>& items,
                                                       std::optional<std::string_view> variable,
                                                       bool secondary_labels,
                                                       bool has_type_property);
[[nodiscard]] CountItemRoles classify_edge_type_count_items(const std::vector<ReturnItem>& items,
                                                            std::optional<std::string_view> edge);

}  // namespace tarnel::engine::cypher
