#pragma once
// How MATCH and OPTIONAL MATCH prepare the node bindings under which a pattern is matched for one
// incoming row: from the clause's node anchors, and from what the row already holds as projected
// nodes or bound and projected relationships.
//
// A returned list is a copy of the row's node bindings followed by the added (name, node) entries
// in the order they were added. None means nothing had to be added: the matcher then uses the
// row's own node bindings, so the common case copies nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

using NodeAnchor = std::pair<std::string, std::uint32_t>;

// A deep copy of the row: the four binding lists in the same order.
[[nodiscard]] ResultRow clone_binding_row(const ResultRow& row);

// The anchors the row does not bind yet, appended to its node bindings. The row's own binding
// wins over an anchor of the same name, even when it names another node.
[[nodiscard]] std::optional<Bindings<std::uint32_t>> merge_node_anchors(
    std::span<const NodeAnchor> anchors, const Bindings<std::uint32_t>& row_nodes);

// The pattern's node variables that the row holds only as projected nodes, and the end nodes of
// single-hop edges whose variable the row binds to an edge or holds as a relationship, following
// the edge's direction (an undirected edge pre-binds nothing).
[[nodiscard]] std::optional<Bindings<std::uint32_t>> promote_row_nodes_for_pattern(
    std::span<const PatternElement> elements, const ResultRow& row);

// Adds (variable of `element`, node) to `added`, created from `row_nodes` on demand, unless the
// element is no named node pattern or its name is bound already.
void add_new_binding_name(const Bindings<std::uint32_t>& row_nodes,
                          std::optional<Bindings<std::uint32_t>>& added,
                          const PatternElement* element, std::uint32_t node);

// What one pattern of a MATCH-like clause is matched under for one row: its elements with the
// row's references bound (hydrate_row_node_properties; the pattern's own when it reads nothing of
// the row), and the row itself
// or, when anchors or promoted nodes add node bindings, a row holding only those bindings.
// Borrows the pattern and the row, which must outlive it.
class PatternRowRun {
 public:
  [[nodiscard]] const std::vector<PatternElement>& elements() const {
    return resolved_ ? *resolved_ : *original_;
  }
  [[nodiscard]] const ResultRow& row() const { return run_row_ ? *run_row_ : *row_; }

 private:
  friend Result<PatternRowRun, EngineError> prepare_pattern_row_run(const CypherExecutor&,
                                                                    const Pattern&,
                                                                    std::span<const NodeAnchor>,
                                                                    const ResultRow&);
  const std::vector<PatternElement>* original_ = nullptr;
  const ResultRow* row_ = nullptr;
  std::optional<std::vector<PatternElement>> resolved_;
  std::optional<ResultRow> run_row_;
};

[[nodiscard]] Result<PatternRowRun, EngineError> prepare_pattern_row_run(
    const CypherExecutor& executor, const Pattern& pattern, std::span<const NodeAnchor> anchors,
    const ResultRow& row);

}  // namespace tarnel::engine::cypher
