#pragma once
// The strict check of the node types and property keys written in a query's patterns. Unlike the
// lint, which only warns, it refuses the query:
//   - a property key in a node pattern's map that the node's type lacks (every pattern: MATCH,
//     OPTIONAL MATCH, EXISTS, CREATE and MERGE), with a hint when a CREATE or MERGE value was a
//     null literal, since MERGE cannot key on null;
//   - only while the graph's schema is locked, a MATCH, OPTIONAL MATCH or EXISTS label that no
//     node type, type index entry or secondary label knows.
// Patterns are reached in clause order: MATCH patterns then their WHERE, WHERE, FILTER and the
// WHERE of WITH, UNION parts and CALL { } bodies recursively, CREATE patterns and the MERGE
// pattern; inside a predicate AND, OR, XOR, NOT and EXISTS (its patterns, then its WHERE). The
// first refusal ends the walk.
//
// Pure functions over a graph that is only read; any thread may call them.

#include <expected>
#include <span>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

using NodeTypeCheck = std::expected<void, EngineError::Schema>;

// The elements of a MATCH, OPTIONAL MATCH or EXISTS pattern: with a locked schema, every label
// (the alternatives, else the label, then the extra labels) must be known; every property key of
// a labelled node must be known to its label (with alternatives, to any of them).
[[nodiscard]] NodeTypeCheck validate_node_types(const DirGraph& graph,
                                                std::span<const PatternElement> elements);

// The elements of a CREATE or MERGE pattern: every property key of a labelled node must be known
// to its label.
[[nodiscard]] NodeTypeCheck validate_node_types(const DirGraph& graph,
                                                std::span<const CreateElement> elements);

// The first refusal among every pattern reachable from the clauses.
[[nodiscard]] NodeTypeCheck walk_validate_node_types(const std::vector<Clause>& clauses,
                                                     const DirGraph& graph);

// The first refusal among the EXISTS patterns reachable through AND, OR, XOR and NOT.
[[nodiscard]] NodeTypeCheck walk_validate_predicate_node_types(const Predicate& predicate,
                                                               const DirGraph& graph);

}  // namespace tarnel::engine::cypher
