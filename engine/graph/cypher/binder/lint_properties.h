#pragma once
// Property-reference findings: reads of a property that no node of the variable's node type has,
// so that every value read is null (and every comparison with it filters out the row).
//
// Only plain property reads `v.p` are checked, reached through boolean operators, comparisons,
// the subjects of IS NULL, IN, STARTS WITH, ENDS WITH and CONTAINS, arithmetic and concatenation
// operands, negation, function arguments and list literal items. CASE, comprehensions, map
// projections, EXISTS and subqueries are not entered. Each (variable, property) pair is reported
// once per run, with the clause of its first occurrence.
//
// The walks use an explicit stack, so trees of any depth are safe.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/binder/lint_findings.h"
#include "engine/graph/cypher/binder/lint_lookups.h"
#include "engine/graph/cypher/binder/written_properties.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// One run's state; borrows the graph, the bindings and the written properties.
struct PropertyLintContext {
  const DirGraph& graph;
  const VariableTypeBindings& bindings;
  const WrittenProperties& written;
  std::vector<UnknownPropertyRef>& out;
  std::unordered_set<std::string> reported{};  // "variable\0property"
};

void lint_predicate_property_refs(PropertyLintContext& context, const Predicate& predicate,
                                  LintClause clause);
void lint_expression_property_refs(PropertyLintContext& context, const Expression& expression,
                                   LintClause clause);

}  // namespace tarnel::engine::cypher
