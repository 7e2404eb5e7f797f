/*
 * Builds the result rows that describe property types and property statistics. The schema side
 * walks the overview of node or connection types and hands one filled entry at a time to
 * `typed_schema_row`, which appends to the shared row list. The statistics side scans the nodes of
 * one type into a `PropertyCounts`, from which a single row is projected according to the yielded
 * columns. Neither side changes the graph, and an error on the way returns no partial rows.
 */
#include "engine/graph/cypher/procedures/property_schema.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/procedures/procedure_rows.h"
#include "engine/graph/cypher/procedures/schema_rows.h"
#include "engine/graph/cypher/values/value_coercions.h"
#include "engine/graph/introspection/schema_overview.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher {
namespace {

using Rows = Result<std::vector<ResultRow>, EngineError>;

constexpr std::string_view kNullType = "Null";

std::int64_t as_count(std::uint64_t n) { return static_cast<std::int64_t>(n); }

std::vector<ResultRow> node_type_rows(const DirGraph& graph,
                                      std::span<const YieldItem> yield_items) {
  std::vector<ResultRow> rows;
  for (const NodeTypeOverview& type : schema_overview_text(graph)) {
    TypedSchemaEntry entry;
    entry.type_name = type.name;
    entry.node_label = type.name;
    entry.observations = as_count(type.node_count);
    // Records whether some property gave a row. A type with no properties, or with "Null" ones
    // alone, would otherwise vanish from the result, so it gets one row without a property below.
    bool any = false;
    // The overview lists the pairs by property name, then type text.
    for (const auto& [property, type_text] : type.properties) {
      if (type_text == kNullType) continue;
      any = true;
      entry.property_name = property;
      entry.value_type = type_text;
      typed_schema_row(yield_items, rows, entry);
    }
    if (!any) {
      entry.property_name.reset();
      entry.value_type.clear();
      typed_schema_row(yield_items, rows, entry);
    }
  }
  return rows;
}

Rows relationship_type_rows(const DirGraph& graph, bool shim,
                            std::span<const YieldItem> yield_items) {
  TARNEL_TRY(const std::vector<ConnectionTypeOverview> types, schema_overview_rows(graph));
  std::vector<ResultRow> rows;
  for (const ConnectionTypeOverview& type : types) {
    std::vector<std::pair<std::string, std::string>> properties =
        rel_type_property_types(graph, type.name, type.properties);
    // `rel_type_property_types` keeps the order it is given, so sorting here puts the rows in
    // property name order.
    std::ranges::sort(properties);
    using Endpoints = std::optional<std::pair<std::string, std::string>>;
    std::vector<Endpoints> pairs;
    // With 2 source types, 3 target types and 4 properties, the shim form gives 6 pairs and 24
    // rows.
    if (shim) {
      for (const std::string& source : type.source_types) {
        for (const std::string& target : type.target_types)
          pairs.emplace_back(std::pair(source, target));
      }
    }
    // One empty pair makes the loop below run once without endpoints. This serves the plain form,
    // and also a shim call on a type that lacks source or target types, which would otherwise give
    // no rows.
    if (pairs.empty()) pairs.emplace_back(std::nullopt);
    for (const Endpoints& endpoints : pairs) {
      TypedSchemaEntry entry;
      entry.type_name = type.name;
      if (endpoints) {
        entry.source_label = endpoints->first;
        entry.target_label = endpoints->second;
      }
      // The edge count of the whole connection type, repeated for each endpoint pair; adding it up
      // over the pairs counts edges more than once.
      entry.observations = as_count(type.edge_count);
      if (properties.empty()) typed_schema_row(yield_items, rows, entry);
      for (const auto& [property, type_text] : properties) {
        entry.property_name = property;
        entry.value_type = type_text;
        typed_schema_row(yield_items, rows, entry);
      }
    }
  }
  return rows;
}

// After a full scan `values` + `nulls` is the number of nodes listed for the type, and `distinct`
// is at most `values`.
struct PropertyCounts {
  std::uint64_t values = 0;
  std::uint64_t nulls = 0;
  std::uint64_t distinct = 0;
};

Result<PropertyCounts, EngineError> count_property(const CypherExecutor& executor,
                                                   std::string_view node_type,
                                                   std::string_view property) {
  const DirGraph& graph = executor.graph();
  PropertyCounts counts;
  const std::optional<TypeNodeList> nodes = type_index_lookup(graph.type_index, node_type);
  // An unknown type is no error: it gives zero for all three counts.
  if (!nodes) return counts;
  // Holds the text of each distinct value until the scan ends, so memory grows with the number of
  // distinct values, not with the number of nodes.
  std::unordered_set<std::string> distinct;
  std::uint64_t step = 0;
  for (const std::uint32_t node : *nodes) {
    if (auto stop = check_deadline_or_cancel(executor, step++)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
    // A node that cannot be resolved reads as absent, and so counts as a null below instead of
    // failing the scan.
    const ValueLookup value = view ? node_property_by_name(*view, property) : ValueLookup::absent();
    // A missing property and a stored null are counted alike. Neither enters the distinct set: 1,
    // 1, 2 and null give 3 values, 1 null and 2 distinct.
    if (value.get() == nullptr || value.get()->is_null()) {
      ++counts.nulls;
      continue;
    }
    std::string text;
    debug_append(text, *value.get());
    distinct.insert(std::move(text));
    ++counts.values;
  }
  counts.distinct = distinct.size();
  return counts;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> rel_type_property_types(
    const DirGraph& graph, std::string_view connection_type,
    std::span<const std::string> properties) {
  const records::ConnectionTypeMetadata& metadata = *graph.declarations.connection_types;
  const auto info = metadata.find(std::string(connection_type));
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& property : properties) {
    // Stays "Any" when either the connection type or the property has no record. For properties a,
    // b and c with a recorded as "Int64" and b as "Null", the result is (a, Int64) and (c, Any).
    std::string type_text = "Any";
    if (info != metadata.end()) {
      if (const auto recorded = info->second.property_types.find(property);
          recorded != info->second.property_types.end()) {
        if (recorded->second == kNullType) continue;
        type_text = recorded->second;
      }
    }
    out.emplace_back(property, std::move(type_text));
  }
  return out;
}

Rows typed_schema_rows(const DirGraph& graph, TypedSchemaForm form, bool shim,
                       std::span<const YieldItem> yield_items) {
  // `shim` has no effect on the node form, which has no endpoints.
  if (form == TypedSchemaForm::Node) return node_type_rows(graph, yield_items);
  return relationship_type_rows(graph, shim, yield_items);
}

Rows property_statistics_rows(const CypherExecutor& executor, std::string_view procedure,
                              const PropMap& params, std::span<const YieldItem> yield_items) {
  // Tested before `property`, so a call lacking both is told about `node_type`.
  const std::optional<std::string> node_type = param_string(params, "node_type");
  if (!node_type) {
    return std::unexpected(
        EngineError::execution(fmt::format("{}() requires a `node_type` string param", procedure)));
  }
  const std::optional<std::string> property = param_string(params, "property");
  if (!property) {
    return std::unexpected(
        EngineError::execution(fmt::format("{}() requires a `property` string param", procedure)));
  }
  TARNEL_TRY(const PropertyCounts counts, count_property(executor, *node_type, *property));
  const bool uniqueness = procedure == "db.property_uniqueness";
  std::vector<ResultRow> rows;
  rows.push_back(
      yielded_row(yield_items, [&](std::string_view column, std::string output, ResultRow& row) {
        Value value;
        if (column == "distinct_count") {
          value = Value::int64(as_count(counts.distinct));
        } else if (!uniqueness && column == "value_count") {
          value = Value::int64(as_count(counts.values));
        } else if (!uniqueness && column == "null_count") {
          value = Value::int64(as_count(counts.nulls));
        } else if (uniqueness && column == "is_unique") {
          // A property without a single value is reported as not unique, although its violation
          // count is 0.
          value = Value::boolean(counts.values > 0 && counts.values == counts.distinct);
        } else if (uniqueness && column == "violation_count") {
          // Counts the surplus values: three nodes holding 5 give 3 - 1 = 2. The subtraction
          // cannot wrap, because a counted value adds at most one text to the distinct set.
          value = Value::int64(as_count(counts.values - counts.distinct));
        } else {
          // A column that does not belong to this procedure, such as `null_count` for the
          // uniqueness form, is left unbound in the row.
          return;
        }
        bindings_insert_value(row.projected, std::move(output), std::move(value));
      }));
  return rows;
}

}  // namespace tarnel::engine::cypher
