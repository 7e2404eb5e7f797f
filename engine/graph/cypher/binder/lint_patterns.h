#pragma once
// The pattern lint: labels no node carries, relationship types the graph does not have, and
// relationship patterns whose arrow runs against every known edge of their types. It never fails
// a query; its records become pattern warnings.
//
// Patterns are reached in clause order: MATCH and OPTIONAL MATCH patterns then their WHERE, the
// predicates of WHERE, FILTER and WITH ... WHERE (through AND, OR, XOR and NOT into EXISTS
// patterns and an EXISTS's own WHERE), and the clause lists of UNION sides and CALL { } bodies.
// Each finding is recorded once per run, keyed "L:{label}", "R:{type}" and
// "D:{types}:{source}:{target}".

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/binder/lint_lookups.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

struct UnknownRelationshipType {
  std::string name;
  // The edge's named types that the graph has, in pattern order, each once.
  std::vector<std::string> alternatives;
  // The edge is variable-length with a minimum of 0 hops.
  bool zero_length = false;

  friend bool operator==(const UnknownRelationshipType&, const UnknownRelationshipType&) = default;
};

// One run's state; borrows the graph and the bindings.
struct PatternLintContext {
  const DirGraph& graph;
  const VariableTypeBindings& bindings;
  bool check_labels = false;              // the graph knows a node type
  bool check_relationship_types = false;  // the connection type metadata is not empty
  std::unordered_set<std::string> seen_keys{};
  std::vector<std::string> unknown_labels{};
  std::vector<UnknownRelationshipType> unknown_relationship_types{};
  std::vector<std::string> direction_warnings{};
};

// Lints every pattern reachable from `clauses`.
void walk_lint_patterns(const std::vector<Clause>& clauses, PatternLintContext& context);

// Lints the EXISTS patterns reachable from `predicate`.
void walk_lint_predicate_patterns(const Predicate& predicate, PatternLintContext& context);

// Records the findings of one pattern.
void validate_property_references(PatternLintContext& context,
                                  const std::vector<PatternElement>& elements);

// The warning texts of the records, with closest-name hints: unknown labels, then unknown
// relationship types, then the direction warnings.
[[nodiscard]] std::vector<std::string> pattern_lint_warnings(const PatternLintContext& context);

}  // namespace tarnel::engine::cypher
