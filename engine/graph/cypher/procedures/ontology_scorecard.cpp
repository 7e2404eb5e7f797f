/*
 * Turns every check the ontology declares into audit records: one record per check, or several
 * when an axis splits it. compute_ontology_scorecard walks the relationships, then the classes,
 * and both helpers append to the same vector, so record order follows the order of those calls.
 * Relationship checks collect rows in a sink with marks held in parallel by row index, while class
 * checks work from a scan that already groups failing names by node. The first check that fails to
 * run ends the whole call with its error, and the records gathered so far are dropped.
 */
#include "engine/graph/cypher/procedures/ontology_scorecard.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/procedures/declared_checks.h"
#include "engine/graph/cypher/procedures/ontology_property_checks.h"

namespace tarnel::engine::cypher {
namespace {

// The columns each relationship check is asked for; the first names the domain-side node.
std::vector<YieldItem> synthetic_yield(CheckKind kind) {
  // Column order matters because relationship_records groups rows by the node bound under the
  // first name. With "count" ahead of "node" for Cardinality, that lookup would ask for a count
  // where a node is needed.
  std::vector<std::string_view> columns;
  switch (kind) {
    case CheckKind::Required:
      columns = {"node"};
      break;
    case CheckKind::Cardinality:
      columns = {"node", "count"};
      break;
    case CheckKind::Inverse:
    case CheckKind::Symmetric:
      columns = {"a", "b"};
      break;
    case CheckKind::Transitive:
      columns = {"a", "b", "c"};
      break;
    default:
      columns = {"source", "target"};
      break;
  }
  std::vector<YieldItem> items;
  for (const std::string_view column : columns) {
    items.push_back(YieldItem{std::string(column), std::nullopt});
  }
  return items;
}

// Counts lists, not occurrences: a name repeated inside one list adds one. With lists {a, b} and
// {a} and the second marked in `skip`, "a" gives 1. A non-null `skip` must be at least as long as
// `lists`, since it is indexed without a check.
std::uint64_t count_containing(const std::vector<std::vector<std::string>>& lists,
                               const std::vector<bool>* skip, const std::string& name) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (skip != nullptr && (*skip)[i]) continue;
    if (std::ranges::find(lists[i], name) != lists[i].end()) ++count;
  }
  return count;
}

// `edge_total` holds the relationship's edge count once a check of it has counted the edges, so
// that its checks share one pass over the edges.
Status<std::string> relationship_records(const DirGraph& graph, const std::string& name,
                                         const records::RelationshipDecl& decl, CheckKind kind,
                                         AuditAxis axis, std::optional<std::uint64_t>& edge_total,
                                         std::vector<ScorecardRecord>& records) {
  const std::vector<YieldItem> yield_items = synthetic_yield(kind);
  RuleRowSink sink;
  TARNEL_TRY(CheckMarks marks, run_declared_check(graph, name, decl, kind, yield_items, sink));
  const std::span<ResultRow> rows = sink.rows();
  // The marks may cover fewer entries than there are rows. Padding both vectors to the row count
  // makes every later index by row valid and makes an unmarked row count as not exempt with no
  // failing names.
  marks.exempt.resize(rows.size(), false);
  marks.properties.resize(rows.size());
  const auto exempted = static_cast<std::uint64_t>(std::ranges::count(marks.exempt, true));
  const std::uint64_t unexcused = rows.size() - exempted;
  // These two kinds are measured against the nodes of the domain class, the others against edges.
  // Without a declared domain the total stays 0.
  const bool per_domain_node = kind == CheckKind::Required || kind == CheckKind::Cardinality;
  std::uint64_t total = 0;
  if (!per_domain_node) {
    if (!edge_total) edge_total = relationship_edge_count(graph, name);
    total = *edge_total;
  } else if (decl.domain) {
    total = class_node_count(graph, *decl.domain);
  }
  // Split records differ only in violations and label; the total and exempt marks are those of the
  // whole check. If two classes have 3 and 2 failures among 10 edges, both records carry the total
  // 10.
  const auto record = [&](std::uint64_t violations, std::optional<std::string> domain_class,
                          std::optional<std::string> property) {
    records.push_back(edge_check_audit_row(name, kind, decl, marks.exempt, total, violations,
                                           std::move(domain_class), std::move(property)));
  };

  if (axis == AuditAxis::DomainClass) {
    const std::string& first_column = yield_items.front().name;
    // An empty key collects rows whose first column has no bound node or whose node has no type
    // name. It sorts before every named class, so its record comes first.
    std::map<std::optional<std::string>, std::uint64_t> by_class;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (marks.exempt[i]) continue;
      std::optional<std::string> type_name;
      if (const std::uint32_t* node = bindings_get_node(rows[i].node_bindings, first_column)) {
        TARNEL_TRY(const std::optional<std::string_view> found,
                   node_primary_type_name(graph, *node));
        if (found) type_name = std::string(*found);
      }
      ++by_class[std::move(type_name)];
    }
    // With no unexcused row there is nothing to group, and control falls through to the single
    // record at the end, so the check still appears with 0 violations.
    if (!by_class.empty()) {
      for (auto& [type_name, count] : by_class) record(count, type_name, std::nullopt);
      return {};
    }
  } else if (axis == AuditAxis::Property &&
             (kind == CheckKind::RequiredProperties || kind == CheckKind::PropertyTypes)) {
    const std::vector<std::string> names = kind == CheckKind::RequiredProperties
                                               ? distinct_names(decl.required_properties)
                                               : property_type_names(decl.property_types);
    if (!names.empty()) {
      // Each declared name gets a record, even with no failures. An edge failing two properties
      // adds one to both, so these counts can sum to more than the unexcused edges.
      for (const std::string& property : names) {
        record(count_containing(marks.properties, &marks.exempt, property), std::nullopt, property);
      }
      return {};
    }
  }
  record(unexcused, std::nullopt, std::nullopt);
  return {};
}

// One scan feeds every record of the check. No exemption marks exist on this path, so each
// violation found is counted.
Status<std::string> class_records(const DirGraph& graph, const std::string& name,
                                  const records::ClassDecl& decl, std::string_view check,
                                  const std::vector<std::string>& properties, AuditAxis axis,
                                  std::vector<ScorecardRecord>& records) {
  TARNEL_TRY(const ClassScan scan, class_property_violations(graph, name, decl, check, properties));
  const auto record = [&](std::uint64_t violations, std::optional<std::string> domain_class,
                          std::optional<std::string> property) {
    records.push_back(node_check_audit_row(name, check, decl, scan.examined, violations,
                                           std::move(domain_class), std::move(property)));
  };
  if (axis == AuditAxis::DomainClass) {
    // Groups by the type a node was found under, so failures in a descendant class appear under
    // that descendant and not under `name`.
    std::map<std::string, std::uint64_t> by_type;
    for (const ClassViolation& violation : scan.violations) ++by_type[violation.type_name];
    if (by_type.empty()) record(0, std::nullopt, std::nullopt);
    for (const auto& [type_name, count] : by_type) record(count, type_name, std::nullopt);
    return {};
  }
  if (axis == AuditAxis::Property) {
    std::vector<std::vector<std::string>> failing;
    failing.reserve(scan.violations.size());
    for (const ClassViolation& violation : scan.violations) failing.push_back(violation.properties);
    // Only the copy is sorted, which puts the records in name order while the scan above keeps the
    // order it was given.
    std::vector<std::string> sorted = properties;
    std::ranges::sort(sorted);
    for (const std::string& property : sorted) {
      record(count_containing(failing, nullptr, property), std::nullopt, property);
    }
    return {};
  }
  record(scan.violations.size(), std::nullopt, std::nullopt);
  return {};
}

}  // namespace

Result<std::vector<ScorecardRecord>, std::string> compute_ontology_scorecard(const DirGraph& graph,
                                                                             AuditAxis axis) {
  // This test has to come first, because the ontology pointer is dereferenced right after it.
  if (!ontology_declared(graph)) {
    return std::unexpected(
        "ontology_audit: no ontology declared \u2014 define one with define_ontology()");
  }
  const records::OntologyStore& ontology = *graph.declarations.ontology;
  std::vector<ScorecardRecord> records;
  for (const auto& [name, decl] : ontology.relationships) {
    // Declared inside the loop so that the cached count is shared by the checks of one
    // relationship and never carried into the next.
    std::optional<std::uint64_t> edge_total;
    for (const CheckKind kind : declared_check_kinds(decl)) {
      TARNEL_TRY_VOID(relationship_records(graph, name, decl, kind, axis, edge_total, records));
    }
  }
  for (const auto& [name, decl] : ontology.classes) {
    const std::vector<std::string> required = distinct_names(decl.required_properties);
    // A class that declares no names for a check gets no record for it, rather than a record with
    // 0 violations.
    if (!required.empty()) {
      TARNEL_TRY_VOID(
          class_records(graph, name, decl, kRequiredPropertiesCheck, required, axis, records));
    }
    const std::vector<std::string> typed = property_type_names(decl.property_types);
    if (!typed.empty()) {
      TARNEL_TRY_VOID(class_records(graph, name, decl, kPropertyTypesCheck, typed, axis, records));
    }
  }
  return records;
}

}  // namespace tarnel::engine::cypher
