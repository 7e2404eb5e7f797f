/*
 * Holds the shared pieces from which schema and audit rows are made. The row fillers walk the
 * YIELD items and store each value under the item's output name. The audit builders scan nothing:
 * the caller passes finished counts, and they derive the rule name, percentage and severity. The
 * edge test at the end is the one part that reads stored graph data.
 */
#include "engine/graph/cypher/procedures/schema_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {
namespace {

std::string output_name(const YieldItem& item) { return item.alias.value_or(item.name); }

Value one_text_list(std::string_view text) { return Value::list({Value::string(text)}); }

// An override replaces the declaration's own level outright, even when it is weaker. With an own
// level of error and "required" overridden to warn, that check gets warn and the others keep
// error.
records::EnforcementLevel effective_severity(
    std::string_view check, records::EnforcementLevel own,
    const std::map<std::string, records::EnforcementLevel>& overrides) {
  const auto it = overrides.find(std::string(check));
  return it != overrides.end() ? it->second : own;
}

}  // namespace

// Each YIELD item receives the text, whatever its name, as the column name is not checked here. An
// empty YIELD list still gives one row per text, without columns.
std::vector<ResultRow> string_list_rows(const std::vector<std::string>& texts,
                                        std::span<const YieldItem> yield_items) {
  std::vector<ResultRow> rows;
  rows.reserve(texts.size());
  for (const std::string& text : texts) {
    ResultRow row;
    for (const YieldItem& item : yield_items) {
      bindings_insert_value(row.projected, output_name(item), Value::string(text));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Names outside the two groups pass through unchanged, so the result may point into the caller's
// text and must not outlive it. "Int32" becomes "Long", while "String" stays "String".
std::string_view schema_type_name(std::string_view value_type) {
  if (value_type == "Int64" || value_type == "Int32" || value_type == "UniqueId") return "Long";
  if (value_type == "Float64" || value_type == "Float32") return "Double";
  return value_type;
}

void typed_schema_row(std::span<const YieldItem> yield_items, std::vector<ResultRow>& rows,
                      const TypedSchemaEntry& entry) {
  ResultRow row;
  const bool has_property = entry.property_name.has_value();
  // Both endpoints are needed. If just one is present, the source and target columns are both
  // empty lists.
  const bool has_endpoints = entry.source_label.has_value() && entry.target_label.has_value();
  for (const YieldItem& item : yield_items) {
    const std::string_view name = item.name;
    Value value;
    if (name == "nodeType" || name == "relType") {
      // The type name is wrapped as a label or type pattern: Person becomes :`Person`.
      value = Value::string(fmt::format(":`{}`", entry.type_name));
    } else if (name == "nodeLabels") {
      if (entry.node_label) value = one_text_list(*entry.node_label);
    } else if (name == "sourceNodeLabels") {
      value = has_endpoints ? one_text_list(*entry.source_label) : Value::list({});
    } else if (name == "targetNodeLabels") {
      value = has_endpoints ? one_text_list(*entry.target_label) : Value::list({});
    } else if (name == "propertyName") {
      if (has_property) value = Value::string(*entry.property_name);
    } else if (name == "propertyTypes") {
      if (has_property) value = one_text_list(schema_type_name(entry.value_type));
    } else if (name == "mandatory") {
      value = Value::boolean(false);
    } else if (name == "totalObservations") {
      value = Value::int64(entry.observations);
    } else if (name == "propertyObservations") {
      // An entry without a property describes the type alone. With 12 observations it reports
      // totalObservations 12 and propertyObservations 0.
      value = Value::int64(has_property ? entry.observations : 0);
    } else {
      // Leaves an unknown column out of the row, whereas a known column without data is still
      // inserted, with the default value.
      continue;
    }
    bindings_insert_value(row.projected, output_name(item), std::move(value));
  }
  rows.push_back(std::move(row));
}

std::string_view relationship_check_name(RelationshipCheck check) {
  // The enumerator's value is the index, so the names must stay in enumerator order. A new check
  // needs its name at the matching place and a larger array size, or the lookup goes wrong.
  static constexpr std::array<std::string_view, 9> kNames = {
      "domain",      "range",   "required",  "required_properties", "property_types",
      "cardinality", "inverse", "symmetric", "transitive"};
  return kNames[static_cast<std::size_t>(check)];
}

double audit_percentage(std::uint64_t violations, std::uint64_t total) {
  // Avoids 0/0, which would give NaN; a check with nothing to examine counts as 0 percent.
  if (total == 0) return 0;
  // Rounding in thousandths leaves one decimal: 1 of 3 becomes 333 and then 33.3. A small share
  // can vanish, as 1 of 3000 gives 0, so a zero percentage does not prove zero violations.
  const double permille =
      std::round(static_cast<double>(violations) / static_cast<double>(total) * 1000.0);
  return permille / 10.0;
}

OntologyAuditRow node_check_audit_row(std::string_view class_name, std::string_view check,
                                      const records::ClassDecl& decl, std::uint64_t total,
                                      std::uint64_t violations,
                                      std::optional<std::string> domain_class,
                                      std::optional<std::string> property) {
  OntologyAuditRow row;
  row.rule = fmt::format("{}.{}", class_name, check);
  row.domain_class = std::move(domain_class);
  row.property = std::move(property);
  row.entity_kind = "node";
  row.violations = violations;
  row.total = total;
  row.pct = audit_percentage(violations, total);
  // Overrides are looked up by the bare check name, not by the joined "Class.check" text of the
  // rule.
  row.severity = effective_severity(check, decl.enforcement, decl.enforcement_overrides);
  return row;
}

OntologyAuditRow edge_check_audit_row(std::string_view relationship, RelationshipCheck check,
                                      const records::RelationshipDecl& decl,
                                      const std::vector<bool>& exempt_flags, std::uint64_t total,
                                      std::uint64_t violations,
                                      std::optional<std::string> domain_class,
                                      std::optional<std::string> property) {
  const std::string_view name = relationship_check_name(check);
  OntologyAuditRow row;
  row.rule = fmt::format("{}.{}", relationship, name);
  row.domain_class = std::move(domain_class);
  row.property = std::move(property);
  row.entity_kind = "edge";
  row.violations = violations;
  // Counts the set flags. The figure is reported beside the violations and is not subtracted from
  // them or from the total here.
  row.exempted = static_cast<std::uint64_t>(std::ranges::count(exempt_flags, true));
  row.total = total;
  row.pct = audit_percentage(violations, total);
  row.severity = effective_severity(name, decl.enforcement, decl.enforcement_overrides);
  return row;
}

// Stops at the first matching edge, so the cost depends on how early a match turns up. Without a
// connection type the first edge in the given direction is enough; a node with no such edge gives
// false.
bool node_has_edge(const DirGraph& graph, std::uint32_t node, Direction direction,
                   std::optional<std::uint64_t> connection_type) {
  NodeEdgeCursor cursor = backend_node_edges(graph.backend, node, direction);
  while (const auto step = cursor.next()) {
    if (!connection_type || step->edge.connection_type == *connection_type) return true;
  }
  return false;
}

}  // namespace tarnel::engine::cypher
