#pragma once
// A WHERE over the properties of a lone node pattern's node, such as
// MATCH (p:Package) WHERE p.name ENDS WITH '-dev' AND p.name CONTAINS 'gtk', decided on the node's
// row before any row is made for it: where the node's type keeps its cells in place (a disk
// graph's nodes, or a slot graph's columnar nodes, scan_row_program.h) and the condition compiles
// to a row program on that type's store (text tests of string columns, integer comparisons,
// IS [NOT] NULL and their AND, OR, XOR and NOT), the program answers what the WHERE step would.
// A node it rejects then costs no row, and one it keeps needs no evaluation.
//
// `decide` answers none (the caller evaluates the row as before) for a pattern that is not one
// node with a variable, a graph where scan lowering is not allowed, a condition that reads
// anything but the node's properties or does not compile on the node's type, a node that is not
// read in place, and a row the program leaves undecided (a "name" or type-name alias without a
// stored value).
//
// Borrows the condition, which must stay alive and unmoved. Thread safety: one per thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"
#include "engine/graph/cypher/exec/row_program/scan_row_program.h"

namespace tarnel::engine::cypher {

class NodeRowCondition {
 public:
  // Requires: `condition` constant-folded, as the WHERE step folds it.
  NodeRowCondition(const DirGraph& graph, const Pattern& pattern, const Predicate& condition);

  NodeRowCondition(const NodeRowCondition&) = delete;
  NodeRowCondition& operator=(const NodeRowCondition&) = delete;

  // Whether the condition may decide any node at all.
  [[nodiscard]] bool lowered() const { return rows_.has_value(); }

  // The condition's answer (true only when it holds) for the node the match binds to the
  // pattern's variable, or none when the general evaluation must decide.
  [[nodiscard]] std::optional<bool> decide(const PatternMatch& match);

 private:
  std::string variable_;
  std::optional<scan_eval::ScanPredicate> lowered_;
  std::vector<std::string> slot_names_;
  std::optional<scan_eval::DiskRowFilter> rows_;  // borrows `lowered_` and `slot_names_`
};

}  // namespace tarnel::engine::cypher
