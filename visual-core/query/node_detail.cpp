/*
 * Looks up one node and fills its detail in order: type name, bounded property cells, then the
 * shortened title. An unknown id is reported as a request error, while a type or property name
 * that cannot be resolved is a query error.
 */
#include "visual-core/query/node_detail.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "engine/base/utf8_characters.h"
#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/node_view_fields.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/query_cells/value_display_text.h"
#include "visual-core/records/node_property_cells.h"

namespace tarnel::visual {

std::expected<NodeDetail, CoreError> query_node_lookup(const engine::DirGraph& graph,
                                                       std::uint32_t slot, std::uint32_t node_id) {
  // A disk graph's records stay valid only while a read scope of its storage is open; every
  // return path below closes it.
  const auto read_scope = view_read_scope(graph);
  const std::optional<engine::NodeView> view = view_resolve_node(graph, node_id);
  if (!view) {
    return std::unexpected(
        CoreError::request(fmt::format("node {} is not in this graph", node_id)));
  }

  NodeDetail detail;
  detail.slot = slot;
  detail.node_id = node_id;
  auto type_name = graph.interner.resolve(view->record->node_type);
  if (!type_name) return std::unexpected(CoreError::query(std::move(type_name).error()));
  detail.node_type = std::string(*type_name);

  auto names = view_node_property_names(*view, graph.interner);
  if (!names) return std::unexpected(CoreError::query(std::move(names).error()));
  // Must come before the cells are cut to the limit, so that the names kept do not depend on
  // storage order.
  std::ranges::sort(*names);
  detail.properties = node_property_cells(*view, *names, kNodeDetailProperties);
  const auto returned = static_cast<std::uint32_t>(detail.properties.size());
  // The total counts names before the cut: 40 names give 32 returned of 40 and mark the bound as
  // truncated.
  const auto total = static_cast<std::uint32_t>(
      std::min<std::size_t>(names->size(), std::numeric_limits<std::uint32_t>::max()));
  detail.property_bound = BoundInfo{returned, total, returned < total};

  const engine::ValueLookup title = view_node_title(*view);
  // A node without a title gets an empty one, not an error.
  const std::string text = title.get() ? value_display_text(*title.get()) : std::string();
  // Turns the character limit into a byte offset, so the cut never splits a character: 5,000
  // two-byte characters give end 8,192 of 10,000 bytes, hence truncated.
  const std::size_t end = engine::prefix_bytes(text, kNodeDetailTitleCharacters);
  detail.title = text.substr(0, end);
  detail.title_truncated = end < text.size();
  return detail;
}

}  // namespace tarnel::visual
