// D3-style node-and-link JSON.

#include "engine/graph/io/export/document_buffer.h"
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
// Differs from the node set: a link has no "id" or "title" member of its own, so properties with
// those names are written on links.
bool is_fixed_link_key(std::string_view name) {
  return name == "source" || name == "target" || name == "type";
}

}  // namespace

// Nodes must be written before links, because a link names its ends by their position in the
// "nodes" array, and that is known only once the node objects are out. The count of replaced
// sequences is summed over both passes.
std::expected<JsonExport, std::string> export_graph_json_counted(
    const DirGraph& graph, const CurrentSelection* selection) {
  ExportWalk walk(graph, selection);
  const std::size_t listed = walk.node_list().size();
  // Position of each written node object, by the node's place in the list.
  std::vector<std::uint32_t> positions(listed, ListedNodes::kNotListed);
  JsonExport result;
  std::string& out = result.text;
  std::uint64_t& replaced = result.replaced_invalid_utf8;
  DocumentBuffer buffer(out, kJsonReserve);
  out += "{\n  \"nodes\": [\n    ";

  buffer.begin_pass(listed);
  std::uint32_t written = 0;
  // Goes by place rather than by node index because `positions` is addressed by place. With the
  // list 8, 3, 5 and nothing at 3, positions become 0, kNotListed, 1, and an edge from 8 to 5 is
  // written as source 0, target 1.
  for (std::size_t place = 0; place < listed; ++place) {
    auto node = walk.node(walk.node_list()[place]);
    if (!node) return std::unexpected(std::move(node.error()));
    buffer.after_item(place + 1);
    if (!node->has_value()) continue;
    const ExportNode& n = **node;
    // Tests the objects written and not the place, so an empty first place does not lead to a
    // stray comma.
    if (written > 0) out += ",\n    ";
    out += "{\"id\":";
    replaced += append_export_value_text_utf8(out, n.id());
    out += ",\"type\":";
    replaced += append_json_string_utf8(out, n.type_name);
    out += ",\"title\":";
    replaced += append_export_value_text_utf8(out, n.title());
    (void)walk.for_each_named_property(n.view, [&](std::string_view name, const Value& value) {
      // A stored property with one of these names would repeat a member of the same object; the
      // value already written from the record stands.
      if (is_fixed_node_key(name)) return;
      out += ',';
      replaced += append_json_string_utf8(out, name);
      out += ':';
      replaced += append_export_value_text_utf8(out, value);
    });
    out += '}';
    positions[place] = written++;
  }

  out += "\n  ],\n  \"links\": [\n    ";
  buffer.begin_pass(listed);
  bool first_link = true;
  auto edges = walk.for_each_edge<true>(
      [&](const ExportEdge& e) -> std::expected<void, std::string> {
        // Indexing by place needs both ends to be listed, which the walk ensures for each edge it
        // hands over; place() would otherwise give kNotListed, far outside the vector.
        const std::uint32_t source = positions[walk.listed().place(e.source)];
        const std::uint32_t target = positions[walk.listed().place(e.target)];
        // An end that was listed but not written has no position to point at, so the link is left
        // out and the walk goes on.
        if (source == ListedNodes::kNotListed || target == ListedNodes::kNotListed) return {};
        // Links can be skipped above, so the separator depends on whether one has been written,
        // not on how many were visited.
        if (!first_link) out += ",\n    ";
        first_link = false;
        out += "{\"source\":";
        append_decimal(out, source);
        out += ",\"target\":";
        append_decimal(out, target);
        out += ",\"type\":";
        replaced += append_json_string_utf8(out, e.type_name);
        walk.for_each_named_edge_property(*e.properties,
                                          [&](std::string_view name, const Value& value) {
                                            if (is_fixed_link_key(name)) return;
                                            out += ',';
                                            replaced += append_json_string_utf8(out, name);
                                            out += ':';
                                            replaced += append_export_value_text_utf8(out, value);
                                          });
        out += '}';
        return {};
      },
      [&](std::size_t sources) { buffer.after_item(sources); });
  if (!edges) return std::unexpected(std::move(edges.error()));
  out += "\n  ]\n}";
  return result;
}

std::expected<std::string, std::string> export_graph_json(const DirGraph& graph,
                                                          const CurrentSelection* selection) {
  auto result = export_graph_json_counted(graph, selection);
  if (!result) return std::unexpected(std::move(result.error()));
  // The text is a member of `result`, so without the explicit move the whole document would be
  // copied.
  return std::move(result->text);
}

}  // namespace tarnel::engine
