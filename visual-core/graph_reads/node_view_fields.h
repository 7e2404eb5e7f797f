#pragma once
// The fields the viewer reads on a located node (`view_resolve_node`, view_node_reads.h): its id
// and title, its stored properties by key, as text or by name, and their keys and names, wherever
// the values live (the record's own map, the type's typed columns, a mapped column store, a
// column's override table). All are inlined into their callers; all but the stored text are the
// engine's own node-view reads.
//
// "id" and "title" read the node's built-in fields with the placeholder rule of columnar records:
// a Null id or title in the record stands for the store's id or title column. Results borrow from
// the record or the store where they can (`ValueLookup`, `StrLookup`): they must not outlive the
// read scope the view was located under.
//
// Thread safety: reads only, on any number of threads.

#include <expected>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::visual {

// The id, with the placeholder rule. Never absent.
[[nodiscard]] inline engine::ValueLookup view_node_id(const engine::NodeView& view) {
  return engine::node_view_id(view);
}

// The title, with the placeholder rule. Never absent.
[[nodiscard]] inline engine::ValueLookup view_node_title(const engine::NodeView& view) {
  return engine::node_view_title(view);
}

// The stored property `key` only: the store's cell in a columnar view, else the own-map entry;
// no reserved names, no aliases.
[[nodiscard]] inline engine::ValueLookup view_node_stored_property(const engine::NodeView& view,
                                                                   engine::InternedKey key) {
  return engine::node_view_stored_property(view, key);
}

// The stored property `key` as text where it is one, without copying it: the row of the node's
// column store, else its own property map. Not a string: `not_string`; no such property: absent.
[[nodiscard]] inline engine::StrLookup view_node_stored_text(const engine::NodeView& view,
                                                             engine::InternedKey key) {
  using engine::StrLookup;
  if (view.store) return engine::column_store_get_str(*view.store, view.row, key);
  if (const engine::OwnProperties* own = view.record->own_properties()) {
    const auto it = own->find(key);
    if (it == own->end()) return StrLookup::absent();
    if (it->second.kind() != engine::ValueKind::String) return StrLookup::not_string();
    return StrLookup::of_borrowed(it->second.as_string());
  }
  return StrLookup::absent();
}

// The property `name` (whose key is `key`) of a node of type `type_name` as text, with the
// reserved names and the engine's type-name aliases.
[[nodiscard]] inline engine::StrLookup view_node_property_text(const engine::NodeView& view,
                                                               std::string_view type_name,
                                                               std::string_view name,
                                                               engine::InternedKey key) {
  return engine::node_view_property_str(view, type_name, name, key);
}

// A property by name: "title" and "id" read the built-in fields, any other name the stored
// property. No type-name aliases.
[[nodiscard]] inline engine::ValueLookup view_node_property(const engine::NodeView& view,
                                                            std::string_view name) {
  return engine::node_property_by_name(view, name);
}

// The stored keys: the row's keys (schema order, then unshadowed base keys) or the own map's keys.
[[nodiscard]] inline std::vector<engine::InternedKey> view_node_keys(const engine::NodeView& view) {
  return engine::node_view_keys(view);
}

// The names of the stored keys, borrowed from the interner. Columnar keys without a name are left
// out; an own-map key without a name is the interner's internal error.
[[nodiscard]] inline std::expected<std::vector<std::string_view>, engine::EngineError>
view_node_property_names(const engine::NodeView& view, const engine::StringInterner& interner) {
  return engine::node_view_property_names(view, interner);
}

}  // namespace tarnel::visual
