#pragma once
// The findings of one lint run of a query against the graph it is about to run on, and their
// rendering into warning lines.
//
// The lint never changes a query and never fails; what it finds is a `LintFindings`: property
// reads that no node of the variable's type can satisfy, finished pattern warnings (unknown labels
// and relationship types, reversed arrows), and predicate diagnostics (comparisons across types
// that can never hold). The preparation entry prints the rendered lines, returns them with the
// result, and keeps them with a cached plan; under a locked schema some findings become errors
// instead (schema_errors.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::engine::cypher {

// Where a property was read; also selects the warning text and names the clause in messages.
enum class LintClause : std::uint8_t { Where = 0, Filter = 1, Return = 2, With = 3, OrderBy = 4 };

// "WHERE", "FILTER", "RETURN", "WITH" or "ORDER BY".
[[nodiscard]] std::string_view lint_clause_name(LintClause clause);

// One property read that no node of the variable's type carries.
struct UnknownPropertyRef {
  std::string property;   // as written
  std::string node_type;  // the type the variable is bound to
  std::string hint;       // empty or " Did you mean '{}'?" over the type's property names
  LintClause clause = LintClause::Where;

  friend bool operator==(const UnknownPropertyRef&, const UnknownPropertyRef&) = default;
};

struct PredicateDiagnostic {
  std::string text;  // the finished warning
  // The property type behind it was declared by a typed property constraint (for two properties:
  // both were); a locked schema turns such a diagnostic into an error.
  bool locked_error = false;

  friend bool operator==(const PredicateDiagnostic&, const PredicateDiagnostic&) = default;
};

struct LintFindings {
  std::vector<UnknownPropertyRef> unknown_properties;  // in the order found
  std::vector<std::string> pattern_warnings;           // labels, relationship types, directions
  std::vector<PredicateDiagnostic> predicate_diagnostics;

  [[nodiscard]] bool empty() const {
    return unknown_properties.empty() && pattern_warnings.empty() && predicate_diagnostics.empty();
  }
};

// The warning sentence of one unknown property read, by its clause.
[[nodiscard]] std::string unknown_property_warning(const UnknownPropertyRef& ref);

// The warning lines of a lint run: one per unknown property read, then the pattern warnings as
// they are, then the diagnostics' texts, each list in its own order.
[[nodiscard]] std::vector<std::string> render_lint_warnings(LintFindings findings);

}  // namespace tarnel::engine::cypher
