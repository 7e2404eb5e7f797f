/*
 * Turns lint findings into the errors that refuse a query under a locked schema. Each check walks
 * its list in order, stops at the first finding that counts and appends the shared remedy; an
 * empty list succeeds.
 */
#include "engine/graph/cypher/binder/schema_errors.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/pattern_property_check.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kLockedRemedy =
    "\n  (the schema is locked \u2014 call unlock_schema() to make this a warning instead)";

// A type without metadata gives an empty text, leaving the message's list blank. The names are
// sorted as views into the metadata and copied only by the final join.
std::string valid_properties(const DirGraph& graph, std::string_view node_type) {
  const auto& metadata = *graph.node_type_metadata;
  const auto it = metadata.find(node_type);
  if (it == metadata.end()) return {};
  std::vector<std::string_view> names;
  names.reserve(it->second.size());
  for (const auto& entry : it->second) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return fmt::format("{}", fmt::join(names, ", "));
}

}  // namespace

std::expected<void, EngineError::Schema> check_unknown_properties(
    const std::vector<UnknownPropertyRef>& unknown_properties, const DirGraph& graph) {
  for (const UnknownPropertyRef& ref : unknown_properties) {
    // The lint's finding is not final: a property that the schema declares for this type is passed
    // over.
    if (schema_declares_property(graph, ref.node_type, ref.property)) continue;
    return std::unexpected(EngineError::Schema{
        SchemaErrorKind::UnknownProperty,
        fmt::format("Unknown property '{}' on {}, referenced in {}.{}\n  Valid properties: {}{}",
                    ref.property, ref.node_type, lint_clause_name(ref.clause), ref.hint,
                    valid_properties(graph, ref.node_type), kLockedRemedy)});
  }
  return {};
}

std::expected<void, EngineError::Schema> unknown_property_locked_error(
    const std::vector<PredicateDiagnostic>& predicate_diagnostics) {
  for (const PredicateDiagnostic& diagnostic : predicate_diagnostics) {
    // Diagnostics without the mark stay plain warnings, so a list holding only those succeeds.
    if (!diagnostic.locked_error) continue;
    return std::unexpected(EngineError::Schema{
        SchemaErrorKind::UnknownProperty, fmt::format("{}{}", diagnostic.text, kLockedRemedy)});
  }
  return {};
}

}  // namespace tarnel::engine::cypher
