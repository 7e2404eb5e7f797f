/*
 * Looks up property names on one node view and returns name and cell pairs in the order given,
 * stopping once enough are gathered.
 */
#include "visual-core/records/node_property_cells.h"

#include "visual-core/graph_reads/node_view_fields.h"
#include "visual-core/query_cells/bounded_cell.h"

namespace tarnel::visual {

std::vector<std::pair<std::string, RecordCell>> node_property_cells(
    const engine::NodeView& view, std::span<const std::string_view> names, std::size_t count) {
  std::vector<std::pair<std::string, RecordCell>> pairs;
  for (const std::string_view name : names) {
    // The limit counts pairs, not names read: with a count of 2 and an overlong first name, the
    // second and third are returned.
    if (pairs.size() >= count) break;
    if (name.size() > kNodePropertyNameBytes) continue;
    const engine::ValueLookup found =
        view_node_stored_property(view, engine::InternedKey::of(name));
    const engine::Value* value = found.get();
    pairs.emplace_back(std::string(name), value ? cell_from_value(*value) : RecordCell::missing());
  }
  return pairs;
}

}  // namespace tarnel::visual
