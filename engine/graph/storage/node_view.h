#pragma once
// Reads on a `NodeView` (backend.h): a node's properties by key or by name, its id, and its
// property pairs and names, wherever the values live (the record's own map, the type's typed
// columns, a mapped column store, a column's override table).
//
// Reserved names: "title" and "id" always mean the node's built-in fields. In a columnar view a
// Null id or title in the record is a placeholder for the store's id or title column, and exactly
// one column is read (column_reads.h: the id from the mapped base before the typed id column, the
// title from the typed title column before the mapped base). When no stored property answers,
// "node_type", "label" and "type" fall back to the type name and "name" to the title, so a stored
// property of one of those names wins over its alias.
//
// Results borrow from the record or the store where they can (`ValueLookup`, `StrLookup`): they
// must not outlive the backend borrow the view came from. Owned results are independent copies.
//
// Thread safety: every read takes the view by shared reference and may run on many threads.

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/column_store/column_store.h"

namespace tarnel::engine {

using NamedProperties = std::vector<std::pair<std::string, Value>>;
// Names kept sorted by their bytes.
using PropertyNameSet = std::set<std::string, std::less<>>;

// The stored property `key` as an owned copy: the store's (row, key) cell in a columnar view,
// else the record's own-map entry. The record's id and title are never consulted.
[[nodiscard]] std::optional<Value> node_column_property_value(const NodeView& view,
                                                              InternedKey key);

// The property `name` (whose key is `key`) of a node of type `type_name`, with the reserved names
// and the aliases described above.
[[nodiscard]] ValueLookup node_view_property(const NodeView& view, std::string_view type_name,
                                             std::string_view name, InternedKey key);
// The same order of rules, as text without copying.
[[nodiscard]] StrLookup node_view_property_str(const NodeView& view, std::string_view type_name,
                                               std::string_view name, InternedKey key);

// The id or title with the placeholder rule: the chosen column's value (owned) for a Null record
// field in a columnar view when the column holds one, else the record's field (borrowed). Never
// absent.
[[nodiscard]] ValueLookup node_view_id(const NodeView& view);
[[nodiscard]] ValueLookup node_view_title(const NodeView& view);
// The stored property only: the store's cell in a columnar view, else the own-map entry
// (borrowed); no reserved names, no aliases.
[[nodiscard]] ValueLookup node_view_stored_property(const NodeView& view, InternedKey key);

// The stored (key, value) pairs: a columnar view gives the store's row in schema order, then the
// base's entries that no column shadows; otherwise the own map's entries in its iteration order.
// A columnar record without a store is an internal error.
[[nodiscard]] std::expected<PropertyList, EngineError> node_view_properties(const NodeView& view);
// The same pairs with names; pairs whose key the interner lacks are left out.
[[nodiscard]] std::expected<NamedProperties, EngineError> node_view_named_properties(
    const NodeView& view, const StringInterner& interner);
// The stored keys: the row's keys (schema order, then unshadowed base keys) or the own map's keys.
// A columnar record without a store has none.
[[nodiscard]] std::vector<InternedKey> node_view_keys(const NodeView& view);
// The names of the stored keys, borrowed from the interner. Columnar keys without a name are left
// out; an own-map key without a name is the interner's internal error.
[[nodiscard]] std::expected<std::vector<std::string_view>, EngineError> node_view_property_names(
    const NodeView& view, const StringInterner& interner);
// Adds the user-visible stored property names (reserved names left out) to `names`; true when some
// key had no name in the interner. An empty interner adds nothing and answers true.
[[nodiscard]] bool node_view_property_names_into(const NodeView& view, PropertyNameSet& names,
                                                 const StringInterner& interner);

// Exact byte comparison with "id", "type", "title", "git_sha", "updated_at", "modified_by".
[[nodiscard]] bool is_reserved_property_key(std::string_view name) noexcept;

// A property by name on a view: "title" and "id" read the built-in fields with the placeholder
// rule of columnar views; any other name the stored property. No type-name aliases.
[[nodiscard]] ValueLookup node_property_by_name(const NodeView& view, std::string_view name);
// The plain form: every name is a stored property.
[[nodiscard]] ValueLookup node_property_by_name_plain(const NodeView& view, std::string_view name);

}  // namespace tarnel::engine
