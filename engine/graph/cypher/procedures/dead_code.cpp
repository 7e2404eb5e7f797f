// dead_code: the `Function` nodes that nothing uses. A function is used when an edge of one of the
// five use types reaches it, when it decorates something, or when it is an entry point by name
// (main, or a dunder name such as __init__); tests and, on request, public functions are left out.

#include <optional>
#include <string_view>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/procedures/analysis_procedures.h"
#include "engine/graph/cypher/procedures/procedure_params.h"
#include "engine/graph/cypher/procedures/rule_params.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher {
namespace {

bool is_inbound_use(std::uint64_t type) {
  using namespace code_graph;
  return type == kCalls.value() || type == kHandles.value() || type == kReferencesFn.value() ||
         type == kDecorates.value() || type == kImplementedBy.value();
}

bool is_public_visibility(std::string_view text) {
  return text == "pub" || text == "public" || text == "export" || text == "exported";
}

// The last segment of a qualified name: the text after the last '.' or ':'.
std::string_view last_segment(std::string_view id) {
  const std::size_t cut = id.find_last_of(".:");
  return cut == std::string_view::npos ? id : id.substr(cut + 1);
}

bool is_entry_point(std::string_view id) {
  const std::string_view segment = last_segment(id);
  if (segment == "main") return true;
  return segment.size() >= 2 && segment.starts_with("__") && segment.ends_with("__");
}

bool is_true(const std::optional<Value>& value) {
  return value && value->kind() == ValueKind::Boolean && value->as_boolean();
}

bool has_edge_where(const DirGraph& graph, std::uint32_t node, Direction direction,
                    bool (*wanted)(std::uint64_t)) {
  NodeEdgeCursor cursor = backend_node_edges(graph.backend, node, direction);
  while (const auto step = cursor.next()) {
    if (wanted(step->edge.connection_type)) return true;
  }
  return false;
}

bool is_decorates(std::uint64_t type) { return type == code_graph::kDecorates.value(); }

}  // namespace

AnalysisRows dead_code(const DirGraph& graph, const PropMap& params,
                       std::span<const YieldItem> yield_items) {
  auto node_column = required_yield_column(yield_items, "dead_code", "node");
  if (!node_column) return std::unexpected(EngineError::execution(std::move(node_column).error()));
  const bool exclude_public = param_flag(params, "exclude_public");
  const bool include_tests = param_flag(params, "include_tests");
  std::vector<ResultRow> rows;
  const std::optional<TypeNodeList> functions =
      type_index_lookup(graph.type_index, code_graph::kFunction);
  if (!functions) return rows;
  for (const std::uint32_t node : *functions) {
    const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
    if (!view) continue;
    if (!include_tests && is_true(node_column_property_value(*view, code_graph::kIsTest))) {
      continue;
    }
    if (exclude_public) {
      const std::optional<Value> visibility =
          node_column_property_value(*view, code_graph::kVisibility);
      if (visibility && visibility->kind() == ValueKind::String &&
          is_public_visibility(visibility->as_string())) {
        continue;
      }
    }
    const ValueLookup id = node_view_id(*view);
    if (const Value* text = id.get();
        text != nullptr && text->kind() == ValueKind::String && is_entry_point(text->as_string())) {
      continue;
    }
    if (has_edge_where(graph, node, Direction::Incoming, is_inbound_use)) continue;
    if (has_edge_where(graph, node, Direction::Outgoing, is_decorates)) continue;
    rows.push_back(single_node_row(*node_column, node));
  }
  return rows;
}

}  // namespace tarnel::engine::cypher
