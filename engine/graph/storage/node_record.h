#pragma once
// The records of nodes and edges that the storage backends hand out.
//
// A `NodeRecord` carries a node's id, title, primary type and properties: either its own property
// map, or its row in the column store of its type (a columnar node). In a columnar record an id or
// title of Null is a placeholder for the value in the store's id or title column; any other value
// is the node's own. An `EdgeRecord` carries an edge's properties in stored order and its
// connection type.
//
// A node record is what a slot of the memory graph holds, so it stays small: the type, the row,
// the columnar flag and one pointer. The id, the title and the own property map live in a box
// behind that pointer, made only when one of them is present; a loaded columnar node, whose parts
// all sit in its column store, has none.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/edge_properties.h"

namespace tarnel::engine {

using OwnProperties = std::unordered_map<InternedKey, Value, InternedKeyHash>;

class NodeRecord {
 public:
  InternedKey node_type;

  NodeRecord() = default;
  // A record holding its own properties.
  NodeRecord(Value id, Value title, InternedKey type, OwnProperties properties) : node_type(type) {
    set_id(std::move(id));
    set_title(std::move(title));
    set_own_properties(std::move(properties));
  }
  NodeRecord(const NodeRecord& other)
      : node_type(other.node_type),
        parts_(other.parts_ ? std::make_unique<Parts>(*other.parts_) : nullptr),
        row_(other.row_),
        columnar_(other.columnar_) {}
  NodeRecord& operator=(const NodeRecord& other) {
    if (this != &other) *this = NodeRecord(other);
    return *this;
  }
  NodeRecord(NodeRecord&&) noexcept = default;
  NodeRecord& operator=(NodeRecord&&) noexcept = default;
  ~NodeRecord() = default;

  // Null when the record has none (in a columnar record: the store's value stands).
  [[nodiscard]] const Value& id() const { return parts_ ? parts_->id : null_value(); }
  [[nodiscard]] const Value& title() const { return parts_ ? parts_->title : null_value(); }
  void set_id(Value id) {
    if (parts_ || !id.is_null()) parts().id = std::move(id);
    drop_empty_parts();
  }
  void set_title(Value title) {
    if (parts_ || !title.is_null()) parts().title = std::move(title);
    drop_empty_parts();
  }

  // The record's own id (or title) moved out, Null left in its place.
  [[nodiscard]] Value take_id() {
    Value id = parts_ ? std::exchange(parts_->id, Value()) : Value();
    drop_empty_parts();
    return id;
  }
  [[nodiscard]] Value take_title() {
    Value title = parts_ ? std::exchange(parts_->title, Value()) : Value();
    drop_empty_parts();
    return title;
  }

  [[nodiscard]] bool is_columnar() const { return columnar_; }
  // The node's row in its type's column store, for a columnar record.
  [[nodiscard]] std::optional<std::uint32_t> row() const {
    if (columnar_) return row_;
    return std::nullopt;
  }
  // The node's own property map; none for a columnar record.
  [[nodiscard]] const OwnProperties* own_properties() const {
    if (columnar_) return nullptr;
    return parts_ ? &parts_->properties : &empty_properties();
  }
  [[nodiscard]] OwnProperties* own_properties_mut() {
    if (columnar_) return nullptr;
    return &parts().properties;
  }
  // Makes the record hold its own properties (a columnar record stops being one).
  void set_own_properties(OwnProperties properties) {
    columnar_ = false;
    row_ = 0;
    if (parts_ || !properties.empty()) parts().properties = std::move(properties);
  }
  // Points the record at `row` of its type's column store; its own property map goes.
  void set_row(std::uint32_t row) {
    columnar_ = true;
    row_ = row;
    if (parts_) OwnProperties().swap(parts_->properties);
    drop_empty_parts();
  }

 private:
  struct Parts {
    Value id;
    Value title;
    OwnProperties properties;
  };

  Parts& parts() {
    if (!parts_) parts_ = std::make_unique<Parts>();
    return *parts_;
  }
  // A columnar record whose id and title are placeholders needs no box. (A record with its own
  // map keeps it: a caller may hold the map.)
  void drop_empty_parts() {
    if (columnar_ && parts_ && parts_->id.is_null() && parts_->title.is_null()) parts_.reset();
  }
  static const Value& null_value() {
    static const Value kNull;
    return kNull;
  }
  static const OwnProperties& empty_properties() {
    static const OwnProperties kEmpty;
    return kEmpty;
  }

  std::unique_ptr<Parts> parts_;
  std::uint32_t row_ = 0;
  bool columnar_ = false;
};
static_assert(sizeof(NodeRecord) == 24);

struct EdgeRecord {
  EdgeProperties properties;
  InternedKey connection_type;
};
static_assert(sizeof(EdgeRecord) == 16);

}  // namespace tarnel::engine
