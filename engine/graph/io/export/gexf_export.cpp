// GEXF 1.2 (draft): nodes labelled by title with type and title attributes, edges with their
// connection type.

#include <fmt/format.h>

#include "engine/datatypes/value_text.h"
#include "engine/graph/io/export/export_text.h"
#include "engine/graph/io/export/export_walk.h"
#include "engine/graph/io/export/graph_export.h"

namespace tarnel::engine {

namespace {

constexpr std::size_t kXmlReserve = 65536;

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
  if (auto done = append_xml_escaped(out, text); !done) return done;
  out += "\"/>\n";
  return {};
}

}  // namespace

std::expected<std::string, std::string> export_graph_gexf(const DirGraph& graph,
                                                          const CurrentSelection* selection) {
  ExportWalk walk(graph, selection);
  std::string out;
  out.reserve(kXmlReserve);
  out += kGexfHeader;

  out += "    <nodes>\n";
  for (std::uint32_t index : walk.node_list()) {
    auto node = walk.node(index);
    if (!node) return std::unexpected(std::move(node.error()));
    if (!node->has_value()) continue;
    const ExportNode& n = **node;
    const std::string title = value_to_export_text(n.title);
    fmt::format_to(std::back_inserter(out), "      <node id=\"{}\" label=\"", index);
    if (auto d = append_xml_escaped(out, title); !d) return std::unexpected(d.error());
    out += "\">\n        <attvalues>\n";
    if (auto d = append_attvalue(out, '0', n.type_name); !d) return std::unexpected(d.error());
    if (auto d = append_attvalue(out, '1', title); !d) return std::unexpected(d.error());
    out += "        </attvalues>\n      </node>\n";
  }
  out += "    </nodes>\n";

  out += "    <edges>\n";
  std::uint64_t written = 0;
  auto edges = walk.for_each_edge([&](const ExportEdge& e) -> std::expected<void, std::string> {
    fmt::format_to(std::back_inserter(out), "      <edge id=\"{}\" source=\"{}\" target=\"{}\">\n",
                   written, e.source, e.target);
    ++written;
    out += "        <attvalues>\n";
    if (auto d = append_attvalue(out, '0', e.type_name); !d) return d;
    out += "        </attvalues>\n      </edge>\n";
    return {};
  });
  if (!edges) return std::unexpected(std::move(edges.error()));
  out += "    </edges>\n";

  out += "  </graph>\n</gexf>\n";
  return out;
}

}  // namespace tarnel::engine
