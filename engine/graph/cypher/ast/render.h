#pragma once
// Debug renderings of the syntax tree: the type or variant name, then every field by name in
// declaration order (MatchClause { patterns: [...], ... }), single-payload variants with the
// payload in parentheses (Match(MatchClause { ... })), payload-less variants as the bare name
// (Finish). Texts are quoted with escapes, optional fields print None or Some(...), floats keep a
// fractional part (Float64(2.0)).
//
// The rendering is complete and deterministic: two trees render alike exactly when they are equal.
// Property-condition maps print in name order and the hash sets of a membership index in sorted
// order, never in a container's iteration order. The optimiser compares the renderings of a
// clause list before and after a pass to learn whether the pass changed it. Rendering works on
// trees of any depth.

#include <string>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/ast/membership_set.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/ast/schema_command.h"

namespace tarnel::engine::cypher {

// Values (as held by literals and pattern conditions), their records and membership sets. Dates
// print as DateTime(2024-05-01), timestamps as Timestamp(2024-05-01T10:30:00.250), property
// maps as PropMap([("name", String("x")), ...]) in stored order, membership scalar keys as
// Int(n), Float(the float's bits), Bool(b) or Timestamp(date-time).
void debug_append(std::string& out, const Value& value);
void debug_append(std::string& out, const PropMap& map);
void debug_append(std::string& out, const NodeValue& node);
void debug_append(std::string& out, const RelValue& rel);
void debug_append(std::string& out, const PathValue& path);
void debug_append(std::string& out, InternedKey key);
void debug_append(std::string& out, const ScalarKey& key);
void debug_append(std::string& out, const MembershipIndex& index);
void debug_append(std::string& out, const MembershipSet& set);

// Expressions and predicates.
void debug_append(std::string& out, ComparisonOp op);
void debug_append(std::string& out, ListQuantifier quantifier);
void debug_append(std::string& out, NullsOrder nulls);
void debug_append(std::string& out, const Expression& expression);
void debug_append(std::string& out, const Predicate& predicate);
void debug_append(std::string& out, const CaseCondition& condition);
void debug_append(std::string& out, const CaseWhen& when);
void debug_append(std::string& out, const MapProjectionItem& item);
void debug_append(std::string& out, const OrderItem& item);

// Patterns.
void debug_append(std::string& out, PatternDirection direction);
void debug_append(std::string& out, EdgeFilterOp op);
void debug_append(std::string& out, EdgeFilterAnchor anchor);
void debug_append(std::string& out, const ParamLabel& label);
void debug_append(std::string& out, const PropertyCondition& condition);
void debug_append(std::string& out, const PropertyConditions& conditions);
void debug_append(std::string& out, const EdgeFilterPredicate& predicate);
void debug_append(std::string& out, const RelEdgeFilter& filter);
void debug_append(std::string& out, const NodePattern& node);
void debug_append(std::string& out, const EdgePattern& edge);
void debug_append(std::string& out, const PatternElement& element);
void debug_append(std::string& out, const Pattern& pattern);
void debug_append(std::string& out, const PathAssignment& assignment);

// Schema commands.
void debug_append(std::string& out, IndexType type);
void debug_append(std::string& out, const YieldItem& item);
void debug_append(std::string& out, const SchemaTarget& target);
void debug_append(std::string& out, const CreateIndex& index);
void debug_append(std::string& out, const IndexSelector& selector);
void debug_append(std::string& out, const DropIndex& drop);
void debug_append(std::string& out, const ConstraintRequirement& requirement);
void debug_append(std::string& out, const CreateConstraint& constraint);
void debug_append(std::string& out, const ConstraintCommand& command);
void debug_append(std::string& out, const SchemaCommand& command);

// Clauses and queries.
void debug_append(std::string& out, OutputFormat format);
void debug_append(std::string& out, SetOperationKind kind);
void debug_append(std::string& out, SpatialProbeKind kind);
void debug_append(std::string& out, const WhereClause& where);
void debug_append(std::string& out, const DistinctNodeHint& hint);
void debug_append(std::string& out, const MatchClause& match);
void debug_append(std::string& out, const ReturnItem& item);
void debug_append(std::string& out, const ReturnClause& ret);
void debug_append(std::string& out, const WithClause& with);
void debug_append(std::string& out, const OrderByClause& order_by);
void debug_append(std::string& out, const SkipClause& skip);
void debug_append(std::string& out, const LimitClause& limit);
void debug_append(std::string& out, const UnwindClause& unwind);
void debug_append(std::string& out, const LoadCsvClause& load);
void debug_append(std::string& out, const UnionClause& union_clause);
void debug_append(std::string& out, const CreateNodePattern& node);
void debug_append(std::string& out, const CreateEdgePattern& edge);
void debug_append(std::string& out, const CreateElement& element);
void debug_append(std::string& out, const CreatePattern& pattern);
void debug_append(std::string& out, const CreateClause& create);
void debug_append(std::string& out, const PropertyPathSegment& segment);
void debug_append(std::string& out, const SetItem& item);
void debug_append(std::string& out, const SetClause& set);
void debug_append(std::string& out, const DeleteClause& del);
void debug_append(std::string& out, const RemoveItem& item);
void debug_append(std::string& out, const RemoveClause& remove);
void debug_append(std::string& out, const MergeClause& merge);
void debug_append(std::string& out, const CallClause& call);
void debug_append(std::string& out, const SubqueryImport& import);
void debug_append(std::string& out, const AggregateTopK& top_k);
void debug_append(std::string& out, const FusedSortKey& key);
void debug_append(std::string& out, const Clause& clause);
void debug_append(std::string& out, const CypherQuery& query);

// The rendering as a new text.
template <class T>
[[nodiscard]] std::string debug_string(const T& node) {
  std::string out;
  debug_append(out, node);
  return out;
}

// The rendering of a clause list, as the optimiser driver compares it: [clause, clause, ...].
[[nodiscard]] std::string render_clauses(const std::vector<Clause>& clauses);

}  // namespace tarnel::engine::cypher
