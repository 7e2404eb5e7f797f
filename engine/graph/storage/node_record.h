#pragma once
// The records of nodes and edges that the storage backends hand out.
//
// A `NodeRecord` carries a node's id, title, primary type and properties: either its own property
// map, or its row in the column store of its type (a columnar node). In a columnar record an id or
// title of Null is a placeholder for the value in the store's id or title column; any other value
// is the node's own. An `EdgeRecord` carries an edge's properties in stored order and its
// connection type.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine {

using OwnProperties = std::unordered_map<InternedKey, Value, InternedKeyHash>;
using PropertyList = std::vector<std::pair<InternedKey, Value>>;

struct ColumnarRow {
  std::uint32_t row = 0;
  friend bool operator==(const ColumnarRow&, const ColumnarRow&) = default;
};

struct NodeRecord {
  Value id;
  Value title;
  InternedKey node_type;
  std::variant<OwnProperties, ColumnarRow> properties;

  [[nodiscard]] bool is_columnar() const { return std::holds_alternative<ColumnarRow>(properties); }
  // The node's row in its type's column store, for a columnar record.
  [[nodiscard]] std::optional<std::uint32_t> row() const {
    if (const auto* c = std::get_if<ColumnarRow>(&properties)) return c->row;
    return std::nullopt;
  }
  [[nodiscard]] const OwnProperties* own_properties() const {
    return std::get_if<OwnProperties>(&properties);
  }
};

struct EdgeRecord {
  PropertyList properties;
  InternedKey connection_type;
};

}  // namespace tarnel::engine
