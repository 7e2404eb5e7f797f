// D3-style node-and-link JSON.

#include <unordered_map>

#include <fmt/format.h>

#include "engine/graph/io/export/export_text.h"
#include "engine/graph/io/export/export_walk.h"
#include "engine/graph/io/export/graph_export.h"

namespace tarnel::engine {

namespace {

constexpr std::size_t kJsonReserve = 32768;

// Names that the fixed members of an object already carry.
bool is_fixed_node_key(std::string_view name) {
  return name == "id" || name == "type" || name == "title";
}
bool is_fixed_link_key(std::string_view name) {
  return name == "source" || name == "target" || name == "type";
}

// Each object on its own line, four spaces in.
void append_joined(std::string& out, const std::vector<std::string>& objects) {
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i > 0) out += ",\n    ";
    out += objects[i];
  }
}

}  // namespace

std::expected<std::string, std::string> export_graph_json(const DirGraph& graph,
                                                          const CurrentSelection* selection) {
  ExportWalk walk(graph, selection);
  std::unordered_map<std::uint32_t, std::uint64_t> positions;
  positions.reserve(walk.node_list().size());
  std::vector<std::string> node_objects;
  node_objects.reserve(walk.node_list().size());

  for (std::uint32_t index : walk.node_list()) {
    auto node = walk.node(index);
    if (!node) return std::unexpected(std::move(node.error()));
    if (!node->has_value()) continue;
    const ExportNode& n = **node;
    std::string object = "{\"id\":";
    append_export_value_text(object, n.id);
    object += ",\"type\":";
    append_json_string(object, n.type_name);
    object += ",\"title\":";
    append_export_value_text(object, n.title);
    for (const auto& [name, value] : walk.named_properties(n.view)) {
      if (is_fixed_node_key(name)) continue;
      object += ',';
      append_json_string(object, name);
      object += ':';
      append_export_value_text(object, value);
    }
    object += '}';
    positions[index] = node_objects.size();
    node_objects.push_back(std::move(object));
  }

  std::vector<std::string> link_objects;
  auto edges = walk.for_each_edge([&](const ExportEdge& e) -> std::expected<void, std::string> {
    const auto source = positions.find(e.source);
    const auto target = positions.find(e.target);
    if (source == positions.end() || target == positions.end()) return {};
    std::string object;
    fmt::format_to(std::back_inserter(object),
                   "{{\"source\":{},\"target\":{},\"type\":", source->second, target->second);
    append_json_string(object, e.type_name);
    for (const auto& [name, value] : walk.named_edge_properties(*e.properties)) {
      if (is_fixed_link_key(name)) continue;
      object += ',';
      append_json_string(object, name);
      object += ':';
      append_export_value_text(object, *value);
    }
    object += '}';
    link_objects.push_back(std::move(object));
    return {};
  });
  if (!edges) return std::unexpected(std::move(edges.error()));

  std::string out;
  out.reserve(kJsonReserve);
  out += "{\n  \"nodes\": [\n    ";
  append_joined(out, node_objects);
  out += "\n  ],\n  \"links\": [\n    ";
  append_joined(out, link_objects);
  out += "\n  ]\n}";
  return out;
}

}  // namespace tarnel::engine
