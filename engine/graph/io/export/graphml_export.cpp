// GraphML 1.0: every fact as a string datum under one of eight fixed keys.

#include <fmt/format.h>

#include "engine/datatypes/value_text.h"
#include "engine/graph/io/export/export_text.h"
#include "engine/graph/io/export/export_walk.h"
#include "engine/graph/io/export/graph_export.h"

namespace tarnel::engine {

namespace {

constexpr std::size_t kXmlReserve = 65536;

// The schemaLocation value holds a line feed: readers take it as the whitespace between the
// namespace and the location.
constexpr std::string_view kGraphmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"\n"
    "         xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "         xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns\n"
    "         http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n"
    "  <key id=\"node_type\" for=\"node\" attr.name=\"type\" attr.type=\"string\"/>\n"
    "  <key id=\"node_title\" for=\"node\" attr.name=\"title\" attr.type=\"string\"/>\n"
    "  <key id=\"node_id\" for=\"node\" attr.name=\"id\" attr.type=\"string\"/>\n"
    "  <key id=\"node_label\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
    "  <key id=\"node_properties\" for=\"node\" attr.name=\"properties\" "
    "attr.type=\"string\"/>\n"
    "  <key id=\"edge_type\" for=\"edge\" attr.name=\"connection_type\" attr.type=\"string\"/>\n"
    "  <key id=\"edge_properties\" for=\"edge\" attr.name=\"properties\" "
    "attr.type=\"string\"/>\n"
    "  <key id=\"edge_label\" for=\"edge\" attr.name=\"label\" attr.type=\"string\"/>\n"
    "  <graph id=\"G\" edgedefault=\"directed\">\n";

// `{"name":value,...}` of the given (name, value) entries.
template <class Entries, class ValueOf>
std::string property_text(const Entries& entries, ValueOf value_of) {
  std::string text = "{";
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) text += ',';
    first = false;
    append_json_string(text, entry.first);
    text += ':';
    append_export_value_text(text, value_of(entry.second));
  }
  text += '}';
  return text;
}

// One `      <data key="{key}">{escaped}</data>` line.
std::expected<void, std::string> append_data(std::string& out, std::string_view key,
                                             std::string_view text) {
  out += "      <data key=\"";
  out += key;
  out += "\">";
  if (auto done = append_xml_escaped(out, text); !done) return done;
  out += "</data>\n";
  return {};
}

}  // namespace

std::expected<std::string, std::string> export_graph_graphml(const DirGraph& graph,
                                                             const CurrentSelection* selection) {
  ExportWalk walk(graph, selection);
  std::string out;
  out.reserve(kXmlReserve);
  out += kGraphmlHeader;

  for (std::uint32_t index : walk.node_list()) {
    auto node = walk.node(index);
    if (!node) return std::unexpected(std::move(node.error()));
    if (!node->has_value()) continue;
    const ExportNode& n = **node;
    const std::string title = value_to_export_text(n.title);
    fmt::format_to(std::back_inserter(out), "    <node id=\"n{}\">\n", index);
    if (auto d = append_data(out, "node_type", n.type_name); !d) return std::unexpected(d.error());
    if (auto d = append_data(out, "node_title", title); !d) return std::unexpected(d.error());
    if (auto d = append_data(out, "node_label", title); !d) return std::unexpected(d.error());
    if (auto d = append_data(out, "node_id", value_to_export_text(n.id)); !d) {
      return std::unexpected(d.error());
    }
    if (walk.has_properties(n.view)) {
      const std::string props = property_text(walk.named_properties(n.view),
                                              [](const Value& v) -> const Value& { return v; });
      if (auto d = append_data(out, "node_properties", props); !d) {
        return std::unexpected(d.error());
      }
    }
    out += "    </node>\n";
  }

  std::uint64_t written = 0;
  auto edges = walk.for_each_edge([&](const ExportEdge& e) -> std::expected<void, std::string> {
    fmt::format_to(std::back_inserter(out), "    <edge id=\"e{}\" source=\"n{}\" target=\"n{}\">\n",
                   written, e.source, e.target);
    ++written;
    if (auto d = append_data(out, "edge_type", e.type_name); !d) return d;
    if (auto d = append_data(out, "edge_label", e.type_name); !d) return d;
    if (!e.properties->empty()) {
      const std::string props = property_text(walk.named_edge_properties(*e.properties),
                                              [](const Value* v) -> const Value& { return *v; });
      if (auto d = append_data(out, "edge_properties", props); !d) return d;
    }
    out += "    </edge>\n";
    return {};
  });
  if (!edges) return std::unexpected(std::move(edges.error()));

  out += "  </graph>\n</graphml>\n";
  return out;
}

}  // namespace tarnel::engine
