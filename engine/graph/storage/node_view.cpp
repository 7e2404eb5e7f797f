/*
 * Answers property reads on a node view by choosing between two sources: the column store when the
 * view has one, else the record's own map. Single lookups put the reserved names and aliases on
 * top of that choice, once as a value and once as text. The bulk reads build on each other: named
 * pairs on the key pairs, and both name listings on the key list. They see stored properties only,
 * without the built-in id and title fields or the aliases.
 */
#include "engine/graph/storage/node_view.h"

#include <algorithm>

#include "engine/graph/storage/column_reads.h"

namespace tarnel::engine {

namespace {

// The placeholder rule for the id (or title) of a view.
ValueLookup reserved_field(const NodeView& view, bool id) {
  // A non-Null field in the record wins even in a columnar view; the store is asked only when the
  // field is Null.
  const Value& own = id ? view.record->id() : view.record->title();
  if (own.is_null() && view.store) {
    auto found = id ? column_store_id_value(*view.store, view.row)
                    : column_store_title_value(*view.store, view.row);
    if (found) return ValueLookup::of_owned(std::move(*found));
  }
  // When the store has no value either, this hands back the record's Null as a present value,
  // where the text form below may answer absent.
  return ValueLookup::of_borrowed(own);
}

StrLookup str_of(const Value& v) {
  if (v.kind() == ValueKind::String) return StrLookup::of_borrowed(v.as_string());
  return StrLookup::not_string();
}

// The same rule as text: one column is read, the record's Null without a column is absent.
StrLookup reserved_field_str(const NodeView& view, bool id) {
  const Value& own = id ? view.record->id() : view.record->title();
  // Settles each case that needs no column: an own Int64 id gives "not a string", an own String
  // its text, and a Null without a store gives absent.
  if (!own.is_null() || !view.store) return own.is_null() ? StrLookup::absent() : str_of(own);
  const ColumnStore& store = *view.store;
  // The first source that exists gives the final answer, even when it holds nothing for this row;
  // the other is not tried. The order differs between id and title and has to match the one the
  // value reads use.
  if (id) {
    if (store.mapped_base) return mapped_store_id_str(*store.mapped_base, view.row);
    if (store.id_column) return typed_column_get_str(*store.id_column, view.row);
  } else {
    if (store.title_column) return typed_column_get_str(*store.title_column, view.row);
    if (store.mapped_base) return mapped_store_title_str(*store.mapped_base, view.row);
  }
  return StrLookup::absent();
}

bool is_type_alias(std::string_view name) {
  return name == "node_type" || name == "label" || name == "type";
}

}  // namespace

std::optional<Value> node_column_property_value(const NodeView& view, InternedKey key) {
  // Once a store is present its answer is final: a missing cell does not fall back to the record's
  // own map.
  if (view.store) return column_store_property_value(*view.store, view.row, key);
  if (const OwnProperties* own = view.record->own_properties()) {
    if (const auto it = own->find(key); it != own->end()) return it->second;
  }
  return std::nullopt;
}

ValueLookup node_view_id(const NodeView& view) { return reserved_field(view, true); }
ValueLookup node_view_title(const NodeView& view) { return reserved_field(view, false); }

ValueLookup node_view_stored_property(const NodeView& view, InternedKey key) {
  if (view.store) return column_store_get(*view.store, view.row, key);
  if (const OwnProperties* own = view.record->own_properties()) {
    if (const auto it = own->find(key); it != own->end())
      return ValueLookup::of_borrowed(it->second);
  }
  return ValueLookup::absent();
}

ValueLookup node_view_property(const NodeView& view, std::string_view type_name,
                               std::string_view name, InternedKey key) {
  // Tested before the stored lookup, so a stored property named "title" or "id" cannot be reached
  // through this function.
  if (name == "title") return reserved_field(view, false);
  if (name == "id") return reserved_field(view, true);
  ValueLookup stored = node_view_stored_property(view, key);
  // Anything but absent ends the search, so a stored Null still hides the alias of the same name.
  if (stored.kind != ValueLookup::Kind::Absent) return stored;
  if (is_type_alias(name)) return ValueLookup::of_owned(Value::string(type_name));
  if (name == "name") return reserved_field(view, false);
  return ValueLookup::absent();
}

StrLookup node_view_property_str(const NodeView& view, std::string_view type_name,
                                 std::string_view name, InternedKey key) {
  if (name == "title") return reserved_field_str(view, false);
  if (name == "id") return reserved_field_str(view, true);
  if (view.store) {
    StrLookup s = column_store_get_str(*view.store, view.row, key);
    // A stored value that is not text also stops here. With a stored "type" of 5 the answer is
    // "not a string", not the type name.
    if (s.kind != StrLookup::Kind::Absent) return s;
  } else if (const OwnProperties* own = view.record->own_properties()) {
    if (const auto it = own->find(key); it != own->end()) return str_of(it->second);
  }
  // Borrows the caller's type name, so the result must not outlive that text; the value form above
  // makes an owned string instead.
  if (is_type_alias(name)) return StrLookup::of_borrowed(type_name);
  if (name == "name") return reserved_field_str(view, false);
  return StrLookup::absent();
}

std::expected<PropertyList, EngineError> node_view_properties(const NodeView& view) {
  PropertyList out;
  if (view.store) {
    column_store_row_pairs(*view.store, view.row, out);
    return out;
  }
  const OwnProperties* own = view.record->own_properties();
  // The own map is null only for a columnar record, so this is reached when such a record comes
  // without its store.
  if (!own) {
    return std::unexpected(EngineError::internal(
        "internal error: entered unreachable code: store resolved above", "node_view_properties"));
  }
  out.reserve(std::max<std::size_t>(own->size(), 4));
  for (const auto& [k, v] : *own) out.emplace_back(k, v);
  return out;
}

std::expected<NamedProperties, EngineError> node_view_named_properties(
    const NodeView& view, const StringInterner& interner) {
  auto pairs = node_view_properties(view);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  NamedProperties out;
  out.reserve(pairs->size());
  for (auto& [k, v] : *pairs) {
    // A key the interner cannot resolve is dropped silently, so the result may be shorter than the
    // pair list.
    if (const auto name = interner.resolve(k)) out.emplace_back(std::string(*name), std::move(v));
  }
  return out;
}

std::vector<InternedKey> node_view_keys(const NodeView& view) {
  std::vector<InternedKey> keys;
  if (view.store) {
    // A store reached through a view always carries a schema; guard anyway, it is cheap.
    if (view.store->schema) keys = column_store_row_keys(*view.store, view.row);
  } else if (const OwnProperties* own = view.record->own_properties()) {
    keys.reserve(own->size());
    for (const auto& [k, _] : *own) keys.push_back(k);
  }
  return keys;
}

std::expected<std::vector<std::string_view>, EngineError> node_view_property_names(
    const NodeView& view, const StringInterner& interner) {
  std::vector<std::string_view> names;
  const std::vector<InternedKey> keys = node_view_keys(view);
  // Leaves before the interner is touched, so a node without properties succeeds with any
  // interner.
  if (keys.empty()) return names;
  names.reserve(keys.size());
  for (InternedKey k : keys) {
    auto name = interner.resolve(k);
    if (name) {
      // The names are views into the interner's text and stay valid only as long as it does.
      names.push_back(*name);
    } else if (!view.store) {
      return std::unexpected(std::move(name.error()));
    }
  }
  return names;
}

bool node_view_property_names_into(const NodeView& view, PropertyNameSet& names,
                                   const StringInterner& interner) {
  const std::vector<InternedKey> keys = node_view_keys(view);
  // Answers true even for a node without keys, so true does not prove that this node has an
  // unnamed key.
  if (interner.size() == 0) return true;
  bool missing = false;
  for (InternedKey k : keys) {
    const auto name = interner.resolve(k);
    if (!name) {
      // Notes the gap and goes on, so names that do resolve are still added.
      missing = true;
      continue;
    }
    if (is_reserved_property_key(*name)) continue;
    // The set's transparent comparison looks the view up directly; a string is built only for a
    // name not yet present.
    if (!names.contains(*name)) names.emplace(*name);
  }
  return missing;
}

// Not the same list as the lookup aliases: "name", "label" and "node_type" are not reserved here,
// so stored properties with those names are listed.
bool is_reserved_property_key(std::string_view name) noexcept {
  return name == "id" || name == "type" || name == "title" || name == "git_sha" ||
         name == "updated_at" || name == "modified_by";
}

ValueLookup node_property_by_name(const NodeView& view, std::string_view name) {
  if (name == "title") return node_view_title(view);
  if (name == "id") return node_view_id(view);
  // The key is computed from the name alone, so no interner is needed and nothing is interned.
  return node_view_stored_property(view, InternedKey::of(name));
}

ValueLookup node_property_by_name_plain(const NodeView& view, std::string_view name) {
  return node_view_stored_property(view, InternedKey::of(name));
}

}  // namespace tarnel::engine
