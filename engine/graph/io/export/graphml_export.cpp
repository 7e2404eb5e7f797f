// GraphML 1.0: every fact as a string datum under one of eight fixed keys.

#include "engine/graph/io/export/document_buffer.h"
#include "engine/graph/io/export/export_text.h"
#include "engine/graph/io/export/export_walk.h"
#include "engine/graph/io/export/graph_export.h"

namespace tarnel::engine {

namespace {

constexpr std::size_t kGraphmlExportXmlReserve = 65536;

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

// Opens `{`, or separates the next entry of a property text with `,`.
void open_or_separate(std::string& text) { text += text.empty() ? '{' : ','; }

// One `      <data key="{key}">{escaped}</data>` line.
std::expected<void, std::string> append_data(std::string& out, std::string_view key,
                                             std::string_view text) {
  out += "      <data key=\"";
  // The key goes out unescaped, so it must be one of the plain ids declared in kGraphmlHeader;
  // only the text is escaped.
  out += key;
  out += "\">";
  if (auto done = append_xml_escaped(out, text); !done) return done;
  out += "</data>\n";
  return {};
}

}  // namespace

// Writes all nodes, then all edges, from one walk. Properties have no keys of their own: each
// node's or edge's properties are gathered into a single JSON-like text in `props` and stored as
// one datum.
std::expected<std::string, std::string> export_graph_graphml(const DirGraph& graph,
                                                             const CurrentSelection* selection) {
  ExportWalk walk(graph, selection);
  const std::size_t listed = walk.node_list().size();
  std::string out;
  DocumentBuffer buffer(out, kGraphmlExportXmlReserve);
  out += kGraphmlHeader;
  // The property text of one node or edge and the plain texts of a node, reused from one to the
  // next: `{"name":value,...}` is built whole, then escaped as a whole.
  std::string props;
  std::string title_text;
  std::string id_text;
  // Shared by the node and edge passes. It relies on `props` being empty before the first
  // property: the first call then opens with `{` and later ones with `,`, so names a and b give
  // `{"a":...,"b":...`. The closing brace is left to the caller, which alone knows when the
  // properties end.
  const auto add_property = [&](std::string_view name, const Value& value) {
    open_or_separate(props);
    append_json_string(props, name);
    props += ':';
    append_export_value_text(props, value);
  };

  buffer.begin_pass(listed);
  std::size_t done = 0;
  for (std::uint32_t index : walk.node_list()) {
    auto node = walk.node(index);
    if (!node) return std::unexpected(std::move(node.error()));
    buffer.after_item(++done);
    if (!node->has_value()) continue;
    const ExportNode& n = **node;
    const std::string_view title = export_plain_text(n.title(), title_text);
    // The prefixes keep the two kinds of id apart though their numbers overlap: node 3 is "n3" and
    // the fourth edge is "e3". Edge ends below must use the same "n" prefix to match.
    out += "    <node id=\"n";
    append_decimal(out, index);
    out += "\">\n";
    if (auto d = append_data(out, "node_type", n.type_name); !d) return std::unexpected(d.error());
    if (auto d = append_data(out, "node_title", title); !d) return std::unexpected(d.error());
    if (auto d = append_data(out, "node_label", title); !d) return std::unexpected(d.error());
    // The node's own id value is kept as a datum, since the id attribute above carries the graph
    // index instead.
    if (auto d = append_data(out, "node_id", export_plain_text(n.id(), id_text)); !d) {
      return std::unexpected(d.error());
    }
    props.clear();
    // The count includes stored properties without a name, which add_property never sees. A node
    // holding only such properties therefore leaves `props` empty and gets `{}`, while a node with
    // no stored properties gets no datum at all.
    if (walk.for_each_named_property(n.view, add_property) > 0) {
      if (props.empty()) props += '{';
      props += '}';
      if (auto d = append_data(out, "node_properties", props); !d) {
        return std::unexpected(d.error());
      }
    }
    out += "    </node>\n";
  }

  buffer.begin_pass(listed);
  std::uint64_t written = 0;
  // The template flag has the walk fetch the property lists of coming edges ahead of time, which
  // pays here because the callback reads them.
  auto edges = walk.for_each_edge<true>(
      [&](const ExportEdge& e) -> std::expected<void, std::string> {
        out += "    <edge id=\"e";
        append_decimal(out, written++);
        out += "\" source=\"n";
        append_decimal(out, e.source);
        out += "\" target=\"n";
        append_decimal(out, e.target);
        out += "\">\n";
        if (auto d = append_data(out, "edge_type", e.type_name); !d) return d;
        if (auto d = append_data(out, "edge_label", e.type_name); !d) return d;
        // Tests the stored list and not the names found, so an edge whose properties all lack a
        // name is written with `{}`, as for nodes.
        if (!e.properties->empty()) {
          // The buffer can be shared by all edges because each finished text is escaped into `out`
          // before the next edge clears it.
          props.clear();
          walk.for_each_named_edge_property(*e.properties, add_property);
          if (props.empty()) props += '{';
          props += '}';
          if (auto d = append_data(out, "edge_properties", props); !d) return d;
        }
        out += "    </edge>\n";
        return {};
      },
      [&](std::size_t sources) { buffer.after_item(sources); });
  if (!edges) return std::unexpected(std::move(edges.error()));

  out += "  </graph>\n</graphml>\n";
  return out;
}

}  // namespace tarnel::engine
