/*
 * Lowers the WHERE of a single-node pattern once, in the constructor, then answers it per match by
 * seeking the bound node's row and running the lowered test. An engaged `rows_` marks success:
 * each early return in the constructor leaves it empty, and `decide` then answers none.
 */
#include "engine/graph/cypher/exec/match/node_row_condition.h"

#include <utility>

namespace tarnel::engine::cypher {

NodeRowCondition::NodeRowCondition(const DirGraph& graph, const Pattern& pattern,
                                   const Predicate& condition) {
  if (pattern.elements.size() != 1) return;
  const NodePattern* node = pattern.elements.front().node();
  if (node == nullptr || !node->variable) return;
  scan_eval::ScanLowering lowering{
      {}, *node->variable, scan_eval::scan_lowering_allowed_with_disk_reads(graph)};
  if (!lowering.enabled) return;
  lowered_ = scan_eval::lower_scan_predicate(lowering, condition);
  if (!scan_eval::scan_predicate_is_lowered(*lowered_)) return;
  variable_ = *node->variable;
  slot_names_ = std::move(lowering.slot_names);
  // Comes last because it points at `lowered_` and `slot_names_`, which must already hold their
  // final contents.
  rows_.emplace(&*lowered_, slot_names_, graph);
}

std::optional<bool> NodeRowCondition::decide(const PatternMatch& match) {
  if (!rows_) return std::nullopt;
  for (const MatchBinding& binding : match.bindings) {
    if (binding.name != variable_) continue;
    const std::optional<std::uint32_t> node = binding_node(binding.value);
    if (!node || !rows_->seek(*node)) return std::nullopt;
    const std::optional<scan_eval::Truth> holds = rows_->test();
    if (!holds) return std::nullopt;
    // Any truth value but True rejects the node, while none above leaves the decision to the
    // caller.
    return *holds == scan_eval::Truth::True;
  }
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
