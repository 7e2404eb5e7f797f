#pragma once
// The test of one visited relationship against a condition compiled before the run (the
// `predicate` of an edge pattern's `RelEdgeFilter`), so that the matcher rejects relationships
// that cannot match without building a row. The answer is three-valued; the matcher follows a
// relationship only on True.
//
//   - `And` of nothing is True, `Or` of nothing False; the first False (True) decides, otherwise
//     Unknown when some operand was Unknown. `Not` keeps Unknown.
//   - `Property` finds the property by its interned key; absent or Null is Unknown. `Eq`/`Ne` use
//     the three-valued equality; the orderings use the predicate order with the stored value on
//     the left, and two values without a common order are False when both are numbers, else
//     Unknown; the text tests need two texts and are False otherwise.
//   - The node tests are never Unknown. `StartNodeIsPeer` (`EndNodeIsPeer`) holds for a self-loop
//     or when the walk reaches the peer through the relationship's start (end) node.
//
// Pure: callable from every expansion worker at once. A relationship's properties come from its
// record when the walk has one, else from the backend by key (`EdgePropertyReader`), so a disk
// relationship's properties are read in the mapped file, one property at a time, without a record.

#include <cstdint>

#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/values/tri_bool.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_record.h"

namespace tarnel::engine::cypher {

// Where a condition finds the properties of the relationship under test: a record's list, or the
// backend's relationship `edge`, read by key (borrowed from the backend: see
// `backend_edge_property_borrowed`).
class EdgePropertyReader {
 public:
  explicit EdgePropertyReader(const EdgeProperties& properties) : properties_(&properties) {}
  EdgePropertyReader(const GraphBackend& backend, std::uint32_t edge)
      : backend_(&backend), edge_(edge) {}

  // The first value under `key`; null when absent. Valid until the next call.
  [[nodiscard]] const Value* find(InternedKey key);

 private:
  const EdgeProperties* properties_ = nullptr;
  const GraphBackend* backend_ = nullptr;
  std::uint32_t edge_ = 0;
};

// `peer_is_start`: the walk arrives at the peer through the relationship's stored start node.
// The reader of a cursor step: the step's record when it carries one, else the backend by key.
[[nodiscard]] inline EdgePropertyReader step_property_reader(const GraphBackend& backend,
                                                             const EdgeCursorStep& step) {
  return step.record != nullptr ? EdgePropertyReader(step.record->properties)
                                : EdgePropertyReader(backend, step.edge.edge);
}

[[nodiscard]] TriBool eval_property_condition(const EdgeFilterPredicate& condition,
                                              std::uint64_t type_key, bool peer_is_start,
                                              std::uint32_t start, std::uint32_t end,
                                              const EdgeProperties& properties);
[[nodiscard]] TriBool eval_property_condition(const EdgeFilterPredicate& condition,
                                              std::uint64_t type_key, bool peer_is_start,
                                              std::uint32_t start, std::uint32_t end,
                                              EdgePropertyReader& properties);

}  // namespace tarnel::engine::cypher
