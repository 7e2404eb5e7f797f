#pragma once
// One row of the outline procedure: a node's id, the kind name of that id and its type name,
// each when asked, followed by the caller's own fields unchanged.
//
// The id is the record's own, or, for a record whose id is Null, the id its type's column store
// holds for the node's row (Null when the store holds none). The kind name is the id's variant
// name ("UniqueId", "Int64", "String", ...).

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine {

struct DirGraph;

struct OutlineFlags {
  bool id = false;
  bool id_kind = false;
  bool type_name = false;
};

struct OutlineFields {
  std::optional<Value> id;
  std::optional<Value> id_kind;    // String
  std::optional<Value> type_name;  // String
};

template <class Extra>
struct OutlineRow {
  OutlineFields fields;
  Extra pass_through;
};

// The asked fields of node `node`. A node that is gone: "CALL outline: {node} disappeared during
// traversal". A type key the interner does not know: the interner's `Internal` error.
[[nodiscard]] Result<OutlineFields, EngineError> outline_fields(const DirGraph& graph,
                                                                std::uint32_t node,
                                                                OutlineFlags flags);

template <class Extra>
[[nodiscard]] Result<OutlineRow<Extra>, EngineError> outline_row(const DirGraph& graph,
                                                                 std::uint32_t node,
                                                                 OutlineFlags flags,
                                                                 Extra pass_through) {
  TARNEL_TRY(OutlineFields fields, outline_fields(graph, node, flags));
  return OutlineRow<Extra>{std::move(fields), std::move(pass_through)};
}

}  // namespace tarnel::engine
