#pragma once
// A grouping key that reads properties of one node variable (`n.section`, `split(n.name, '-')[0]`),
// read for each node as a node scan reads it (scan_eval.h): its slots resolved once per node type
// met and a stored text read in place, on a disk graph from the node's column, with the values the
// general evaluator gives. `lowered` is false (and the caller evaluates the key as before) where
// the graph does not allow the scan's reads to stand in for the evaluator's, or where some part of
// the key does not lower.
//
// Borrows the key, which must stay alive and unmoved. Thread safety: one per thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/row_scope.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"

namespace tarnel::engine::cypher {

class ScanNodeKey {
 public:
  ScanNodeKey(const DirGraph& graph, const std::string& variable, const Expression& key) {
    scan_eval::ScanLowering lowering{
        {}, variable, scan_eval::scan_lowering_allowed_with_disk_reads(graph)};
    if (!lowering.enabled) return;
    scan_eval::ScanExpr lowered = scan_eval::lower_scan_expr(lowering, key);
    if (!scan_eval::scan_expr_is_lowered(lowered)) return;
    expr_.emplace(std::move(lowered));
    context_.emplace(std::move(lowering.slot_names));
  }

  [[nodiscard]] bool lowered() const { return expr_.has_value(); }

  // The key's value for the node, failing as its evaluation fails; `row` binds the key's variable
  // to the node. Requires: lowered().
  [[nodiscard]] EvalResult read(const CypherExecutor& executor, std::uint32_t node,
                                const ResultRow& row) {
    const NodeView view = scan_eval::resolve_node_record(*context_, executor_graph(executor), node);
    return scan_eval::scan_eval_expr(*expr_, executor, *context_, view, row);
  }

 private:
  std::optional<scan_eval::ScanExpr> expr_;
  std::optional<scan_eval::ScanContext> context_;
};

}  // namespace tarnel::engine::cypher
