/*
 * Answers the schema procedures by matching the lower-case name and handing the graph to a row
 * builder, which shapes its output to the YIELD items. Catalogue lists go through one generic
 * helper driven by a column reader; the statistics and the visualization each build a single row
 * by hand. Reading the connection types can fail, and that error is passed up before a row is
 * returned. The property statistics and typed schemas are delegated to functions declared
 * elsewhere.
 */
#include "engine/graph/cypher/procedures/schema_procedures.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/procedures/procedure_rows.h"
#include "engine/graph/cypher/procedures/property_schema.h"
#include "engine/graph/cypher/procedures/schema_listings.h"
#include "engine/graph/cypher/procedures/schema_rows.h"
#include "engine/graph/introspection/schema_overview.h"
#include "engine/graph/storage/backend/backend_counts.h"

namespace tarnel::engine::cypher {
namespace {

using Rows = Result<std::vector<ResultRow>, EngineError>;

// The order matters beyond display: the visualization uses positions in this list as node
// identifiers.
std::vector<std::string> sorted_labels(const DirGraph& graph) {
  std::vector<std::string> labels = user_node_types(graph);
  std::ranges::sort(labels);
  return labels;
}

// The set both removes duplicates and yields byte order, so no sort is needed. A key "since"
// declared on a node type and on a connection type appears once. Keys come from type metadata, not
// from the values that nodes hold at the moment.
std::vector<std::string> property_keys(const DirGraph& graph) {
  std::set<std::string> keys;
  for (const auto& [_, properties] : *graph.node_type_metadata) {
    for (const auto& [name, _type] : properties) keys.insert(name);
  }
  for (const auto& [_, info] : *graph.declarations.connection_types) {
    for (const auto& [name, _type] : info.property_types) keys.insert(name);
  }
  return {keys.begin(), keys.end()};
}

// One row per entry, with the YIELD items whose column `column_of` knows.
template <class Entries, class ColumnOf>
std::vector<ResultRow> listing_rows(const Entries& entries, std::span<const YieldItem> yield_items,
                                    ColumnOf&& column_of) {
  std::vector<ResultRow> rows;
  rows.reserve(entries.size());
  for (const auto& entry : entries) {
    // A row is added for each entry even when none of its columns is known, so the row count
    // equals the number of entries.
    rows.push_back(
        yielded_row(yield_items, [&](std::string_view column, std::string output, ResultRow& row) {
          // This tests whether the column is known, not whether its value is Null: a Null value is
          // still inserted under the output name.
          if (auto value = column_of(entry, column)) {
            bindings_insert_value(row.projected, std::move(output), std::move(*value));
          }
        }));
  }
  return rows;
}

Rows graph_stats_rows(const DirGraph& graph, std::span<const YieldItem> yield_items) {
  // Fetched before the row is built, and even if relationship_type_count is not asked for, so a
  // failure here ends the whole call.
  TARNEL_TRY(const std::vector<std::string> connection_types, connection_type_rows(graph));
  const auto count = [](std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); };
  std::vector<ResultRow> rows;
  rows.push_back(
      yielded_row(yield_items, [&](std::string_view column, std::string output, ResultRow& row) {
        Value value;
        if (column == "node_count") {
          value = count(backend_node_count(graph.backend));
        } else if (column == "edge_count") {
          value = count(backend_edge_count(graph.backend));
        } else if (column == "label_count") {
          value = count(user_node_types(graph).size());
        } else if (column == "relationship_type_count") {
          value = count(connection_types.size());
        } else {
          // Leaves the lambda before the insert. Without this return an unknown column would get
          // an entry holding a default value.
          return;
        }
        bindings_insert_value(row.projected, std::move(output), std::move(value));
      }));
  return rows;
}

// Gives one row per node type, with the property names in the order the overview holds them and
// their types dropped.
std::vector<ResultRow> schema_rows(const DirGraph& graph, std::span<const YieldItem> yield_items) {
  const auto column_of = [](const NodeTypeOverview& type,
                            std::string_view column) -> std::optional<Value> {
    if (column == "nodeType") return Value::string(type.name);
    if (column != "properties") return std::nullopt;
    std::vector<Value> names;
    names.reserve(type.properties.size());
    for (const auto& [name, _] : type.properties) names.push_back(Value::string(name));
    return Value::list(std::move(names));
  };
  // The overview is a temporary that lives until this full expression ends, and the rows hold
  // values built from it, so nothing refers to it afterwards.
  return listing_rows(schema_overview_text(graph), yield_items, column_of);
}

// The names of the listing entries whose types include `type`, in listing order.
template <class Listings>
Value names_covering(const Listings& listings, const std::string& type) {
  // Scans the whole listing once per label. A label that no entry covers gets an empty list, not
  // Null.
  std::vector<Value> names;
  for (const auto& entry : listings) {
    if (std::ranges::find(entry.labels_or_types, type) != entry.labels_or_types.end()) {
      names.push_back(Value::string(entry.name));
    }
  }
  return Value::list(std::move(names));
}

// Draws the schema as a small made-up graph: one node per label and one relationship per pair of
// source and target types. With labels {"Company", "Person"} the nodes get ids 0 and 1, and a
// connection type from Person to Company becomes a relationship from 1 to 0.
Rows schema_visualization_rows(const DirGraph& graph, std::span<const YieldItem> yield_items) {
  const std::vector<std::string> labels = sorted_labels(graph);
  const std::vector<IndexListing> indexes = list_indexes(graph);
  const std::vector<ConstraintListing> constraints = schema_definition_rows(graph);
  std::vector<Value> nodes;
  nodes.reserve(labels.size());
  std::unordered_map<std::string, std::uint32_t> identifiers;
  for (std::uint32_t i = 0; i < labels.size(); ++i) {
    const std::string& label = labels[i];
    NodeValue node;
    // This id is the label's position and has no relation to the ids of stored nodes.
    node.id = i;
    node.labels = {label};
    node.properties =
        prop_map_from_pairs({PropEntry{"name", Value::string(label)},
                             PropEntry{"indexes", names_covering(indexes, label)},
                             PropEntry{"constraints", names_covering(constraints, label)}});
    nodes.push_back(Value::node(std::move(node)));
    identifiers.emplace(label, i);
  }
  TARNEL_TRY(const std::vector<ConnectionTypeOverview> connection_types,
             schema_overview_rows(graph));
  std::vector<Value> relationships;
  for (const ConnectionTypeOverview& type : connection_types) {
    // Sources and targets are two separate lists, so each source is crossed with each target: 2
    // sources and 3 targets give up to 6 relationships. A pair can thus appear although no edge
    // joins those two types.
    for (const std::string& source : type.source_types) {
      const auto start = identifiers.find(source);
      // An endpoint type that is not among the listed labels has no node to attach to, so its
      // pairs are dropped and no relationship points at a missing node.
      if (start == identifiers.end()) continue;
      for (const std::string& target : type.target_types) {
        const auto end = identifiers.find(target);
        if (end == identifiers.end()) continue;
        RelValue rel;
        // Numbered by how many were built so far, so skipped pairs leave no gaps.
        rel.id = static_cast<std::uint32_t>(relationships.size());
        rel.start_id = start->second;
        rel.end_id = end->second;
        rel.rel_type = type.name;
        relationships.push_back(Value::relationship(std::move(rel)));
      }
    }
  }
  std::vector<ResultRow> rows;
  rows.push_back(
      yielded_row(yield_items, [&](std::string_view column, std::string output, ResultRow& row) {
        if (column == "nodes") {
          // The list is copied, not moved, because the lambda may run again for the same column
          // under another alias, and a moved list would then be empty.
          bindings_insert_value(row.projected, std::move(output), Value::list(nodes));
        } else if (column == "relationships") {
          bindings_insert_value(row.projected, std::move(output), Value::list(relationships));
        }
      }));
  return rows;
}

}  // namespace

// Tests just the prefix, so a name such as "db.other" is accepted here and ends in the error at
// the bottom of the dispatcher.
bool is_schema_procedure(std::string_view name) {
  return name.starts_with("db.") || name.starts_with("apoc.meta.");
}

Rows run_schema_procedure(const CypherExecutor& executor, std::string_view name,
                          const PropMap& params, std::span<const YieldItem> yield_items) {
  const DirGraph& graph = executor.graph();
  if (name == "db.labels") return string_list_rows(sorted_labels(graph), yield_items);
  if (name == "db.relationshiptypes") {
    TARNEL_TRY(const std::vector<std::string> names, connection_type_rows(graph));
    return string_list_rows(names, yield_items);
  }
  if (name == "db.propertykeys") return string_list_rows(property_keys(graph), yield_items);
  if (name == "db.indexes") {
    return listing_rows(list_indexes(graph), yield_items, index_listing_column);
  }
  if (name == "db.constraints") {
    return listing_rows(schema_definition_rows(graph), yield_items, constraint_listing_column);
  }
  if (name == "db.graph_stats") return graph_stats_rows(graph, yield_items);
  if (name == "db.schema") return schema_rows(graph, yield_items);
  if (name == "db.schema.visualization") return schema_visualization_rows(graph, yield_items);
  // One function serves both names, so the name is passed along, together with the executor and
  // the parameters.
  if (name == "db.property_stats" || name == "db.property_uniqueness") {
    return property_statistics_rows(executor, name, params, yield_items);
  }
  if (name == "db.schema.nodetypeproperties" || name == "apoc.meta.nodetypeproperties") {
    // The two spellings share one builder; the flag tells it whether the "apoc." form was called.
    return typed_schema_rows(graph, TypedSchemaForm::Node, name.starts_with("apoc."), yield_items);
  }
  if (name == "db.schema.reltypeproperties" || name == "apoc.meta.reltypeproperties") {
    return typed_schema_rows(graph, TypedSchemaForm::Relationship, name.starts_with("apoc."),
                             yield_items);
  }
  // Despite its wording this is an ordinary returned error, not an abort. A new procedure of the
  // family needs a branch above, or its calls end here.
  return std::unexpected(EngineError::execution(
      fmt::format("internal error: entered unreachable code: non-schema procedure routed to schema "
                  "dispatcher: {}",
                  name)));
}

}  // namespace tarnel::engine::cypher
