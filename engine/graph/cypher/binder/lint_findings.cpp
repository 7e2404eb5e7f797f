/*
 * Turns the findings of a lint run into the sentences a user reads. Only unknown property reads
 * are worded here, by the clause they stand in; pattern warnings and predicate diagnostics arrive
 * as finished text and are passed through.
 */
#include "engine/graph/cypher/binder/lint_findings.h"

#include <utility>

#include <fmt/format.h>

namespace tarnel::engine::cypher {

std::string_view lint_clause_name(LintClause clause) {
  switch (clause) {
    case LintClause::Where:
      return "WHERE";
    case LintClause::Filter:
      return "FILTER";
    case LintClause::Return:
      return "RETURN";
    case LintClause::With:
      return "WITH";
    case LintClause::OrderBy:
      return "ORDER BY";
  }
  // Reached only for a value outside the enumerators, such as one made by a cast.
  return "WHERE";
}

// The text follows what null does in each place: it rejects the row in a filter, shows up as a
// value in a projection, and gives a sort equal keys. The hint brings its own leading space, so an
// empty one leaves no trailing blank.
std::string unknown_property_warning(const UnknownPropertyRef& ref) {
  switch (ref.clause) {
    case LintClause::Where:
    case LintClause::Filter:
      return fmt::format(
          "{} references property '{}' which no {} node has \u2014 the comparison is null "
          "(always false), so this filters out every row.{}",
          lint_clause_name(ref.clause), ref.property, ref.node_type, ref.hint);
    case LintClause::Return:
    case LintClause::With:
      return fmt::format(
          "{} projects property '{}' which no {} node has \u2014 every value will be null.{}",
          lint_clause_name(ref.clause), ref.property, ref.node_type, ref.hint);
    case LintClause::OrderBy:
      return fmt::format(
          "ORDER BY sorts on property '{}' which no {} node has \u2014 every key is null, so the "
          "sort does nothing.{}",
          ref.property, ref.node_type, ref.hint);
  }
  return {};
}

// Takes the findings by value so that finished texts can be moved out instead of copied. A caller
// that still needs its findings passes a copy; one that is done with them can move them in.
std::vector<std::string> render_lint_warnings(LintFindings findings) {
  std::vector<std::string> lines;
  lines.reserve(findings.unknown_properties.size() + findings.pattern_warnings.size() +
                findings.predicate_diagnostics.size());
  for (const UnknownPropertyRef& ref : findings.unknown_properties) {
    lines.push_back(unknown_property_warning(ref));
  }
  for (std::string& warning : findings.pattern_warnings) lines.push_back(std::move(warning));
  for (PredicateDiagnostic& diagnostic : findings.predicate_diagnostics) {
    lines.push_back(std::move(diagnostic.text));
  }
  return lines;
}

}  // namespace tarnel::engine::cypher
