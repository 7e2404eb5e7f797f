/*
 * Fills the gaps in a query part's rows from an outer row and turns a star return into explicit
 * items. Names are all that links the two sides, and a binding the part made itself wins over the
 * outer one.
 */
#include "engine/graph/cypher/exec/subquery/subquery_bindings.h"

#include <algorithm>
#include <utility>

#include "engine/graph/cypher/parser/return_columns.h"

namespace tarnel::engine::cypher {
namespace {

bool binds(const ResultRow& row, const std::string& name) {
  return bindings_get_node(row.node_bindings, name) != nullptr ||
         bindings_get_edge(row.edge_bindings, name) != nullptr ||
         bindings_get_path(row.path_bindings, name) != nullptr ||
         bindings_get_value(row.projected, name) != nullptr;
}

}  // namespace

void reattach_imported_bindings(std::vector<ResultRow>& rows, const ResultRow& outer_row,
                                std::span<const std::string> names) {
  for (ResultRow& row : rows) {
    for (const std::string& name : names) {
      // The test covers every kind of binding: a row with a projected value x does not also
      // receive an outer node x.
      if (binds(row, name)) continue;
      if (const auto* node = bindings_get_node(outer_row.node_bindings, name)) {
        bindings_insert_node(row.node_bindings, name, *node);
      } else if (const auto* edge = bindings_get_edge(outer_row.edge_bindings, name)) {
        bindings_insert_edge(row.edge_bindings, name, *edge);
      } else if (const auto* path = bindings_get_path(outer_row.path_bindings, name)) {
        bindings_insert_path(row.path_bindings, name, *path);
      } else if (const auto* value = bindings_get_value(outer_row.projected, name)) {
        bindings_insert_value(row.projected, name, *value);
      }
    }
  }
}

Result<std::vector<ReturnItem>, EngineError> subquery_star_items(
    std::span<const Clause> clauses, std::size_t clause_count,
    const std::vector<std::string>& visible, const std::vector<std::string>& imported) {
  // The count is clamped, so asking for 5 clauses out of 3 takes all 3 and does not run past the
  // end.
  const std::vector<Clause> part(clauses.begin(),
                                 clauses.begin() + std::min(clause_count, clauses.size()));
  std::vector<std::string> scope = visible;
  std::sort(scope.begin(), scope.end());
  std::vector<std::string> kept = imported;
  std::sort(kept.begin(), kept.end());
  auto columns = check_union_column_names(part, scope, kept);
  if (!columns) return std::unexpected(EngineError::execution(std::move(columns).error()));
  std::vector<ReturnItem> items;
  items.reserve(columns->size());
  for (std::string& name : *columns) {
    // Braced initializers are evaluated from left to right, so the name is copied into the
    // expression before it is moved into the second field. Swapping the fields would leave the
    // expression with a moved-from name.
    items.push_back(ReturnItem{Expression(Expression::Variable{name}), std::move(name)});
  }
  return items;
}

}  // namespace tarnel::engine::cypher
