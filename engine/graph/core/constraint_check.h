#pragma once
// The check of a graph's declared constraints over its whole data: key property lists whose
// combined values must be unique per node type, required (not-null) properties of node and
// connection types, and declared property types. The loader runs it before and after a load-time
// change of the stored graph and compares the results; this file only reports.
//
// Declarations read: the key lists (`unique_constraint_keys`, plus ["id"] for every node type whose
// schema's primary key is "id"), the node schemas' `required_fields` and `primary_key`, and the DDL
// property-type and required-connection-property tables.
//
// A node or connection type key the interner does not know marks a damaged graph: the check
// returns the interner's `Internal` error instead of a result.
//
// Thread safety: reads the graph only.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/datatypes/value.h"
#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine {

struct DirGraph;

enum class ConstraintElement : std::uint8_t { Node, Connection };

// One place where stored data breaks a declared constraint. `expected` is none for a required
// property that is absent or Null (then `found` is Null).
struct SchemaViolation {
  ConstraintElement element = ConstraintElement::Node;
  std::uint32_t index = 0;
  std::string type_name;
  std::string property;
  std::optional<records::PropertyTypeCode> expected;
  Value found;
};

// The stored property constraint a violation breaks, in its derived form: Typed(Integer) for a
// declared type (Boolean, String, Integer, Float, Date, LocalDateTime, Duration, Point for the
// codes 0 to 7), Required for a required property (`expected` none). The constraint word of the
// load-time refusal "{} introduces a {} constraint violation on {}.{} at {} {}".
[[nodiscard]] std::string constraint_kind_debug(
    const std::optional<records::PropertyTypeCode>& expected);

// The order of the violation set (values by `value_cmp`); identical violations compare equal.
struct SchemaViolationLess {
  bool operator()(const SchemaViolation& a, const SchemaViolation& b) const;
};
using SchemaViolationSet = std::set<SchemaViolation, SchemaViolationLess>;

// (type name, key property names, key values): the nodes carrying exactly those values.
struct KeyGroupKey {
  std::string type_name;
  std::vector<std::string> properties;
  std::vector<Value> values;
};
struct KeyGroupKeyLess {
  bool operator()(const KeyGroupKey& a, const KeyGroupKey& b) const;
};
using KeyGroups = std::map<KeyGroupKey, std::set<std::uint32_t>, KeyGroupKeyLess>;

struct ConstraintCheckResult {
  KeyGroups key_groups;  // a group of more than one node is a duplicate key
  SchemaViolationSet violations;
};

[[nodiscard]] std::expected<ConstraintCheckResult, EngineError> check_schema_constraints(
    const DirGraph& graph);

// Whether a value's kind is accepted for a declared property type.
[[nodiscard]] bool value_matches_property_type(const Value& value, records::PropertyTypeCode code);

// The type's schema primary key; none without a schema definition or primary key.
[[nodiscard]] std::optional<std::string> primary_key_of(const DirGraph& graph,
                                                        std::string_view node_type);
// The type's required fields in order, then its primary key when set and not already listed.
[[nodiscard]] std::vector<std::string> required_keys_of(const DirGraph& graph,
                                                        std::string_view node_type);
// Yes (2) when the list is exactly the primary key, or is non-empty and wholly required; else 0.
[[nodiscard]] std::uint8_t is_schema_backed_key(const DirGraph& graph, std::string_view node_type,
                                                const std::vector<std::string>& properties);

// Flat, sorted copies of the declarations.
[[nodiscard]] std::vector<std::pair<std::string, std::vector<std::string>>> key_constraint_lists(
    const DirGraph& graph);
[[nodiscard]] std::vector<std::pair<std::string, std::string>> required_property_pairs(
    const DirGraph& graph);
using PropertyTypeTriple = std::tuple<std::string, std::string, records::PropertyTypeCode>;
[[nodiscard]] std::vector<PropertyTypeTriple> node_property_type_triples(const DirGraph& graph);
[[nodiscard]] std::vector<PropertyTypeTriple> connection_property_type_triples(
    const DirGraph& graph);

}  // namespace tarnel::engine
