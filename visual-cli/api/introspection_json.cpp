#include "visual-cli/api/introspection_json.h"

#include <string>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/procedures/schema_listings.h"
#include "engine/graph/introspection/schema_overview.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_counts.h"

namespace tarnel::server {

namespace {

namespace json = engine::json;
namespace cypher = engine::cypher;

json::Value schema_text_list(const std::vector<std::string>& texts) {
  json::Array out;
  for (const auto& text : texts) out.emplace_back(text);
  return out;
}

// The listing of one index: "{type}.{properties}" with its kind's tag; an equality or composite
// index, the plain kind, carries none (its properties joined by commas).
std::string index_text(const cypher::IndexListing& index) {
  if (index.state == "DEFERRED") return index.name + " [deferred]";
  const char* tag = "";
  switch (index.kind) {
    case cypher::IndexKind::Vector:
      tag = " [vector]";
      break;
    case cypher::IndexKind::Range:
      tag = " [range]";
      break;
    case cypher::IndexKind::Text:
      tag = " [text]";
      break;
    case cypher::IndexKind::Equality:
    case cypher::IndexKind::Composite:
      break;
  }
  std::string text = index.labels_or_types.empty() ? std::string() : index.labels_or_types.front();
  text += '.';
  for (std::size_t i = 0; i < index.properties.size(); ++i) {
    if (i > 0) text += ',';
    text += index.properties[i];
  }
  return text + tag;
}

}  // namespace

std::expected<json::Value, std::string> introspection_to_json(const engine::DirGraph& graph) {
  auto connections = engine::schema_overview_rows(graph);
  if (!connections) return std::unexpected(engine::fmt_engine_error(connections.error()));

  json::Array node_types;
  for (const auto& type : engine::schema_overview_text(graph)) {
    json::Object properties;
    for (const auto& [name, recorded] : type.properties) properties.insert(name, recorded);
    json::Object entry;
    entry.insert("type", type.name);
    entry.insert("count", json::Number::from_u64(type.node_count));
    entry.insert("properties", std::move(properties));
    node_types.emplace_back(std::move(entry));
  }
  json::Array connection_types;
  for (const auto& type : *connections) {
    json::Object entry;
    entry.insert("type", type.name);
    entry.insert("count", json::Number::from_u64(type.edge_count));
    entry.insert("source_types", schema_text_list(type.source_types));
    entry.insert("target_types", schema_text_list(type.target_types));
    entry.insert("property_names", schema_text_list(type.properties));
    connection_types.emplace_back(std::move(entry));
  }
  json::Array indexes;
  for (const auto& index : cypher::list_indexes(graph)) {
    indexes.emplace_back(index_text(index));
  }
  json::Object schema;
  schema.insert("node_types", std::move(node_types));
  schema.insert("connection_types", std::move(connection_types));
  schema.insert("indexes", std::move(indexes));
  schema.insert("node_count", json::Number::from_u64(engine::backend_node_count(graph.backend)));
  schema.insert("edge_count", json::Number::from_u64(engine::backend_edge_count(graph.backend)));
  return json::Value(std::move(schema));
}

}  // namespace tarnel::server
