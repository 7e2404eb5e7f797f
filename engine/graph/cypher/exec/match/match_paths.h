#pragma once
// Path variables of MATCH and OPTIONAL MATCH: p = (a)-[r]->(b)-[*1..3]->(c) names the whole walk
// of one pattern of the clause. The walk is bound on a row right when a match of that pattern is
// bound into it, so each assignment gets its own pattern's walk (never another pattern's fixed
// path, nor a path an earlier clause bound) and a WHERE handed to the matching already sees it.
//
// The walk comes from the match itself, hop by hop in pattern order: a single hop's step from the
// match's fixed path (or its edge binding), a variable-length hop's steps from its path binding.
// When the match does not carry them all (a reachability search that only counts hops, an
// unnamed hop without path information), the walk is assembled from the row's bindings: the
// pattern's node variables in order and an edge binding per hop, each edge live in the store.
// A walk that neither way can give leaves the row without the variable. Shortest-path
// assignments are bound by their own search and are skipped here.
//
// Pure functions of their inputs over a shared graph.

#include <cstddef>
#include <optional>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// The walk of `match` over `pattern`; none when the match lacks a step or the start node.
[[nodiscard]] std::optional<PathBinding> path_from_match(const Pattern& pattern,
                                                         const PatternMatch& match);

// The walk assembled from the row's node and edge bindings; an unnamed edge is looked up as
// "__anon_edge_{position + 1}".
[[nodiscard]] std::optional<PathBinding> assemble_path_from_row(const DirGraph& graph,
                                                                const Pattern& pattern,
                                                                const ResultRow& row);

// Binds on `row` every non-shortest path assignment of `clause` over pattern `pattern_index`,
// from `match` when given and complete, else from the row.
void bind_pattern_paths(const DirGraph& graph, const MatchClause& clause, std::size_t pattern_index,
                        const PatternMatch* match, ResultRow& row);

// Whether some non-shortest path assignment of the clause names pattern `pattern_index`.
[[nodiscard]] bool pattern_has_path_variable(const MatchClause& clause, std::size_t pattern_index);

}  // namespace tarnel::engine::cypher
