#pragma once
// The graph's indexes and declared constraints as flat listings, for SHOW INDEXES, SHOW
// CONSTRAINTS and the schema procedures.
//
// Index names are the texts DROP INDEX reads: "Type.prop" for an index on one property and
// "Type.(a,b)" for a composite index (properties joined by a comma, no blank). Property,
// composite and range indexes come from the declared key lists while the index build is deferred
// (state "DEFERRED") and from the built tables otherwise; text and vector indexes from their
// stores. Every index is a node index.
//
// Constraints are the graph's named constraints; a property-type constraint reads its required
// type from the declared property-type table of its type and first property.
//
// Both read the graph as the caller's query sees it; neither fails.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/records/enumerations.h"
#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// The texts as a List of Strings, in order.
[[nodiscard]] Value string_slice_to_value_list(std::span<const std::string> texts);

enum class IndexKind : std::uint8_t { Equality, Composite, Range, Text, Vector };

struct IndexListing {
  std::string name;
  IndexKind kind = IndexKind::Equality;
  std::string entity_type = "NODE";
  std::vector<std::string> labels_or_types;
  std::vector<std::string> properties;
  std::string state = "ONLINE";
  std::optional<bool> stale;
  std::optional<std::uint64_t> delta;
  std::optional<std::uint64_t> unembedded;
};

// Sorted by name in byte order, ties by kind.
[[nodiscard]] std::vector<IndexListing> list_indexes(const DirGraph& graph);

// One column of an index row (SHOW INDEXES, db.indexes): "name", "type" ("PROPERTY" for equality
// and composite indexes, "RANGE", "FULLTEXT", "VECTOR"), "entityType", "labelsOrTypes",
// "properties", "state", "stale", "delta", "unembedded" (the last three Null when the index has
// none); none for any other column name.
[[nodiscard]] std::optional<Value> index_listing_column(const IndexListing& index,
                                                        std::string_view column);

struct ConstraintListing {
  std::string name;
  bool on_relationships = false;
  records::ConstraintKind kind = records::ConstraintKind::Unique;
  std::vector<std::string> labels_or_types;
  std::vector<std::string> properties;
  std::optional<records::PropertyTypeCode> property_type;
};

// "UNIQUENESS", "NODE_KEY", "RELATIONSHIP_PROPERTY_EXISTENCE", ...
[[nodiscard]] std::string_view constraint_type_text(const ConstraintListing& constraint);

// Sorted by name in byte order, ties by `constraint_type_text`.
[[nodiscard]] std::vector<ConstraintListing> schema_definition_rows(const DirGraph& graph);

// One column of a constraint row (SHOW CONSTRAINTS, db.constraints): "name", "type",
// "entityType" ("NODE" or "RELATIONSHIP"), "labelsOrTypes", "properties", "propertyType" (the
// declared type as "BOOLEAN", "STRING", "INTEGER", "FLOAT", "DATE", "LOCAL DATETIME", "DURATION",
// "POINT"; Null when none is declared); none for any other column name.
[[nodiscard]] std::optional<Value> constraint_listing_column(const ConstraintListing& constraint,
                                                             std::string_view column);

}  // namespace tarnel::engine::cypher
