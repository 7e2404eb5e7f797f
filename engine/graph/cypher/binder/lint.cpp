/*
 * Drives the lint from one entry point, `lint_query`, which first asks the graph what it knows and
 * leaves out the checks that would have nothing to compare with. Top-level MATCH clauses are then
 * read into a map from variable to node type, and the pattern, property and predicate checks all
 * work from that one map, so it has to be complete before the first of them starts. Property and
 * predicate findings go into lists of the result as the clauses are walked, while pattern findings
 * gather in their own context and become text at the end.
 */
#include "engine/graph/cypher/binder/lint.h"

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/lint_patterns.h"
#include "engine/graph/cypher/binder/lint_predicate_types.h"
#include "engine/graph/cypher/binder/lint_properties.h"
#include "engine/graph/cypher/binder/query_warnings.h"
#include "engine/graph/cypher/binder/schema_names.h"
#include "engine/graph/cypher/binder/written_properties.h"

namespace tarnel::engine::cypher {
namespace {

// MATCH and OPTIONAL MATCH carry the same payload, so callers treat them alike. The result is null
// for every other clause kind and otherwise points into `clause`.
const MatchClause* match_clause(const Clause& clause) {
  if (const auto* m = clause.as<Clause::Match>()) return &m->clause;
  if (const auto* m = clause.as<Clause::OptionalMatch>()) return &m->clause;
  return nullptr;
}

// Each node pattern of a top-level MATCH with a variable and exactly one label the metadata knows
// binds the variable to that type; a later node pattern of the variable with several labels, label
// alternatives or an unknown label removes the binding.
VariableTypeBindings bind_variable_types(const std::vector<Clause>& clauses,
                                         const DirGraph& graph) {
  // Keys and values are views into the query's own strings, so the map must not outlive `clauses`.
  VariableTypeBindings bindings;
  const auto& metadata = *graph.node_type_metadata;
  for (const Clause& clause : clauses) {
    const MatchClause* match = match_clause(clause);
    if (!match) continue;
    for (const Pattern& pattern : match->patterns) {
      for (const PatternElement& element : pattern.elements) {
        const NodePattern* node = element.node();
        // A bare `(n)` says nothing about the type and leaves an earlier binding in place: after
        // `(n:Person)`, a later `(n)` still counts as Person.
        if (!node || !node->variable || !node->node_type) continue;
        const bool single = node->extra_labels.empty() && !node->alt_labels;
        if (single && metadata.contains(*node->node_type)) {
          // The latest label wins: with A and B both known, `(n:A), (n:B)` ends with n bound to B.
          bindings[*node->variable] = *node->node_type;
        } else {
          // After `(n:A)`, a pattern `(n:A:B)` leaves n without a type, and the checks that rely
          // on bindings then pass it over. Erasing a variable that was never bound does nothing,
          // and a later single known label binds it again.
          bindings.erase(*node->variable);
        }
      }
    }
  }
  return bindings;
}

// Sends each expression or predicate on with the clause tag that later selects its warning text.
// UNION and CALL bodies match no branch here, in keeping with the bindings, which come from the
// top level only.
void lint_property_reads(PropertyLintContext& context, const std::vector<Clause>& clauses) {
  for (const Clause& clause : clauses) {
    if (const MatchClause* match = match_clause(clause)) {
      if (match->where_clause) {
        lint_predicate_property_refs(context, match->where_clause->predicate, LintClause::Where);
      }
    } else if (const auto* where = clause.as<Clause::Where>()) {
      lint_predicate_property_refs(context, where->clause.predicate, LintClause::Where);
    } else if (const auto* filter = clause.as<Clause::Filter>()) {
      lint_predicate_property_refs(context, filter->clause.predicate, LintClause::Filter);
    } else if (const auto* ret = clause.as<Clause::Return>()) {
      for (const ReturnItem& item : ret->clause.items) {
        lint_expression_property_refs(context, item.expression, LintClause::Return);
      }
    } else if (const auto* with = clause.as<Clause::With>()) {
      for (const ReturnItem& item : with->clause.items) {
        lint_expression_property_refs(context, item.expression, LintClause::With);
      }
      // The WHERE of a WITH is tagged Where and not With, since it filters rows instead of
      // projecting them. It comes after the items, so findings stay in written order.
      if (with->clause.where_clause) {
        lint_predicate_property_refs(context, with->clause.where_clause->predicate,
                                     LintClause::Where);
      }
    } else if (const auto* order = clause.as<Clause::OrderBy>()) {
      for (const OrderItem& item : order->clause.items) {
        lint_expression_property_refs(context, item.expression, LintClause::OrderBy);
      }
    }
  }
}

// Finds at most one predicate per clause and hands it over together with the keyword it was
// written under.
void diagnose_predicates(DiagnosticContext& context, const std::vector<Clause>& clauses) {
  for (const Clause& clause : clauses) {
    const Predicate* predicate = nullptr;
    std::string_view keyword = "WHERE";
    if (const MatchClause* match = match_clause(clause)) {
      if (match->where_clause) predicate = &match->where_clause->predicate;
    } else if (const auto* where = clause.as<Clause::Where>()) {
      predicate = &where->clause.predicate;
    } else if (const auto* filter = clause.as<Clause::Filter>()) {
      predicate = &filter->clause.predicate;
      keyword = "FILTER";
    } else if (const auto* with = clause.as<Clause::With>()) {
      if (with->clause.where_clause) predicate = &with->clause.where_clause->predicate;
    }
    if (!predicate) continue;
    // The context is reused for all clauses, so the keyword is set before each call; otherwise a
    // WHERE that follows a FILTER would still be reported as FILTER.
    context.keyword = keyword;
    diagnose_predicate_types(context, *predicate);
  }
}

}  // namespace

LintFindings lint_query(const CypherQuery& query, const DirGraph& graph,
                        const QueryParams& parameters) {
  LintFindings findings;
  const bool has_node_types = graph_knows_node_types(graph);
  const bool has_relationship_types = !graph.declarations.connection_types->empty();
  // On a graph without any types every label and relationship type would look unknown, so it gets
  // an empty result instead of a warning for each name.
  if (!has_node_types && !has_relationship_types) return findings;

  VariableTypeBindings bindings;
  if (!graph.node_type_metadata->empty()) bindings = bind_variable_types(query.clauses, graph);

  // The context is built on the finished bindings, because the direction check uses them to type
  // nodes written without a label.
  PatternLintContext patterns{graph, bindings};
  // The two switches are independent: a graph with node types but no relationship types has its
  // labels checked and its edge patterns left alone.
  patterns.check_labels = has_node_types;
  patterns.check_relationship_types = has_relationship_types;
  walk_lint_patterns(query.clauses, patterns);

  // Without a bound variable no property read can be tied to a node type, so both the collection
  // of written properties and the walk are skipped.
  if (!bindings.empty()) {
    WrittenProperties written;
    // Runs over the whole clause list before the first read is looked at, so the set does not
    // depend on where in the query a property is written.
    collect_written_properties(query.clauses, written);
    PropertyLintContext properties{graph, bindings, written, findings.unknown_properties};
    lint_property_reads(properties, query.clauses);
  }

  const bool has_declared_types = !graph.declarations.ddl_property_type_constraints.empty() ||
                                  !graph.node_type_metadata->empty();
  if (!bindings.empty() && has_declared_types) {
    DiagnosticContext diagnostics{graph, bindings, parameters, "WHERE",
                                  findings.predicate_diagnostics};
    diagnose_predicates(diagnostics, query.clauses);
  }

  findings.pattern_warnings = pattern_lint_warnings(patterns);
  return findings;
}

// With an empty parameter set, `$name` operands bring no type into the predicate diagnostics, so
// this list can differ from that of a run with real parameters.
std::vector<std::string> lint_query_only(const CypherQuery& query, const DirGraph& graph) {
  const QueryParams no_parameters;
  return render_lint_warnings(lint_query(query, graph, no_parameters));
}

void format_warning_line(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) announce_warning(warning);
}

}  // namespace tarnel::engine::cypher
