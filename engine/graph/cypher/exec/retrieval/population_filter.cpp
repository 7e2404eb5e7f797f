/*
 * Turns the rows' node bindings into a keyed filter through the shared candidate resolver, whose
 * refusal yields no filter, and tells whether a given filter leaves a slot of the store out.
 */
#include "engine/graph/cypher/exec/retrieval/population_filter.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/values/vector_candidates.h"

namespace tarnel::engine::cypher {

std::optional<PopulationFilter> resolve_vector_keys(
    const CypherExecutor& executor, std::string_view variable, std::string_view type_name,
    const EmbeddingStore& store, std::uint32_t first_node, std::span<const ResultRow> rows) {
  std::vector<CandidateEntry> entries;
  entries.reserve(rows.size());
  for (const ResultRow& row : rows) entries.push_back(row.node_bindings);
  std::optional<VectorCandidates> candidates =
      resolve_vector_candidates(executor.graph(), variable, type_name, store, first_node, entries);
  if (!candidates) return std::nullopt;
  PopulationFilter::Keyed keyed;
  keyed.positions = std::move(candidates->positions);
  keyed.aligned = candidates->aligned;
  return PopulationFilter::make_keyed(std::move(keyed));
}

bool filter_covers_store(const EmbeddingStore& store, const PopulationFilter& filter) {
  if (filter.whole || filter.keyed.aligned) return true;
  // A map with fewer keys than the store has slots is rejected without the walk, say 3 keys
  // against 5 slots.
  if (filter.keyed.positions.size() < store.slot_nodes.size()) return false;
  // Extra keys do no harm: the test asks about slots, one missing node being enough to fail.
  for (const std::uint32_t node : store.slot_nodes) {
    if (!filter.keyed.positions.contains(node)) return false;
  }
  return true;
}

}  // namespace tarnel::engine::cypher
