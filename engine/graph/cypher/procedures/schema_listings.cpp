/*
 * Turns the graph's index tables and constraint declarations into flat listings, and reads single
 * columns of a listing entry as values. The index path collects the key-based indexes first, then
 * text and vector indexes from their stores, and sorts the joined list last; the constraint path
 * walks the named constraints and sorts them the same way. A column reader answers with a value or
 * with nothing, so callers can pair a list with whatever columns a query asks for. The graph is
 * read without being changed, and no state is kept between calls.
 */
#include "engine/graph/cypher/procedures/schema_listings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <tuple>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {
namespace {

// Fields not set here keep the defaults of the struct: entity type "NODE", state "ONLINE", and no
// stale, delta or unembedded. Callers overwrite what differs for their kind of index.
IndexListing single_property_index(IndexKind kind, const std::string& type,
                                   const std::string& property) {
  IndexListing entry;
  entry.name = fmt::format("{}.{}", type, property);
  entry.kind = kind;
  entry.labels_or_types = {type};
  entry.properties = {property};
  return entry;
}

// The properties stay in key order, and that order is part of the name: "Person" with {"a", "b"}
// gives "Person.(a,b)", while {"b", "a"} gives "Person.(b,a)".
IndexListing composite_index(const std::string& type, const std::vector<std::string>& properties) {
  IndexListing entry;
  entry.name = fmt::format("{}.({})", type, fmt::join(properties, ","));
  entry.kind = IndexKind::Composite;
  entry.labels_or_types = {type};
  entry.properties = properties;
  return entry;
}

// Documents waiting to be indexed again plus the node slots the index has not seen yet.
std::uint64_t text_index_unindexed(const TextIndex& index, const DirGraph& graph) {
  // The two counters are loaded separately and without ordering, so under concurrent updates they
  // may come from slightly different moments. The result is a progress figure, not an exact
  // snapshot.
  const std::uint64_t pending = index.pending->count.load(std::memory_order_relaxed);
  const std::uint64_t watermark = index.pending->watermark.load(std::memory_order_relaxed);
  const std::uint64_t bound = backend_node_bound(graph.backend);
  // The comparison keeps the unsigned subtraction from wrapping. With 3 pending, a watermark of
  // 100 and a bound of 120 the result is 23; with a bound of 90 it is 3 and not a huge number.
  return pending + (bound > watermark ? bound - watermark : 0);
}

// Appends to `out` from exactly one source, the declared key lists or the built tables. Reading
// both would list an index twice when it appears in each.
void add_key_list_indexes(const DirGraph& graph, std::vector<IndexListing>& out) {
  const bool deferred = graph.indexes.index_rebuild_pending;
  // Remembers where this call's entries start, so that the marking at the end leaves alone what
  // the caller had already put in `out`.
  const std::size_t first = out.size();
  if (deferred) {
    for (const auto& [type, property] : graph.property_index_keys) {
      out.push_back(single_property_index(IndexKind::Equality, type, property));
    }
    for (const auto& [type, properties] : graph.composite_index_keys) {
      out.push_back(composite_index(type, properties));
    }
    for (const auto& [type, property] : graph.range_index_keys) {
      out.push_back(single_property_index(IndexKind::Range, type, property));
    }
  } else {
    // The map keys hold the type and the property or properties, which is all a listing needs; the
    // built contents are not looked at.
    for (const auto& [key, _] : graph.indexes.property) {
      out.push_back(single_property_index(IndexKind::Equality, key.first, key.second));
    }
    for (const auto& [key, _] : graph.indexes.composite) {
      out.push_back(composite_index(key.first, key.second));
    }
    for (const auto& [key, _] : graph.indexes.range) {
      out.push_back(single_property_index(IndexKind::Range, key.first, key.second));
    }
  }
  if (deferred) {
    for (std::size_t i = first; i < out.size(); ++i) out[i].state = "DEFERRED";
  }
}

// Keeps "no such figure" apart from zero: an empty optional becomes Null, while a count of 0
// becomes the integer 0.
Value optional_count(const std::optional<std::uint64_t>& n) {
  return n ? Value::int64(static_cast<std::int64_t>(*n)) : Value::null();
}

// Equality and composite indexes share one text, so a reader tells them apart by the name or by
// the properties column. The switch has no default label, which lets a compiler warn when a new
// kind is left out.
std::string_view index_type_text(IndexKind kind) {
  switch (kind) {
    case IndexKind::Equality:
    case IndexKind::Composite:
      return "PROPERTY";
    case IndexKind::Range:
      return "RANGE";
    case IndexKind::Text:
      return "FULLTEXT";
    case IndexKind::Vector:
      return "VECTOR";
  }
  return "PROPERTY";
}

Value property_type_text(const std::optional<records::PropertyTypeCode>& code) {
  if (!code) return Value::null();
  using records::PropertyTypeCode;
  switch (*code) {
    case PropertyTypeCode::Boolean:
      return Value::string("BOOLEAN");
    case PropertyTypeCode::String:
      return Value::string("STRING");
    case PropertyTypeCode::Integer:
      return Value::string("INTEGER");
    case PropertyTypeCode::Float:
      return Value::string("FLOAT");
    case PropertyTypeCode::Date:
      return Value::string("DATE");
    case PropertyTypeCode::LocalDateTime:
      return Value::string("LOCAL DATETIME");
    case PropertyTypeCode::Duration:
      return Value::string("DURATION");
    case PropertyTypeCode::Point:
      return Value::string("POINT");
  }
  // Reached just for a code outside the cases above, which then shows as Null, the same as no
  // declared type.
  return Value::null();
}

}  // namespace

std::vector<IndexListing> list_indexes(const DirGraph& graph) {
  std::vector<IndexListing> out;
  add_key_list_indexes(graph, out);
  for (const auto& [key, index] : graph.text_indexes) {
    IndexListing entry = single_property_index(IndexKind::Text, key.first, key.second);
    // Computed once so that both fields agree: stale is true exactly when delta is not 0. A text
    // index that has caught up shows false and 0, where the other kinds show Null for both.
    const std::uint64_t unindexed = text_index_unindexed(*index, graph);
    entry.stale = unindexed != 0;
    entry.delta = unindexed;
    out.push_back(std::move(entry));
  }
  for (const auto& [key, store] : graph.embedding_stores) {
    IndexListing entry = single_property_index(IndexKind::Vector, key.first, key.second);
    // A store without a built index is still listed, and its count of pending embeddings is filled
    // in either way.
    if (!store.index) entry.state = "DEFERRED";
    entry.unembedded = store.pending->count.load(std::memory_order_relaxed);
    out.push_back(std::move(entry));
  }
  // The sort makes the order independent of the source containers. An equality and a text index on
  // Person.name share the name "Person.name"; the kind then decides, in enumerator order, so the
  // equality index comes first.
  std::ranges::stable_sort(out, [](const IndexListing& a, const IndexListing& b) {
    return std::tie(a.name, a.kind) < std::tie(b.name, b.kind);
  });
  return out;
}

// An empty span gives an empty list, not Null.
Value string_slice_to_value_list(std::span<const std::string> texts) {
  std::vector<Value> items;
  items.reserve(texts.size());
  for (const std::string& text : texts) items.push_back(Value::string(text));
  return Value::list(std::move(items));
}

// Two kinds of absence must stay apart: nullopt means the column is unknown and lets the caller
// leave it out, while a Null value means the column exists but this index has nothing to show.
// Names are compared exactly, including case.
std::optional<Value> index_listing_column(const IndexListing& index, std::string_view column) {
  if (column == "name") return Value::string(index.name);
  if (column == "type") return Value::string(index_type_text(index.kind));
  if (column == "entityType") return Value::string(index.entity_type);
  if (column == "labelsOrTypes") return string_slice_to_value_list(index.labels_or_types);
  if (column == "properties") return string_slice_to_value_list(index.properties);
  if (column == "state") return Value::string(index.state);
  if (column == "stale") return index.stale ? Value::boolean(*index.stale) : Value::null();
  if (column == "delta") return optional_count(index.delta);
  if (column == "unembedded") return optional_count(index.unembedded);
  return std::nullopt;
}

// The returned views point at string literals, so they stay valid after the listing is gone.
// Uniqueness on nodes is the one node form without a "NODE_" prefix.
std::string_view constraint_type_text(const ConstraintListing& c) {
  using records::ConstraintKind;
  switch (c.kind) {
    case ConstraintKind::Unique:
      return c.on_relationships ? "RELATIONSHIP_UNIQUENESS" : "UNIQUENESS";
    case ConstraintKind::NotNull:
      return c.on_relationships ? "RELATIONSHIP_PROPERTY_EXISTENCE" : "NODE_PROPERTY_EXISTENCE";
    case ConstraintKind::NodeKey:
      return c.on_relationships ? "RELATIONSHIP_KEY" : "NODE_KEY";
    case ConstraintKind::PropertyType:
      return c.on_relationships ? "RELATIONSHIP_PROPERTY_TYPE" : "NODE_PROPERTY_TYPE";
  }
  return "UNIQUENESS";
}

std::vector<ConstraintListing> schema_definition_rows(const DirGraph& graph) {
  const GraphDeclarations& declarations = graph.declarations;
  std::vector<ConstraintListing> out;
  for (const auto& [name, constraint] : declarations.named_constraints) {
    ConstraintListing entry;
    entry.name = name;
    entry.on_relationships = constraint.entity == records::ConstraintEntity::Relationship;
    entry.kind = constraint.kind;
    // The same field names the type for node and relationship constraints alike;
    // `on_relationships` tells which one it is.
    entry.labels_or_types = {constraint.node_type};
    entry.properties = constraint.properties;
    // The empty check must come before the lookup below, because calling front() on an empty
    // vector is undefined behaviour.
    if (constraint.kind == records::ConstraintKind::PropertyType &&
        !constraint.properties.empty()) {
      const auto& table = entry.on_relationships ? declarations.rel_ddl_property_type_constraints
                                                 : declarations.ddl_property_type_constraints;
      // A type or property missing from the table leaves the required type empty. The constraint
      // is still listed, and its propertyType column reads Null.
      if (const auto type = table.find(constraint.node_type); type != table.end()) {
        const auto property = type->second.find(constraint.properties.front());
        if (property != type->second.end()) entry.property_type = property->second;
      }
    }
    out.push_back(std::move(entry));
  }
  std::ranges::stable_sort(out, [](const ConstraintListing& a, const ConstraintListing& b) {
    if (a.name != b.name) return a.name < b.name;
    return constraint_type_text(a) < constraint_type_text(b);
  });
  return out;
}

// Follows the same convention as the index columns: nullopt for an unknown name, Null for a known
// column without a value. propertyType is therefore Null for constraints of the other kinds.
std::optional<Value> constraint_listing_column(const ConstraintListing& constraint,
                                               std::string_view column) {
  if (column == "name") return Value::string(constraint.name);
  if (column == "type") return Value::string(constraint_type_text(constraint));
  if (column == "entityType") {
    return Value::string(constraint.on_relationships ? "RELATIONSHIP" : "NODE");
  }
  if (column == "labelsOrTypes") return string_slice_to_value_list(constraint.labels_or_types);
  if (column == "properties") return string_slice_to_value_list(constraint.properties);
  if (column == "propertyType") return property_type_text(constraint.property_type);
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
