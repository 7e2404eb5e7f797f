/*
 * Resolves a procedure name against one constant table and turns the call into rows in the
 * caller's sink. The three functions that take a procedure name share that lookup, so the test for
 * a rule name and the dispatch cannot disagree. A call goes either to the declared ontology form
 * or to the table's builder. On the builder path the sink's size is noted first, so that
 * afterwards the `rule` label reaches only the rows this call added.
 */
#include "engine/graph/cypher/procedures/rule_dispatch.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/procedures/nearest_neighbours.h"
#include "engine/graph/cypher/procedures/ontology_declarations.h"
#include "engine/graph/cypher/procedures/ontology_procedures.h"
#include "engine/graph/cypher/procedures/outline_procedure.h"
#include "engine/graph/cypher/procedures/rule_builders.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

using RuleBuilder = RuleStatus (*)(const DirGraph&, const PropMap&, std::span<const YieldItem>,
                                   RuleRowSink&);

struct RuleEntry {
  std::string_view name;
  RuleBuilder builder;
  bool declarable;  // has a no-parameter ontology form and a `rule` column
};

// The array size is written out and must match the rows: too many fail to compile, while too few
// would leave trailing entries with an empty name and a null builder.
constexpr std::array<RuleEntry, 19> kRules = {{
    {"orphan_node", rule_orphan_node, false},
    {"cycle_2step", rule_cycle_2step, false},
    {"missing_required_edge", rule_missing_required_edge, true},
    {"missing_inbound_edge", rule_missing_inbound_edge, false},
    {"cardinality_violation", rule_cardinality_violation, true},
    {"inverse_violation", rule_inverse_violation, true},
    {"transitivity_violation", rule_transitivity_violation, true},
    {"type_domain_violation", rule_type_domain_violation, true},
    {"type_range_violation", rule_type_range_violation, true},
    {"self_loop", rule_self_loop, false},
    {"parallel_edges", rule_parallel_edges, false},
    {"duplicate_id", rule_duplicate_id, false},
    {"duplicate_title", rule_duplicate_title, false},
    {"null_property", rule_null_property, false},
    {"ontology_audit", ontology_audit_rows, false},
    {"node_property_violation", node_property_violation_rows, false},
    {"edge_property_violation", edge_property_violation_rows, false},
    {"outline", rule_outline, false},
    {"tn_knn", rule_tn_knn, false},
}};

// The match is exact and case-sensitive. The pointer leads into the constant table, so it stays
// valid for the whole run.
const RuleEntry* find_rule(std::string_view name) {
  const auto it = std::ranges::find(kRules, name, &RuleEntry::name);
  return it == kRules.end() ? nullptr : &*it;
}

// The label of a declarable rule called with parameters: the first String of edge, rel and
// rel_a; else a String type; else empty.
std::string rule_label(const PropMap& params) {
  // A key whose value is not a String is passed over, not treated as the end of the search: {edge:
  // 5, rel: 'R'} gives "R".
  for (const std::string_view key : {"edge", "rel", "rel_a"}) {
    const Value* value = prop_map_lookup(params, key);
    if (value != nullptr && value->kind() == ValueKind::String) {
      return std::string(value->as_string());
    }
  }
  const Value* type = prop_map_lookup(params, "type");
  if (type != nullptr && type->kind() == ValueKind::String) return std::string(type->as_string());
  return {};
}

}  // namespace

bool is_rule_procedure(std::string_view name) { return find_rule(name) != nullptr; }

bool rule_call_reads_ontology(const DirGraph& graph, std::string_view name, const PropMap& params) {
  const RuleEntry* entry = find_rule(name);
  // One parameter of whatever name is enough to choose the builder. The cheap tests come first, so
  // the graph is asked only about a call that could use its ontology.
  if (entry == nullptr || !entry->declarable || !params.empty()) return false;
  return ontology_declared(graph);
}

RuleStatus dispatch_rule_procedure(const DirGraph& graph, std::string_view name,
                                   const PropMap& params, std::span<const YieldItem> yield_items,
                                   RuleRowSink& sink) {
  const RuleEntry* entry = find_rule(name);
  if (entry == nullptr) {
    return std::unexpected(
        fmt::format("internal error: entered unreachable code: non-rule procedure routed to rule "
                    "dispatcher: {}",
                    name));
  }
  if (rule_call_reads_ontology(graph, name, params)) {
    return declared_rule_rows(graph, name, yield_items, sink);
  }
  const std::size_t start = sink.rows().size();
  // A failure returns here, before labelling, and rows the builder has already pushed stay in the
  // sink.
  TARNEL_TRY_VOID(entry->builder(graph, params, yield_items, sink));
  // If the push count passed the ceiling the sink is empty, `rows_from` gives an empty span and
  // nothing is labelled.
  if (entry->declarable) add_rule_column(sink.rows_from(start), yield_items, rule_label(params));
  return {};
}

void add_rule_column(std::span<ResultRow> rows, std::span<const YieldItem> yield_items,
                     std::string_view label) {
  const std::optional<std::string> output = yield_output_name(yield_items, "rule");
  if (!output) return;
  for (ResultRow& row : rows) {
    bindings_insert_value(row.projected, *output, Value::string(std::string(label)));
  }
}

std::int64_t param_int_or(const PropMap& params, std::string_view key, std::int64_t fallback) {
  const Value* value = prop_map_lookup(params, key);
  if (value == nullptr) return fallback;
  if (value->kind() == ValueKind::Int64) return value->as_int64();
  if (value->kind() != ValueKind::Float64) return fallback;
  const double d = value->as_float64();
  if (std::isnan(d)) return 0;
  // 2^63 is exact as a double but the largest int64 is not, hence `>=` above and `<` below: -2^63
  // itself still fits. Casting a value outside the range would be undefined behaviour, so both
  // bounds are tested before the cast. Within it, -2.9 gives -2.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (d >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (d < -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(d));
}

}  // namespace tarnel::engine::cypher
