/*
 * Rewrites a query's opening MATCH and containment WHERE into one SpatialJoin clause.
 * fuse_spatial_join tries the form with both patterns in one MATCH, then the form with two MATCH
 * clauses. Both read their sides with spatial_join_side, take the test out of the WHERE with
 * find_contains_predicate and let join_of assign the roles. The clause list is changed only after
 * every check has passed, so a failed first attempt leaves it intact for the second.
 */
#include "engine/graph/cypher/optimizer/fusion/fuse_spatial_join.h"

#include <optional>
#include <utility>

#include "engine/graph/cypher/optimizer/fusion/spatial_join_shape.h"

namespace tarnel::engine::cypher {
namespace {

// A MATCH that is only its patterns: nothing a join clause would have to carry along.
const MatchClause* bare_match(const Clause& clause, std::size_t patterns) {
  const auto* match = clause.as<Clause::Match>();
  if (match == nullptr) return nullptr;
  const MatchClause& m = match->clause;
  if (m.patterns.size() != patterns || !m.path_assignments.empty() || m.limit_hint ||
      m.distinct_node_hint || m.where_clause) {
    return nullptr;
  }
  return &m;
}

// The join of the two sides by the test, when the test names one side as container and the other
// as probe and the graph's configuration supports the pair.
std::optional<Clause::SpatialJoin> join_of(const DirGraph& graph, ContainsPredicate test,
                                           const SpatialJoinSide& first,
                                           const SpatialJoinSide& second) {
  const SpatialJoinSide* container = nullptr;
  const SpatialJoinSide* probe = nullptr;
  // The roles follow the arguments of contains, not the order of the patterns: for MATCH (p:P),
  // (a:A) WHERE contains(a, p) the second side is the container. A test that names a variable
  // outside the two sides gives none.
  if (test.container_var == first.variable && test.probe_var == second.variable) {
    container = &first;
    probe = &second;
  } else if (test.container_var == second.variable && test.probe_var == first.variable) {
    container = &second;
    probe = &first;
  } else {
    return std::nullopt;
  }
  if (!spatial_types_ok(graph, container->node_type, probe->node_type, test.probe_kind)) {
    return std::nullopt;
  }
  return Clause::SpatialJoin{container->variable, probe->variable, container->node_type,
                             probe->node_type,    test.probe_kind, std::move(test.remainder)};
}

// MATCH (a:A), (p:P) WHERE contains(a, p) ...
bool fuse_one_match(std::vector<Clause>& clauses, const DirGraph& graph) {
  if (clauses.size() < 2 || !clauses[1].is<Clause::Where>()) return false;
  const MatchClause* match = bare_match(clauses[0], 2);
  if (match == nullptr) return false;
  const auto first = spatial_join_side(match->patterns[0], graph);
  const auto second = spatial_join_side(match->patterns[1], graph);
  if (!first || !second) return false;
  auto test = find_contains_predicate(clauses[1].as<Clause::Where>()->clause.predicate);
  if (!test) return false;
  auto join = join_of(graph, std::move(*test), *first, *second);
  if (!join) return false;
  // The whole WHERE can go because whatever stood beside the containment test now lives in the
  // join's remainder.
  clauses.erase(clauses.begin() + 1);
  clauses.front() = std::move(*join);
  return true;
}

// MATCH (a:A) [WHERE q] MATCH (p:P) WHERE contains(a, centroid(p)) ...
bool fuse_two_matches(std::vector<Clause>& clauses, const DirGraph& graph) {
  // Reads clause 0 before the size test, so the list must not be empty; fuse_spatial_join makes
  // sure of that.
  const MatchClause* first_match = bare_match(clauses[0], 1);
  if (first_match == nullptr || clauses.size() < 3) return false;
  const bool own_where = clauses[1].is<Clause::Where>();
  // The second MATCH is clause 2 when the first has its own WHERE, else clause 1. The joining
  // WHERE must follow it directly.
  const std::size_t second_at = own_where ? 2 : 1;
  if (second_at + 1 >= clauses.size() || !clauses[second_at + 1].is<Clause::Where>()) return false;
  const MatchClause* second_match = bare_match(clauses[second_at], 1);
  if (second_match == nullptr) return false;
  const auto first = spatial_join_side(first_match->patterns[0], graph);
  const auto second = spatial_join_side(second_match->patterns[0], graph);
  // The same variable in both MATCH clauses means one node, not a pair to join.
  if (!first || !second || first->variable == second->variable) return false;
  auto test = find_contains_predicate(clauses[second_at + 1].as<Clause::Where>()->clause.predicate);
  if (!test || test->probe_kind != SpatialProbeKind::Centroid) return false;
  auto join = join_of(graph, std::move(*test), *first, *second);
  if (!join) return false;
  if (own_where) {
    // q is copied out before the erase below removes its clause. It is joined by AND with any
    // existing remainder, so both filters still apply to the joined rows.
    Predicate q = clauses[1].as<Clause::Where>()->clause.predicate;
    if (join->remainder) {
      join->remainder = Predicate(Predicate::And{std::move(q), std::move(*join->remainder)});
    } else {
      join->remainder = std::move(q);
    }
  }
  // Removes everything from slot 1 through the joining WHERE: slots 1 to 3 with an own WHERE
  // (second_at 2), slots 1 and 2 without (second_at 1). The join then takes the place of the first
  // MATCH.
  clauses.erase(clauses.begin() + 1, clauses.begin() + static_cast<std::ptrdiff_t>(second_at + 2));
  clauses.front() = std::move(*join);
  return true;
}

}  // namespace

void fuse_spatial_join(CypherQuery& query, const OptimizerContext& context) {
  if (context.call_body_imports || query.clauses.empty()) return;
  if (!fuse_one_match(query.clauses, context.graph)) fuse_two_matches(query.clauses, context.graph);
}

}  // namespace tarnel::engine::cypher
