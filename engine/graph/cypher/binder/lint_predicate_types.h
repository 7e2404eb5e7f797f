#pragma once
// Predicate type diagnostics: comparisons and string predicates whose property type (declared by a
// typed property constraint or named by the schema definition) cannot match the other side, so
// the predicate filters out every row (or, for <>, keeps every row).
//
// Only a property whose type is known is examined: "title", "name", "type" and "id", properties the
// node type lacks, and properties of unbound variables have no type. A diagnostic whose type came
// from a typed property constraint is marked `locked_error`; a locked schema refuses the query on
// it. Each text is recorded once per run.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/binder/lint_findings.h"
#include "engine/graph/cypher/binder/lint_lookups.h"
#include "engine/graph/cypher/binder/query_params.h"
#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

enum class TypeClass : std::uint8_t {
  Numeric = 0,
  String = 1,
  Boolean = 2,
  Temporal = 3,
  Unknown = 255
};

// The known type of one property of a node type: the schema definition's type text, or else the
// code of a typed property constraint.
struct ResolvedPropertyType {
  std::string node_type;
  std::optional<std::string> schema_type;
  records::PropertyTypeCode declared = records::PropertyTypeCode::Boolean;  // without schema_type
};

// One run's state; borrows the graph, the bindings and the parameters.
struct DiagnosticContext {
  const DirGraph& graph;
  const VariableTypeBindings& bindings;
  const QueryParams& parameters;
  std::string_view keyword;  // "WHERE" or "FILTER"
  std::vector<PredicateDiagnostic>& out;
  std::unordered_set<std::string> seen{};
};

// Walks AND, OR, XOR and NOT and diagnoses every comparison, IN list, string predicate and regex
// match it reaches.
void diagnose_predicate_types(DiagnosticContext& context, const Predicate& predicate);

// The check of STARTS WITH, ENDS WITH, CONTAINS and =~ on a property that is not a string.
void diagnose_string_predicate(DiagnosticContext& context, const Expression& subject,
                               std::string_view operator_text);

// Records `message` unless this run recorded the same text before.
void push_predicate_diagnostic(DiagnosticContext& context, std::string message, bool declared);

// The type of `variable.property`: the typed property constraint's code first, then the schema
// definition's type text; none for the four built-in properties, an unbound variable, or a
// property its node type lacks.
[[nodiscard]] std::optional<ResolvedPropertyType> resolve_property_type(
    const DirGraph& graph, const VariableTypeBindings& bindings, std::string_view variable,
    std::string_view property);

[[nodiscard]] TypeClass classify_property_type(const ResolvedPropertyType& type);

// "schema-defined {}" or "declared {}".
[[nodiscard]] std::string describe_property_type(const ResolvedPropertyType& type);

// "a STRING literal 'x'", or for a parameter "a STRING parameter $p ('x')"; a string is shown with
// at most 40 characters, a cut one ending in "…'".
[[nodiscard]] std::string describe_typed_value(const Value& value,
                                               std::optional<std::string_view> parameter);

// The display text of a value, date-times written as "%Y-%m-%dT%H:%M:%S".
[[nodiscard]] std::string format_datetime_iso(const Value& value);

}  // namespace tarnel::engine::cypher
