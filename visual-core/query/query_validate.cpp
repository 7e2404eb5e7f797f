/*
 * Checks a query text without running it and writes the findings as JSON. `query_validate` goes
 * from parsing to the read-only test to the lints. A parse failure ends the check, because the
 * later steps need the parsed clauses; a writing clause does not, so lint warnings can stand
 * beside that error. Blank text gives an empty list, not an error.
 */
#include "visual-core/query/query_validate.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/base/white_space.h"
#include "engine/graph/cypher/binder/lint.h"
#include "engine/graph/cypher/binder/mutation_test.h"
#include "engine/graph/cypher/parser/parse_cache.h"

namespace tarnel::visual {
namespace {

// An absent number stays absent; one too large for 32 bits is held at 4,294,967,295 instead of
// wrapping round to a small, wrong line.
std::optional<std::uint32_t> validate_position(std::optional<std::uint64_t> n) {
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, UINT32_MAX));
}

Diagnostic parse_failure_diagnostic(const engine::EngineError& error) {
  Diagnostic d{DiagnosticSeverity::Error, engine::fmt_engine_error(error), std::nullopt,
               std::nullopt};
  // A syntax error holds line and column as two separate optionals, an execution error as one
  // optional pair. Other kinds of error give a message without a position.
  if (const auto* syntax = error.as<engine::EngineError::CypherSyntax>()) {
    // A position is only a position when both halves are known.
    if (syntax->line && syntax->col) {
      d.line = validate_position(syntax->line);
      d.col = validate_position(syntax->col);
    }
  } else if (const auto* execution = error.as<engine::EngineError::CypherExecution>()) {
    if (execution->position) {
      d.line = validate_position(execution->position->first);
      d.col = validate_position(execution->position->second);
    }
  }
  return d;
}

}  // namespace

ValidateResponse query_validate(const engine::DirGraph& graph, std::string_view text) {
  ValidateResponse response;
  if (engine::trim_white_space(text).empty()) return response;

  const auto parsed = engine::cypher::parse_cached(text);
  if (!parsed) {
    response.diagnostics.push_back(parse_failure_diagnostic(parsed.error()));
    return response;
  }
  for (const engine::cypher::Clause& clause : parsed->clauses) {
    if (engine::cypher::statement_is_mutation(clause)) {
      response.diagnostics.push_back(Diagnostic{
          DiagnosticSeverity::Error, std::string(kReadOnlyDiagnostic), std::nullopt, std::nullopt});
      // One error speaks for the whole text: a query with three writing clauses gets a single
      // diagnostic.
      break;
    }
  }
  for (std::string& warning : engine::cypher::lint_query_only(*parsed, graph)) {
    response.diagnostics.push_back(
        Diagnostic{DiagnosticSeverity::Warning, std::move(warning), std::nullopt, std::nullopt});
  }
  return response;
}

engine::json::WriteStatus wire_write_validate_response(engine::json::JsonWriter& out,
                                                       const ValidateResponse& response) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("protocol_version", response.protocol_version));
  TARNEL_TRY_VOID(out.key("diagnostics"));
  TARNEL_TRY_VOID(out.begin_array());
  for (const Diagnostic& d : response.diagnostics) {
    TARNEL_TRY_VOID(out.begin_object());
    // Anything but `Error` goes out as "warning", so a severity added to the enum would be
    // reported as a warning until it has a case here.
    TARNEL_TRY_VOID(out.field_string(
        "severity", d.severity == DiagnosticSeverity::Error ? "error" : "warning"));
    TARNEL_TRY_VOID(out.field_string("message", d.message));
    TARNEL_TRY_VOID(out.field_optional_u64("line", d.line));
    TARNEL_TRY_VOID(out.field_optional_u64("col", d.col));
    TARNEL_TRY_VOID(out.end_object());
  }
  TARNEL_TRY_VOID(out.end_array());
  return out.end_object();
}

}  // namespace tarnel::visual
