#pragma once
// Which slots of an embedding store a vector search may return, and where each lands in the
// retrieval's source.
//
// A Whole filter admits every slot at the source position equal to its slot number: the source is
// the store's own node list in slot order. A Keyed filter maps node indexes to source positions;
// it is `aligned` when the source rows list exactly the store's key nodes in slot order.
//
// Pure functions over borrowed data; any thread may call them.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/indexes/embedding_store.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

struct PopulationFilter {
  struct Keyed {
    std::unordered_map<std::uint32_t, std::uint32_t> positions;  // node index → source position
    bool aligned = false;
  };

  bool whole = true;
  Keyed keyed;  // read only when `whole` is false

  [[nodiscard]] static PopulationFilter make_whole() { return {}; }
  [[nodiscard]] static PopulationFilter make_keyed(Keyed keyed) {
    PopulationFilter filter;
    filter.whole = false;
    filter.keyed = std::move(keyed);
    return filter;
  }
};

// The keyed filter of materialised rows: every row must bind `variable` to a distinct live node of
// the type `type_name` (byte for byte) that has a slot in `store`; `first_node` is the node row 0
// binds. None when a row does not. Positions follow the rows' order.
[[nodiscard]] std::optional<PopulationFilter> resolve_vector_keys(
    const CypherExecutor& executor, std::string_view variable, std::string_view type_name,
    const EmbeddingStore& store, std::uint32_t first_node, std::span<const ResultRow> rows);

// Whether the filter admits every slot of the store.
[[nodiscard]] bool filter_covers_store(const EmbeddingStore& store, const PopulationFilter& filter);

}  // namespace tarnel::engine::cypher
