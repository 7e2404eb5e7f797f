/*
 * Produces the rows of the ontology procedures by walking the graph's declarations and handing
 * each enabled check to the code that carries it out. The declarable rules let the check push its
 * own rows and then label them; the audit and the two property listings turn returned records into
 * rows through put_value and put_node, which leave out columns that were not yielded. Parameters
 * and the presence of an ontology are tested before any scan in the property listings. An error
 * inside a loop returns at once, with the rows of earlier checks still in the sink.
 */
#include "engine/graph/cypher/procedures/ontology_procedures.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/procedures/declared_checks.h"
#include "engine/graph/cypher/procedures/ontology_property_checks.h"
#include "engine/graph/cypher/procedures/ontology_scorecard.h"
#include "engine/graph/cypher/procedures/rule_dispatch.h"
#include "engine/graph/cypher/procedures/schema_listings.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

// One rule name and the relationship checks it stands for. Only the first `kind_count` entries of
// `kinds` count: in a rule with one kind the second slot is zero-filled, and zero is itself a real
// kind (domain), so a loop over the whole array would run a check the rule does not have.
struct DeclarableRule {
  std::string_view name;
  std::array<CheckKind, 2> kinds;
  std::size_t kind_count;
};

// A symmetric declaration is checked under inverse_violation as well, which is why that entry
// holds two kinds. When adding a kind, raise the count with it.
constexpr std::array<DeclarableRule, 6> kDeclarableRules = {{
    {"type_domain_violation", {CheckKind::Domain}, 1},
    {"type_range_violation", {CheckKind::Range}, 1},
    {"missing_required_edge", {CheckKind::Required}, 1},
    {"cardinality_violation", {CheckKind::Cardinality}, 1},
    {"inverse_violation", {CheckKind::Inverse, CheckKind::Symmetric}, 2},
    {"transitivity_violation", {CheckKind::Transitive}, 1},
}};

// The pointer refers to the constant table, so it stays valid for the whole run; null means the
// name is not declarable.
const DeclarableRule* find_declarable(std::string_view name) {
  const auto it = std::ranges::find(kDeclarableRules, name, &DeclarableRule::name);
  return it == kDeclarableRules.end() ? nullptr : &*it;
}

// audit_axis refers to these by position and both of its error texts list them, so reordering the
// names would swap the axes.
constexpr std::array<std::string_view, 2> kAxes = {"domain_class", "property"};

Result<AuditAxis, std::string> audit_axis(const PropMap& params) {
  // Unknown names are refused before `by` is read, so a call with a good `by` and a stray second
  // parameter fails on the stray one.
  for (const PropEntry& entry : params.entries()) {
    if (entry.name != "by") {
      return std::unexpected(fmt::format(
          "CALL ontology_audit(): unknown parameter '{}'. The only accepted parameter is {{by: "
          "'{}'}}.",
          entry.name, fmt::join(kAxes, "' | '")));
    }
  }
  const Value* by = prop_map_lookup(params, "by");
  if (by == nullptr) return AuditAxis::None;
  if (by->kind() == ValueKind::String) {
    // The match is exact, case included: 'Property' falls through to the error below.
    if (by->as_string() == kAxes[0]) return AuditAxis::DomainClass;
    if (by->as_string() == kAxes[1]) return AuditAxis::Property;
  }
  // A value that is not a string is refused too, and is formatted as text so that the message can
  // show what was given.
  const std::string given = by->kind() == ValueKind::String
                                ? std::string(by->as_string())
                                : format_value(*by, kTimestampFormatSeconds);
  return std::unexpected(
      fmt::format("CALL ontology_audit(): invalid 'by' value '{}'. Valid values: {}.", given,
                  fmt::join(kAxes, ", ")));
}

// Writes `value` under the output name of `column` when the column is yielded.
void put_value(ResultRow& row, std::span<const YieldItem> yield_items, std::string_view column,
               Value value) {
  // A column that was not yielded drops the value without a trace, so callers can offer every
  // column they have.
  if (auto output = yield_output_name(yield_items, column)) {
    bindings_insert_value(row.projected, std::move(*output), std::move(value));
  }
}

// The counterpart of put_value for nodes: the index goes into the row's node bindings, not among
// its projected values.
void put_node(ResultRow& row, std::span<const YieldItem> yield_items, std::string_view column,
              std::uint32_t node) {
  if (auto output = yield_output_name(yield_items, column)) {
    bindings_insert_node(row.node_bindings, std::move(*output), node);
  }
}

Value optional_text(const std::optional<std::string>& text) {
  // An absent text is written as Null, so a yielded column is present in every row.
  return text ? Value::string(*text) : Value::null();
}

}  // namespace

bool is_declarable_rule(std::string_view name) { return find_declarable(name) != nullptr; }

RuleStatus declared_rule_rows(const DirGraph& graph, std::string_view name,
                              std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  const DeclarableRule* rule = find_declarable(name);
  // An unknown name gives no rows and no error; callers that must tell the two apart ask
  // is_declarable_rule first.
  if (rule == nullptr) return {};
  for (const auto& [relationship, decl] : graph.declarations.ontology->relationships) {
    const std::vector<CheckKind> enabled = declared_check_kinds(decl);
    for (std::size_t i = 0; i < rule->kind_count; ++i) {
      const CheckKind kind = rule->kinds[i];
      // run_declared_check fails for a kind the declaration does not enable, and that failure
      // would end the whole call, so such kinds are skipped here.
      if (std::ranges::find(enabled, kind) == enabled.end()) continue;
      // Taken before the check runs so that the label reaches its rows alone. If the sink holds 5
      // rows and the check adds 3, rows_from(5) covers those 3 and the earlier rows keep their own
      // labels.
      const std::size_t start = sink.rows().size();
      TARNEL_TRY_VOID(run_declared_check(graph, relationship, decl, kind, yield_items, sink));
      add_rule_column(sink.rows_from(start), yield_items,
                      fmt::format("{}.{}", relationship, relationship_check_name(kind)));
    }
  }
  return {};
}

RuleStatus ontology_audit_rows(const DirGraph& graph, const PropMap& params,
                               std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  // The axis is settled first, so a bad parameter fails before the scorecard is computed.
  TARNEL_TRY(const AuditAxis axis, audit_axis(params));
  TARNEL_TRY(const std::vector<ScorecardRecord> records, compute_ontology_scorecard(graph, axis));
  for (const ScorecardRecord& record : records) {
    ResultRow row;
    put_value(row, yield_items, "entity_kind", Value::string(record.entity_kind));
    put_value(row, yield_items, "rule", Value::string(record.rule));
    put_value(row, yield_items, "severity",
              Value::string(records::enforcement_level_name(record.severity)));
    put_value(row, yield_items, "violations",
              Value::int64(static_cast<std::int64_t>(record.violations)));
    put_value(row, yield_items, "exempted",
              Value::int64(static_cast<std::int64_t>(record.exempted)));
    put_value(row, yield_items, "total", Value::int64(static_cast<std::int64_t>(record.total)));
    put_value(row, yield_items, "pct", Value::float64(record.pct));
    put_value(row, yield_items, "domain_class", optional_text(record.domain_class));
    put_value(row, yield_items, "property", optional_text(record.property));
    sink.push(std::move(row));
  }
  return {};
}

RuleStatus node_property_violation_rows(const DirGraph& graph, const PropMap& params,
                                        std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  if (!params.empty()) {
    return std::unexpected(
        "CALL node_property_violation takes no parameters \u2014 it reads class declarations.");
  }
  // With nothing declared the call fails instead of returning an empty result that would read as
  // "no violations". An ontology that declares only relationships passes this test and gives no
  // rows.
  if (!ontology_declared(graph)) {
    return std::unexpected(
        "node_property_violation: no ontology declared \u2014 define one with define_ontology()");
  }
  for (const auto& [class_name, decl] : graph.declarations.ontology->classes) {
    // The checks run separately, so a node that lacks one property and holds another of the wrong
    // type gets two rows, the required_properties row first within its class.
    for (const std::string_view check : {kRequiredPropertiesCheck, kPropertyTypesCheck}) {
      const std::vector<std::string> properties = check == kRequiredPropertiesCheck
                                                      ? distinct_names(decl.required_properties)
                                                      : property_type_names(decl.property_types);
      // An empty list can't fail any node, so the scan over the class and its descendants is
      // skipped.
      if (properties.empty()) continue;
      TARNEL_TRY(ClassScan scan,
                 class_property_violations(graph, class_name, decl, check, properties));
      for (ClassViolation& violation : scan.violations) {
        ResultRow row;
        put_node(row, yield_items, "node", violation.node);
        // This is the declaring class, not the node's own type. If Animal and Dog both require a
        // name, a Dog node without one is listed under each when Dog is_a Animal.
        put_value(row, yield_items, "class", Value::string(class_name));
        put_value(row, yield_items, "check", Value::string(check));
        // front() needs a non-empty list; class_property_violations records a node only when some
        // property failed.
        put_value(row, yield_items, "property", Value::string(violation.properties.front()));
        put_value(row, yield_items, "properties", string_slice_to_value_list(violation.properties));
        sink.push(std::move(row));
      }
    }
  }
  return {};
}

RuleStatus edge_property_violation_rows(const DirGraph& graph, const PropMap& params,
                                        std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  if (!params.empty()) {
    return std::unexpected(
        "CALL edge_property_violation takes no parameters \u2014 it lists the flagged edges of "
        "every declaration carrying required_properties or property_types.");
  }
  if (!ontology_declared(graph)) {
    return std::unexpected(
        "edge_property_violation: no ontology declared \u2014 define one with define_ontology()");
  }
  for (const auto& [relationship, decl] : graph.declarations.ontology->relationships) {
    const std::vector<CheckKind> enabled = declared_check_kinds(decl);
    for (const CheckKind kind : {CheckKind::RequiredProperties, CheckKind::PropertyTypes}) {
      // Only the two property kinds are looked at, and a declaration that enables neither costs no
      // edge walk.
      if (std::ranges::find(enabled, kind) == enabled.end()) continue;
      TARNEL_TRY(std::vector<EdgePropertyFinding> findings,
                 relationship_property_violations(graph, relationship, decl, kind));
      for (EdgePropertyFinding& finding : findings) {
        ResultRow row;
        put_node(row, yield_items, "source", finding.source);
        put_node(row, yield_items, "target", finding.target);
        put_value(row, yield_items, "relationship", Value::string(relationship));
        put_value(row, yield_items, "check", Value::string(relationship_check_name(kind)));
        put_value(
            row, yield_items, "property",
            finding.properties.empty() ? Value::null() : Value::string(finding.properties.front()));
        put_value(row, yield_items, "properties", string_slice_to_value_list(finding.properties));
        // Excused edges are listed as well, marked by this flag, so a reader who wants only real
        // failures must filter on it.
        put_value(row, yield_items, "exempt", Value::boolean(finding.exempt));
        sink.push(std::move(row));
      }
    }
  }
  return {};
}

}  // namespace tarnel::engine::cypher
