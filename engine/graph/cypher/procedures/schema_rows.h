#pragma once
// Small builders shared by the schema and ontology procedures: rows of single-column name lists,
// typed schema rows (one property of one node or relationship type), the scorecard rows of the
// ontology audit, the edge-existence test of the rule procedures and the scratch space of the
// ontology traversal. Each takes facts its caller computed; none reads parameters or decides
// which rows exist.
//
// Pure functions over their arguments (node_has_edge reads the graph); any thread may call them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/records/ontology.h"
#include "engine/graph/storage/direction.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// One row per text, in order, every YIELD item set to that text.
[[nodiscard]] std::vector<ResultRow> string_list_rows(const std::vector<std::string>& texts,
                                                      std::span<const YieldItem> yield_items);

// The facts of one typed schema row.
struct TypedSchemaEntry {
  std::string type_name;
  std::optional<std::string> node_label;
  // Present together: the endpoint labels of a relationship-type row.
  std::optional<std::string> source_label;
  std::optional<std::string> target_label;
  std::optional<std::string> property_name;  // absent for a type without properties
  std::string value_type;                    // a storage type name: "Int64", "String", ...
  std::int64_t observations = 0;
};

// The user-facing name of a storage value type: "Int64" → "Long", "Float32" → "Double", ...
[[nodiscard]] std::string_view schema_type_name(std::string_view value_type);

void typed_schema_row(std::span<const YieldItem> yield_items, std::vector<ResultRow>& rows,
                      const TypedSchemaEntry& entry);

// One scorecard row of the ontology audit.
struct OntologyAuditRow {
  std::string rule;  // "<declaring name>.<check>"
  std::optional<std::string> domain_class;
  std::optional<std::string> property;
  std::string_view entity_kind;  // "node" or "edge"
  std::uint64_t violations = 0;
  std::uint64_t exempted = 0;
  std::uint64_t total = 0;
  double pct = 0;
  records::EnforcementLevel severity = records::EnforcementLevel::Advisory;
};

// The checks of a relationship declaration, in report order.
enum class RelationshipCheck : std::uint8_t {
  Domain,
  Range,
  Required,
  RequiredProperties,
  PropertyTypes,
  Cardinality,
  Inverse,
  Symmetric,
  Transitive
};

[[nodiscard]] std::string_view relationship_check_name(RelationshipCheck check);

// Violations as a percentage of total with one decimal (halves away from zero); 0 for no total.
[[nodiscard]] double audit_percentage(std::uint64_t violations, std::uint64_t total);

[[nodiscard]] OntologyAuditRow node_check_audit_row(std::string_view class_name,
                                                    std::string_view check,
                                                    const records::ClassDecl& decl,
                                                    std::uint64_t total, std::uint64_t violations,
                                                    std::optional<std::string> domain_class,
                                                    std::optional<std::string> property);

// `exempt_flags` holds one flag per flagged row; the set ones are counted as exempted.
[[nodiscard]] OntologyAuditRow edge_check_audit_row(
    std::string_view relationship, RelationshipCheck check, const records::RelationshipDecl& decl,
    const std::vector<bool>& exempt_flags, std::uint64_t total, std::uint64_t violations,
    std::optional<std::string> domain_class, std::optional<std::string> property);

// Whether the node has an edge in the direction, of the connection type when one is given.
[[nodiscard]] bool node_has_edge(const DirGraph& graph, std::uint32_t node, Direction direction,
                                 std::optional<std::uint64_t> connection_type);

// Per-item state of the ontology traversal: a cleared visited flag and an empty adjacency list
// for each item.
template <class Item>
struct TraversalScratch {
  std::vector<Item> items;
  std::vector<bool> visited;
  std::vector<std::vector<std::uint32_t>> adjacency;
};

template <class Item>
[[nodiscard]] TraversalScratch<Item> new_traversal_scratch(std::vector<Item> items) {
  TraversalScratch<Item> scratch;
  scratch.visited.assign(items.size(), false);
  scratch.adjacency.resize(items.size());
  scratch.items = std::move(items);
  return scratch;
}

}  // namespace tarnel::engine::cypher
