#pragma once
// The conjuncts of a first MATCH's WHERE that only ask whether two of the pattern's nodes are
// joined by an edge, EXISTS { (a)-[:T]->(b) } or its NOT, taken out of the WHERE so that the
// matcher answers them with an edge test (edge_between.h) at the hop that binds the later of the
// two nodes, on that hop's workers, and drops a failing match before building it. The rest of
// the WHERE still filters the rows as before.
//
// A conjunct qualifies when its subquery is one pattern of one hop, without WHERE, variable,
// length, property map, condition or type parameter on the relationship, between two bare nodes
// whose variables are node variables of the MATCH pattern: the subquery then binds nothing and
// tests nothing but the edge, and its answer is True or False.
//
// Thread safety: pure functions of the trees.

#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/connection_types.h"

namespace tarnel::engine::cypher {

struct PairEdgeFilter {
  std::string near;  // the subquery pattern's first node
  std::string far;   // its last node
  PatternDirection direction = PatternDirection::Outgoing;
  ConnectionTypeKeys types;
  bool joined = true;  // the rows kept: those with such an edge (EXISTS) or those without (NOT)
};

struct PairEdgeSplit {
  std::vector<PairEdgeFilter> filters;  // in conjunct order; at least one
  std::optional<Predicate> rest;        // the other conjuncts in order; none when none is left
};

// None when no conjunct of `predicate` qualifies for the pattern `elements`.
[[nodiscard]] std::optional<PairEdgeSplit> split_pair_edge_filters(
    const Predicate& predicate, const std::vector<PatternElement>& elements);

}  // namespace tarnel::engine::cypher
