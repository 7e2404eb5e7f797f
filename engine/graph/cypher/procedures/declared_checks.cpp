/*
 * Runs one declared check of one relationship by turning the declaration into parameters for a
 * rule builder or into an edge scan, and pushes a row for each violation into the caller's sink.
 * run_declared_check picks the path: domain and range test one end of the edges, required and
 * cardinality run a rule once per domain class, and the inverse, symmetric and transitive checks
 * call a rule directly. Only the two property checks fill CheckMarks, so empty marks from the
 * others do not mean that no violation was found. An error ends the check, but rows pushed before
 * it stay in the sink.
 */
#include "engine/graph/cypher/procedures/declared_checks.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/procedures/ontology_property_checks.h"
#include "engine/graph/cypher/procedures/rule_builders.h"

namespace tarnel::engine::cypher {
namespace {

using RuleBuilder = RuleStatus (*)(const DirGraph&, const PropMap&, std::span<const YieldItem>,
                                   RuleRowSink&);

// The rules take their input as a PropMap, so declared names are packed as String values under the
// keys the rules read.
PropMap text_params(std::initializer_list<std::pair<std::string_view, std::string_view>> texts) {
  PropMap params;
  for (const auto& [key, text] : texts) prop_map_set(params, key, Value::string(text));
  return params;
}

// Values hold signed integers, so a larger bound is capped first. A bound of 2^63 becomes
// 9223372036854775807, where a bare cast would make it negative.
Value count_bound(std::uint64_t bound) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Value::int64(static_cast<std::int64_t>(std::min(bound, kMax)));
}

// The domain and range checks: the edges whose tested end is outside the declared class.
RuleStatus endpoint_class_check(const DirGraph& graph, std::string_view relationship,
                                const std::optional<std::string>& declared_class, CheckKind kind,
                                std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  // Callers must ask only for a class that is declared. A missing one is an error, so that it is
  // not taken for a check that found nothing.
  if (!declared_class) return std::unexpected("declared_checks gated on presence");
  const bool domain = kind == CheckKind::Domain;
  const std::string_view procedure = domain ? "type_domain_violation" : "type_range_violation";
  TARNEL_TRY(const std::string source, required_yield_column(yield_items, procedure, "source"));
  TARNEL_TRY(const std::string target, required_yield_column(yield_items, procedure, "target"));
  // Descendants count as the declared class: if Employee descends from Person, an Employee end
  // satisfies a declared Person. The ontology is dereferenced without a test, so it must be
  // present.
  const std::vector<std::string> allowed =
      class_with_descendants(graph.declarations.ontology->classes, *declared_class);
  TARNEL_TRY(const auto pairs, edges_with_unexpected_endpoint_class(
                                   graph, relationship, allowed,
                                   domain ? EndpointSide::Source : EndpointSide::Target));
  edge_pair_rows(pairs, source, target, sink);
  return {};
}

// The rule once per class of the domain that the type index knows, rows concatenated.
RuleStatus per_domain_class(const DirGraph& graph, std::string_view relationship,
                            const records::RelationshipDecl& decl, RuleBuilder rule,
                            const PropMap& extra, std::span<const YieldItem> yield_items,
                            RuleRowSink& sink) {
  // Without a domain there is no class to run the rule on, which counts as success with no rows,
  // unlike the missing class in endpoint_class_check.
  if (!decl.domain) return {};
  for (const std::string& type :
       class_with_descendants(graph.declarations.ontology->classes, *decl.domain)) {
    if (!type_index_contains(graph.type_index, type)) continue;
    // Each class starts from a fresh copy of `extra`, so the cardinality bounds reach each run and
    // the `type` of one class does not carry over to the next.
    PropMap params = extra;
    prop_map_set(params, "type", Value::string(type));
    prop_map_set(params, "edge", Value::string(relationship));
    TARNEL_TRY_VOID(rule(graph, params, yield_items, sink));
  }
  return {};
}

// The marks run parallel to the rows: entry `i` of `exempt` and of `properties` belongs to the
// `i`-th row this call pushes. Any change that skips or reorders rows must do the same to both
// lists.
Result<CheckMarks, std::string> property_check(const DirGraph& graph, std::string_view relationship,
                                               const records::RelationshipDecl& decl,
                                               CheckKind kind,
                                               std::span<const YieldItem> yield_items,
                                               RuleRowSink& sink) {
  constexpr std::string_view kProcedure = "ontology_audit";
  TARNEL_TRY(const std::string source, required_yield_column(yield_items, kProcedure, "source"));
  TARNEL_TRY(const std::string target, required_yield_column(yield_items, kProcedure, "target"));
  TARNEL_TRY(std::vector<EdgePropertyFinding> findings,
             relationship_property_violations(graph, relationship, decl, kind));
  CheckMarks marks;
  marks.exempt.reserve(findings.size());
  marks.properties.reserve(findings.size());
  for (EdgePropertyFinding& finding : findings) {
    const std::pair<std::uint32_t, std::uint32_t> pair = {finding.source, finding.target};
    edge_pair_rows(std::span(&pair, 1), source, target, sink);
    marks.exempt.push_back(finding.exempt);
    marks.properties.push_back(std::move(finding.properties));
  }
  return marks;
}

}  // namespace

Result<CheckMarks, std::string> run_declared_check(
    const DirGraph& graph, std::string_view relationship, const records::RelationshipDecl& decl,
    CheckKind kind, std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  switch (kind) {
    case CheckKind::Domain:
      TARNEL_TRY_VOID(
          endpoint_class_check(graph, relationship, decl.domain, kind, yield_items, sink));
      return CheckMarks{};
    case CheckKind::Range:
      TARNEL_TRY_VOID(
          endpoint_class_check(graph, relationship, decl.range, kind, yield_items, sink));
      return CheckMarks{};
    // Not gated on the relationship having edges, because a required edge can be missing precisely
    // when there are none at all.
    case CheckKind::Required:
      TARNEL_TRY_VOID(per_domain_class(graph, relationship, decl, declared_missing_required_edge,
                                       PropMap{}, yield_items, sink));
      return CheckMarks{};
    case CheckKind::RequiredProperties:
    case CheckKind::PropertyTypes:
      return property_check(graph, relationship, decl, kind, yield_items, sink);
    case CheckKind::Cardinality: {
      if (!decl.cardinality) return std::unexpected("gated on presence");
      // With no edges at all the check ends without rows, even when a minimum is declared.
      if (!relationship_has_edges(graph, relationship)) return CheckMarks{};
      PropMap bounds;
      if (decl.cardinality->min) prop_map_set(bounds, "min", count_bound(*decl.cardinality->min));
      if (decl.cardinality->max) prop_map_set(bounds, "max", count_bound(*decl.cardinality->max));
      TARNEL_TRY_VOID(per_domain_class(graph, relationship, decl, rule_cardinality_violation,
                                       bounds, yield_items, sink));
      return CheckMarks{};
    }
    case CheckKind::Inverse:
    case CheckKind::Symmetric: {
      const bool inverse = kind == CheckKind::Inverse;
      // This test must come before the name is dereferenced below. The symmetric check needs no
      // inverse name, as it passes the relationship as its own inverse.
      if (inverse && !decl.inverse_name) return std::unexpected("gated on presence");
      if (!relationship_has_edges(graph, relationship)) return CheckMarks{};
      const PropMap params = text_params(
          {{"rel_a", relationship}, {"rel_b", inverse ? *decl.inverse_name : relationship}});
      TARNEL_TRY_VOID(rule_inverse_violation(graph, params, yield_items, sink));
      return CheckMarks{};
    }
    case CheckKind::Transitive: {
      if (!relationship_has_edges(graph, relationship)) return CheckMarks{};
      TARNEL_TRY_VOID(rule_transitivity_violation(graph, text_params({{"rel", relationship}}),
                                                  yield_items, sink));
      return CheckMarks{};
    }
  }
  // Each case above returns, so only a kind without a case gets here. A new CheckKind needs its
  // own case, or it would silently report nothing.
  return CheckMarks{};
}

// Gives one row per pair in the order given, on which the marks of property_check depend. Repeated
// pairs are kept, so parallel edges between the same two nodes give a row each.
void edge_pair_rows(std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                    const std::string& first, const std::string& second, RuleRowSink& sink) {
  for (const auto& [a, b] : pairs) {
    ResultRow row;
    bindings_insert_node(row.node_bindings, first, a);
    bindings_insert_node(row.node_bindings, second, b);
    sink.push(std::move(row));
  }
}

}  // namespace tarnel::engine::cypher
