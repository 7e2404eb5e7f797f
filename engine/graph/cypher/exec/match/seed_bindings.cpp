/*
 * Carries the variables that stay in scope from one seed row into every row of a batch.
 */
#include "engine/graph/cypher/exec/match/seed_bindings.h"

namespace tarnel::engine::cypher {

void copy_seed_bindings(std::vector<ResultRow>& batch, const ResultRow& seed,
                        const std::vector<std::string>& carried) {
  for (ResultRow& row : batch) {
    for (const std::string& name : carried) {
      // The four lists are looked up independently, not as alternatives, so a name held in two of
      // them is copied into both, and a name found in none changes nothing.
      if (const std::uint32_t* node = bindings_get_node(seed.node_bindings, name)) {
        bindings_insert_node(row.node_bindings, name, *node);
      }
      if (const EdgeBinding* edge = bindings_get_edge(seed.edge_bindings, name)) {
        bindings_insert_edge(row.edge_bindings, name, *edge);
      }
      if (const PathBinding* path = bindings_get_path(seed.path_bindings, name)) {
        bindings_insert_path(row.path_bindings, name, *path);
      }
      if (const Value* value = bindings_get_value(seed.projected, name)) {
        bindings_insert_value(row.projected, name, *value);
      }
    }
  }
}

}  // namespace tarnel::engine::cypher
