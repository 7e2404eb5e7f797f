// GEXF 1.2 (draft): nodes labelled by title with type and title attributes, edges with their
// connection type.

#include "engine/graph/io/export/document_buffer.h"
#include "engine/graph/io/export/export_text.h"
#include "engine/graph/io/export/export_walk.h"
#include "engine/graph/io/export/graph_export.h"

namespace tarnel::engine {

namespace {

constexpr std::size_t kXmlReserve = 65536;

// The attribute ids declared here are what append_attvalue refers to. Node and edge attributes are
// numbered apart, so "0" means the type on a node and the connection type on an edge.
constexpr std::string_view kGexfHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gexf xmlns=\"http://www.gexf.net/1.2draft\"\n"
    "      xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "      xsi:schemaLocation=\"http://www.gexf.net/1.2draft "
    "http://www.gexf.net/1.2draft/gexf.xsd\"\n"
    "      version=\"1.2\">\n"
    "  <meta>\n"
    "    <creator>tarnel</creator>\n"
    "    <description>Exported from Quorvane</description>\n"
    "  </meta>\n"
    "  <graph mode=\"static\" defaultedgetype=\"directed\">\n"
    "    <attributes class=\"node\">\n"
    "      <attribute id=\"0\" title=\"type\" type=\"string\"/>\n"
    "      <attribute id=\"1\" title=\"title\" type=\"string\"/>\n"
    "    </attributes>\n"
    "    <attributes class=\"edge\">\n"
    "      <attribute id=\"0\" title=\"connection_type\" type=\"string\"/>\n"
    "    </attributes>\n";

// One `          <attvalue for="{n}" value="{escaped}"/>` line.
std::expected<void, std::string> append_attvalue(std::string& out, char id, std::string_view text) {
  out += "          <attvalue for=\"";
  out += id;
  out += "\" value=\"";
  // A refused text leaves a half-written line in `out`, so the caller has to give up the whole
  // document on error rather than carry on appending.
  if (auto done = append_xml_escaped(out, text); !done) return done;
  out += "\"/>\n";
  return {};
}

}  // namespace

// Writes the nodes and then the edges from one ExportWalk, so both passes rest on the same node
// list. The first error from either pass ends the export, and the text built so far goes with the
// local `out`.
std::expected<std::string, std::string> export_graph_gexf(const DirGraph& graph,
                                                          const CurrentSelection* selection) {
  ExportWalk walk(graph, selection);
  const std::size_t listed = walk.node_list().size();
  std::string out;
  DocumentBuffer buffer(out, kXmlReserve);
  out += kGexfHeader;

  out += "    <nodes>\n";
  buffer.begin_pass(listed);
  std::string title_text;
  std::size_t done = 0;
  for (std::uint32_t index : walk.node_list()) {
    auto node = walk.node(index);
    if (!node) return std::unexpected(std::move(node.error()));
    // Counted before the check for an empty place, so progress follows list places and not nodes
    // written: with three listed and the second empty, the buffer still hears 1, 2, 3.
    buffer.after_item(++done);
    if (!node->has_value()) continue;
    const ExportNode& n = **node;
    // Written twice below, as the label and as attribute "1"; both uses come before `title_text`
    // is filled again for the next node.
    const std::string_view title = export_plain_text(n.title(), title_text);
    out += "      <node id=\"";
    append_decimal(out, index);
    out += "\" label=\"";
    if (auto d = append_xml_escaped(out, title); !d) return std::unexpected(d.error());
    out += "\">\n        <attvalues>\n";
    if (auto d = append_attvalue(out, '0', n.type_name); !d) return std::unexpected(d.error());
    if (auto d = append_attvalue(out, '1', title); !d) return std::unexpected(d.error());
    out += "        </attvalues>\n      </node>\n";
  }
  out += "    </nodes>\n";

  out += "    <edges>\n";
  buffer.begin_pass(listed);
  // Edge ids are made up here in written order, so three edges get 0, 1 and 2.
  std::uint64_t written = 0;
  auto edges = walk.for_each_edge(
      [&](const ExportEdge& e) -> std::expected<void, std::string> {
        out += "      <edge id=\"";
        append_decimal(out, written++);
        out += "\" source=\"";
        // Both ends are graph indices, the same numbers the node pass wrote as ids. Nodes 4 and 9
        // keep those ids, and their edge reads source 4, target 9.
        append_decimal(out, e.source);
        out += "\" target=\"";
        append_decimal(out, e.target);
        out += "\">\n        <attvalues>\n";
        // Returning the error from the callback stops the walk, which hands it back through
        // `edges`.
        if (auto d = append_attvalue(out, '0', e.type_name); !d) return d;
        out += "        </attvalues>\n      </edge>\n";
        return {};
      },
      [&](std::size_t sources) { buffer.after_item(sources); });
  if (!edges) return std::unexpected(std::move(edges.error()));
  out += "    </edges>\n";

  out += "  </graph>\n</gexf>\n";
  return out;
}

}  // namespace tarnel::engine
