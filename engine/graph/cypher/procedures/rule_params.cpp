/*
 * Reads the parameters and YIELD columns of procedure calls and words the messages for those that
 * do not fit. Each parameter reader follows the same path: look the name up, deal with its
 * absence, check the value's kind, then return a copy of the value. The accepted-parameter text
 * comes from one static table, which only words messages; nothing here checks a call's parameter
 * names against it. The direction hint works from the graph's connection metadata alone, and its
 * lists are sorted so that the same metadata gives the same text.
 */
#include "engine/graph/cypher/procedures/rule_params.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "engine/base/debug_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace {

struct RuleParameters {
  std::string_view procedure;
  std::vector<std::string_view> required;
  std::vector<std::string_view> optional;
};

// Built on the first call and shared from then on; C++ makes that initialisation thread-safe. Rows
// are found by name, so their order is free, but the order of names inside a row is the order the
// user reads. A procedure without a row, such as ontology_audit, simply gets no hint.
const std::array<RuleParameters, 16>& rule_parameter_table() {
  static const std::array<RuleParameters, 16> table = {{
      {"cardinality_violation", {"type", "edge"}, {"min", "max"}},
      {"cycle_2step", {"type", "edge"}, {}},
      {"duplicate_title", {"type"}, {}},
      {"duplicate_id", {"type"}, {}},
      {"outline", {"root", "edge"}, {"root_type", "max_depth"}},
      {"inverse_violation", {"rel_a", "rel_b"}, {}},
      {"tn_knn", {"lat", "lon", "target_type"}, {"k"}},
      {"missing_inbound_edge", {"type", "edge"}, {}},
      {"missing_required_edge", {"type", "edge"}, {}},
      {"null_property", {"type", "property"}, {}},
      {"orphan_node", {"type"}, {"link_type", "direction"}},
      {"parallel_edges", {"edge"}, {}},
      {"self_loop", {"type", "edge"}, {}},
      {"transitivity_violation", {"rel"}, {}},
      {"type_domain_violation", {"edge", "expected_source"}, {}},
      {"type_range_violation", {"edge", "expected_target"}, {}},
  }};
  return table;
}

std::string value_debug_text(const Value& value) {
  std::string out;
  debug_append(out, value);
  return out;
}

std::string not_a_string(std::string_view procedure, std::string_view name, const Value& value) {
  return fmt::format("CALL {}: parameter '{}' must be a string, got {}", procedure, name,
                     value_debug_text(value));
}

// ["a", "b"]: each name quoted with escapes.
template <class Names>
std::string debug_name_list(const Names& names) {
  std::string out = "[";
  bool first = true;
  for (const auto& name : names) {
    if (!first) out += ", ";
    first = false;
    append_quoted_text(out, name);
  }
  out += "]";
  return out;
}

// An unordered set has no fixed iteration order, so names are sorted before they go into a
// message.
std::vector<std::string> sorted(const std::unordered_set<std::string>& names) {
  std::vector<std::string> out(names.begin(), names.end());
  std::ranges::sort(out);
  return out;
}

}  // namespace

// The text starts with a space because it is appended directly to a finished sentence. For
// self_loop it is " Accepted parameters — required: [type, edge]."; a group without names is left
// out.
std::string accepted_parameters_hint(std::string_view procedure) {
  const auto& table = rule_parameter_table();
  const auto entry = std::ranges::find(table, procedure, &RuleParameters::procedure);
  if (entry == table.end()) return {};
  std::vector<std::string> groups;
  if (!entry->required.empty()) {
    groups.push_back(fmt::format("required: [{}]", fmt::join(entry->required, ", ")));
  }
  if (!entry->optional.empty()) {
    groups.push_back(fmt::format("optional: [{}]", fmt::join(entry->optional, ", ")));
  }
  return fmt::format(" Accepted parameters \u2014 {}.", fmt::join(groups, ", "));
}

Result<std::string, std::string> required_string_param(const PropMap& params, std::string_view name,
                                                       std::string_view procedure) {
  const Value* value = prop_map_lookup(params, name);
  if (value == nullptr) {
    // Doubled braces print as single ones, so a self_loop call without `type` is told "e.g. CALL
    // self_loop({type: 'X'})." followed by the hint.
    return std::unexpected(fmt::format(
        "CALL {0}: missing required parameter '{1}'. Use map syntax \u2014 e.g. CALL {0}({{{1}: "
        "'X'}}).{2}",
        procedure, name, accepted_parameters_hint(procedure)));
  }
  // Values of other kinds are refused, not converted: the number 5 does not become '5'.
  if (value->kind() != ValueKind::String) {
    return std::unexpected(not_a_string(procedure, name, *value));
  }
  return std::string(value->as_string());
}

Result<std::optional<std::string>, std::string> optional_string_param(const PropMap& params,
                                                                      std::string_view name,
                                                                      std::string_view procedure) {
  const Value* value = prop_map_lookup(params, name);
  if (value == nullptr) return std::optional<std::string>();
  // Only absence counts as "not given". A value of the wrong kind fails, so the caller does not
  // silently fall back to its default.
  if (value->kind() != ValueKind::String) {
    return std::unexpected(not_a_string(procedure, name, *value));
  }
  return std::optional<std::string>(std::string(value->as_string()));
}

Result<double, std::string> required_numeric_param(const PropMap& params, std::string_view name) {
  constexpr std::string_view kProcedure = "tn_knn";
  const Value* value = prop_map_lookup(params, name);
  if (value == nullptr) {
    return std::unexpected(fmt::format("CALL {}: missing required parameter '{}'.{}", kProcedure,
                                       name, accepted_parameters_hint(kProcedure)));
  }
  // Integers beyond 2^53 in magnitude may be rounded by this conversion. Floats pass through
  // unchanged, NaN included, so range checks are left to the caller.
  if (value->kind() == ValueKind::Int64) return static_cast<double>(value->as_int64());
  if (value->kind() == ValueKind::Float64) return value->as_float64();
  return std::unexpected(fmt::format("CALL {}: parameter '{}' must be numeric, got {}", kProcedure,
                                     name, value_debug_text(*value)));
}

Result<std::string, std::string> required_revision_param(const PropMap& params,
                                                         std::string_view name) {
  constexpr std::string_view kProcedure = "rev_diff";
  const Value* value = prop_map_lookup(params, name);
  // rev_diff has no row in the parameter table, so its example call is written out here in place
  // of the generic hint.
  if (value == nullptr) {
    return std::unexpected(fmt::format(
        "CALL {0}: missing required parameter '{1}'. Use map syntax \u2014 e.g. CALL {0}({{from: "
        "'v1', to: 'v2'}}).",
        kProcedure, name));
  }
  if (value->kind() != ValueKind::String) {
    return std::unexpected(not_a_string(kProcedure, name, *value));
  }
  return std::string(value->as_string());
}

Result<std::string, std::string> required_yield_column(std::span<const YieldItem> yield_items,
                                                       std::string_view procedure,
                                                       std::string_view column) {
  for (const YieldItem& item : yield_items) {
    // The match is on the column's own name, not its alias: for `node AS n` and column `node` the
    // result is "n". With several matches the first wins.
    if (item.name == column) return item.alias.value_or(item.name);
  }
  std::vector<std::string_view> names;
  names.reserve(yield_items.size());
  for (const YieldItem& item : yield_items) names.push_back(item.name);
  // Lists the names as yielded, without aliases, for example `Got ["a", "b"].`
  return std::unexpected(
      fmt::format("CALL {}: must YIELD '{}'. Got {}.", procedure, column, debug_name_list(names)));
}

std::optional<std::string> direction_mismatch_hint(const DirGraph& graph,
                                                   std::string_view node_type,
                                                   std::string_view connection_type, bool outgoing,
                                                   std::string_view procedure) {
  // Without metadata for this connection type nothing can be said about its direction, so there is
  // no hint.
  if (!graph.declarations.connection_types) return std::nullopt;
  const auto& metadata = *graph.declarations.connection_types;
  const auto entry = metadata.find(std::string(connection_type));
  if (entry == metadata.end()) return std::nullopt;
  const auto& sources = entry->second.source_types;
  const auto& targets = entry->second.target_types;
  const std::string type(node_type);
  if (outgoing && !sources.empty() && sources.contains(type)) return std::nullopt;
  if (!outgoing && !targets.empty() && targets.contains(type)) return std::nullopt;
  // An empty side is taken as unknown, not as a mismatch. Past this line both sides have names and
  // the type is absent from the side the caller checks; the branches below rely on that and test
  // only the opposite side.
  if (sources.empty() || targets.empty()) return std::nullopt;
  const std::vector<std::string> s = sorted(sources);
  const std::vector<std::string> t = sorted(targets);
  std::string text =
      fmt::format("DirectionMismatch in CALL {}: '{}' flows {} \u2192 {} \u2014 '{}' ", procedure,
                  connection_type, debug_name_list(s), debug_name_list(t), node_type);
  if (outgoing) {
    // With sources {Person} and targets {Company}, an outgoing check on Company lands here and is
    // pointed to missing_inbound_edge. A type on neither side gets the list of valid source types
    // instead.
    if (targets.contains(type)) {
      text += "is on the target side. Use missing_inbound_edge with the same parameters instead.";
    } else {
      text += fmt::format(
          "isn't a source type for this edge. Set type to one of {}, or pick a different edge.",
          debug_name_list(s));
    }
  } else if (sources.contains(type)) {
    // The mirror case: an incoming check on Person, a source in that example, is pointed to
    // missing_required_edge.
    text += "is on the source side. Use missing_required_edge with the same parameters instead.";
  } else {
    text += fmt::format(
        "isn't a target type for this edge. Set type to one of {}, or pick a different edge.",
        debug_name_list(t));
  }
  return text;
}

ResultRow single_node_row(std::string name, std::uint32_t node) {
  ResultRow row;
  row.node_bindings.emplace_back(std::move(name), node);
  return row;
}

std::optional<std::size_t> list_position_of_string(std::span<const Value> list,
                                                   std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The kind is tested first, so `as_string` is called only on Strings. In [1, 'a'] the text "a"
    // is at position 1.
    if (list[i].kind() == ValueKind::String && list[i].as_string() == text) return i;
  }
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
