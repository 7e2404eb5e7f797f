/*
 * Walks a query's clauses in order with the set of variables defined so far and stops at the first
 * error. Each clause checks its expressions against the working scope and then extends or replaces
 * it, while a record of an aggregating RETURN travels alongside for the ORDER BY that follows.
 * UNION branches, FOREACH bodies and subqueries re-enter the same walk with a starting scope of
 * their own. Names imported by a CALL scope clause are passed down separately, so that a subquery
 * body cannot redeclare them. Node types are validated only once all scopes have passed.
 */
#include "engine/graph/cypher/binder/scope_check.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/binder/expression_scope.h"
#include "engine/graph/cypher/binder/node_type_validation.h"
#include "engine/graph/cypher/binder/schema_names.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/return_columns.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// Every error built here carries the kind UndefinedVariable, those about names defined twice
// included.
std::unexpected<EngineError::Schema> fail(std::string message) {
  return std::unexpected(
      EngineError::Schema{SchemaErrorKind::UndefinedVariable, std::move(message)});
}

// What an aggregating RETURN leaves for the ORDER BY after it.
struct AggregationRecord {
  // Output names in RETURN order, quoted in the advice of the error messages.
  std::vector<std::string> projected;
  // Names that a sort key without aggregates may use: the variables of the items without
  // aggregates, and the output names.
  NameSet sortable;
  // Maps the column text of each projected aggregate to its alias, or to none when it has no
  // alias.
  std::unordered_map<std::string, std::optional<std::string>> aggregate_texts;
};

bool is_star(const ReturnItem& item) { return item.expression.is<Expression::Star>(); }

// Gives none when the list contains a star or no aggregate; the ORDER BY after it then gets the
// plain scope check only.
std::optional<AggregationRecord> aggregation_record(const ReturnClause& clause) {
  if (std::ranges::any_of(clause.items, is_star)) return std::nullopt;
  AggregationRecord record;
  bool aggregates = false;
  for (const ReturnItem& item : clause.items) {
    if (auto name = projection_output_name(item)) record.projected.push_back(std::move(*name));
    if (expression_contains_aggregate(item.expression)) {
      aggregates = true;
      // An aggregate projected twice keeps the alias of its last occurrence.
      record.aggregate_texts.insert_or_assign(expression_column_name(item.expression), item.alias);
    } else {
      // An item that contains an aggregate is not a grouping key, so its variables do not become
      // sortable.
      collect_expression_variables(item.expression, record.sortable);
    }
  }
  if (!aggregates) return std::nullopt;
  record.sortable.insert(record.projected.begin(), record.projected.end());
  return record;
}

std::string projected_hint(const AggregationRecord& record) {
  if (record.projected.empty()) return {};
  return fmt::format(", or order by a projected column ({})", fmt::join(record.projected, ", "));
}

// The advice quotes the key as written: its grouping-key parts may have been bound to the
// projection's aliases, which the suggested projection itself cannot see.
ScopeCheck check_aggregate_sort(const OrderItem& item, const AggregationRecord& record) {
  const Expression& sort = item.expression;
  // A sort key with an aggregate is matched as a whole by its text. After `RETURN count(n)`,
  // ordering by count(n) passes; after `RETURN count(n) AS c` it is refused with the advice to use
  // c; sum(n.x), which was not projected, is refused with the advice to project it.
  if (expression_contains_aggregate(sort)) {
    const std::string text = expression_column_name(sort);
    const auto found = record.aggregate_texts.find(text);
    if (found == record.aggregate_texts.end()) {
      const std::string& written = item.written ? *item.written : text;
      return fail(fmt::format(
          "ORDER BY cannot compute the aggregate '{}' after an aggregating RETURN. Project it "
          "first (e.g. `RETURN ..., {} AS sort_key ORDER BY sort_key`){}.",
          written, written, projected_hint(record)));
    }
    if (!found->second) return {};
    return fail(fmt::format(
        "ORDER BY '{}' cannot be resolved after an aggregating RETURN because that aggregate is "
        "projected as '{}'. Order by the alias instead (`ORDER BY {}`).",
        text, *found->second, *found->second));
  }
  // Without an aggregate, every variable of the key must be sortable. After `RETURN n.city,
  // count(m) AS c`, a key on n passes, while one on m is refused because m occurs only inside the
  // aggregate.
  for (const std::string& name : expression_variables_in_order(sort)) {
    if (record.sortable.contains(name)) continue;
    return fail(fmt::format(
        "ORDER BY cannot use '{}' after an aggregating RETURN: '{}' is not part of the grouping "
        "keys, so it has no single value per group. Add the sort key to the RETURN list (e.g. "
        "`RETURN ..., {}.<property> AS sort_key ORDER BY sort_key`){}.",
        name, name, name, projected_hint(record)));
  }
  return {};
}

void add_create_pattern_variables(const CreatePattern& pattern, NameSet& scope) {
  for (const CreateElement& element : pattern.elements) {
    std::visit(
        [&](const auto& e) {
          if (e.variable) scope.insert(*e.variable);
        },
        element.kind);
  }
}

// Values are checked against the scope as given, so callers add the pattern's own variables first.
ScopeCheck check_create_pattern_values(const CreatePattern& pattern, const NameSet& scope) {
  for (const CreateElement& element : pattern.elements) {
    auto checked = std::visit(
        [&](const auto& e) -> ScopeCheck {
          for (const auto& [key, value] : e.properties) {
            if (auto ok = check_expression_scope(value, scope); !ok) return ok;
          }
          return {};
        },
        element.kind);
    if (!checked) return checked;
  }
  return {};
}

ScopeCheck check_set_items_scope(const std::vector<SetItem>& items, const NameSet& scope) {
  for (const SetItem& item : items) {
    auto checked = std::visit(
        [&](const auto& x) -> ScopeCheck {
          using T = std::remove_cvref_t<decltype(x)>;
          // The target must exist before its new value is looked at. A label item has no value,
          // and the compile-time branch spares it from needing an `expression` member.
          if (auto ok = require_defined_variable(x.variable, scope); !ok) return ok;
          if constexpr (std::is_same_v<T, SetItem::Label>) {
            return {};
          } else {
            return check_expression_scope(x.expression, scope);
          }
        },
        item.kind);
    if (!checked) return checked;
  }
  return {};
}

ScopeCheck check_optional_where(const std::optional<WhereClause>& where, const NameSet& scope) {
  if (!where) return {};
  return check_predicate_scope(where->predicate, scope);
}

ScopeCheck check_match(const MatchClause& match, NameSet& scope, const NameSet& imported) {
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const NodePattern* node = element.node()) {
        // A node variable already in scope is a reference to it, so the repeated insert changes
        // nothing and is no error.
        if (node->variable) scope.insert(*node->variable);
      } else if (const EdgePattern* edge = element.edge()) {
        if (!edge->variable) continue;
        // The matcher binds a variable-length relationship afresh and never joins it with a value
        // the variable already holds, so such a pattern would silently match nothing.
        if (edge->var_length && scope.contains(*edge->variable)) {
          // The scope already holds names bound earlier in the same MATCH, so
          // `(a)-[r]->(b)-[r*]->(c)` is refused too, not only an r from a preceding clause.
          return fail(fmt::format(
              "Variable `{}` is already defined and cannot be bound again by a variable-length "
              "relationship; bind the relationship to a new variable and compare it with `{}` in "
              "WHERE",
              *edge->variable, *edge->variable));
        }
        scope.insert(*edge->variable);
      }
    }
  }
  // Path variables are added after all patterns and before the WHERE, whose predicate may
  // therefore use them.
  for (const PathAssignment& path : match.path_assignments) {
    if (auto ok = reject_imported_redeclaration(path.variable, imported); !ok) return ok;
    scope.insert(path.variable);
  }
  return check_optional_where(match.where_clause, scope);
}

// The order matters: imported names are protected first, the items are checked in the incoming
// scope, then the scope is replaced and the WHERE is checked in the new one.
ScopeCheck check_with(const WithClause& with, NameSet& scope, const NameSet& imported) {
  if (!imported.empty()) {
    for (const ReturnItem& item : with.items) {
      const std::optional<std::string> name = projection_output_name(item);
      if (!name || !imported.contains(*name)) continue;
      // Passing an imported x on as a bare `WITH x` is allowed. `WITH n.a AS x` is refused, and so
      // is `WITH x AS x`, because any alias counts as a new declaration.
      if (!item.alias && item.expression.is<Expression::Variable>()) continue;
      return reject_imported_redeclaration(*name, imported);
    }
  }
  // All items see only the incoming scope, so in `WITH 1 AS a, a + 1 AS b` the second item fails
  // unless an earlier clause defined a.
  for (const ReturnItem& item : with.items) {
    if (auto ok = check_expression_scope(item.expression, scope); !ok) return ok;
  }
  // With {a, b} in scope, `WITH a AS c` leaves {c}, while `WITH *, a AS c` leaves {a, b, c}.
  NameSet next = std::ranges::any_of(with.items, is_star) ? scope : NameSet{};
  for (const ReturnItem& item : with.items) {
    if (auto name = projection_output_name(item)) next.insert(std::move(*name));
  }
  // Imported names outlive every WITH of the body, whether it lists them or not.
  next.insert(imported.begin(), imported.end());
  scope = std::move(next);
  return check_optional_where(with.where_clause, scope);
}

ScopeCheck check_call(const CallClause& call, NameSet& scope, const NameSet& imported) {
  // Arguments are checked before any yielded column is added, so they cannot refer to the call's
  // own output.
  for (const auto& [name, argument] : call.parameters) {
    if (auto ok = check_expression_scope(argument, scope); !ok) return ok;
  }
  for (const YieldItem& item : call.yield_items) {
    const std::string& column = item.alias ? *item.alias : item.name;
    if (auto ok = reject_imported_redeclaration(column, imported); !ok) return ok;
    // Since each column joins the scope at once, a column yielded twice by the same call is
    // refused here as well.
    if (scope.contains(column)) {
      return fail(fmt::format(
          "CALL procedure YIELD column `{}` already exists in the outer scope; rename it with "
          "YIELD ... AS ...",
          column));
    }
    scope.insert(column);
  }
  return {};
}

// Sorting makes the list independent of the set's iteration order.
std::vector<std::string> sorted_names(const NameSet& names) {
  std::vector<std::string> sorted(names.begin(), names.end());
  std::ranges::sort(sorted);
  return sorted;
}

// Each name must be defined outside and listed once; the first name to break either rule is
// reported.
ScopeCheck check_listed_imports(const std::vector<std::string>& names, const NameSet& scope) {
  NameSet seen;
  for (const std::string& name : names) {
    if (auto ok = require_defined_variable(name, scope); !ok) return ok;
    if (!seen.insert(name).second) {
      return fail(fmt::format("CALL scope lists variable `{}` more than once", name));
    }
  }
  return {};
}

// The import form decides three things. `start` is what the body can see at its beginning,
// `body_imports` is what it may not redeclare and keeps through WITH, and `passes_through` says
// whether the imports are also handed to the column check as its last argument. An import of any
// other kind leaves all three empty, so the body starts without variables.
ScopeCheck check_subquery(const Clause::CallSubquery& call, NameSet& scope) {
  NameSet start;
  NameSet body_imports;
  bool passes_through = false;
  bool legacy = false;
  const SubqueryImport::Kind& import = call.import.kind;
  if (const auto* named = std::get_if<SubqueryImport::Named>(&import)) {
    if (auto ok = check_listed_imports(named->names, scope); !ok) return ok;
    start.insert(named->names.begin(), named->names.end());
    body_imports = start;
    passes_through = true;
  } else if (const auto* old = std::get_if<SubqueryImport::Legacy>(&import)) {
    // Legacy imports fill `start` but not `body_imports`: the body may redeclare them, and a WITH
    // that does not list them drops them.
    if (auto ok = check_listed_imports(old->names, scope); !ok) return ok;
    start.insert(old->names.begin(), old->names.end());
    passes_through = true;
    legacy = true;
  } else if (std::holds_alternative<SubqueryImport::All>(import)) {
    // Importing everything copies the outer scope, so changes made in the body do not reach it.
    start = scope;
    body_imports = start;
  }
  const std::vector<Clause>& body = call.body->clauses;
  const bool has_union =
      std::ranges::any_of(body, [](const Clause& c) { return c.is<Clause::Union>(); });
  // In the legacy form each UNION branch must be judged by its own first clause, which the
  // ordinary walk does not do, as it starts every branch from the same scope.
  if (legacy && has_union) {
    if (auto ok = check_subquery_body_scopes(*call.body, start); !ok) return ok;
  } else if (auto ok = check_clause_scopes(body, start, body_imports); !ok) {
    return ok;
  }
  const std::vector<std::string> imports = sorted_names(start);
  auto columns = check_union_column_names(body, imports,
                                          passes_through ? imports : std::vector<std::string>{});
  if (!columns) return fail(std::move(columns.error()));
  // Only the returned columns reach the outer scope; other variables of the body stay in its
  // working copy. A column named like an outer variable is refused, not overwritten.
  for (std::string& column : *columns) {
    if (scope.contains(column)) {
      return fail(fmt::format(
          "CALL {{ }} subquery returns a column `{}` that already exists in the outer scope; "
          "rename the subquery's RETURN alias",
          column));
    }
    scope.insert(std::move(column));
  }
  return {};
}

ScopeCheck check_clause_list(std::span<const Clause> clauses, const NameSet& scope,
                             const NameSet& imported);

// One clause, with the working scope and the aggregation record brought past it.
ScopeCheck check_clause(const Clause& clause, const NameSet& start, NameSet& scope,
                        const NameSet& imported, std::optional<AggregationRecord>& record) {
  // The record survives ORDER BY, SKIP and LIMIT, so a sort key after any run of these is still
  // held to the grouping. Any other clause drops it, and RETURN replaces it.
  const bool keeps_record =
      clause.is<Clause::OrderBy>() || clause.is<Clause::Skip>() || clause.is<Clause::Limit>();
  std::optional<AggregationRecord> kept = keeps_record ? std::move(record) : std::nullopt;
  // A moved-from optional still holds a value, so it has to be emptied explicitly.
  record.reset();
  auto checked = std::visit(
      [&](const auto& c) -> ScopeCheck {
        using T = std::remove_cvref_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Clause::Match> ||
                      std::is_same_v<T, Clause::OptionalMatch>) {
          return check_match(c.clause, scope, imported);
        } else if constexpr (std::is_same_v<T, Clause::Where> ||
                             std::is_same_v<T, Clause::Filter>) {
          return check_predicate_scope(c.clause.predicate, scope);
        } else if constexpr (std::is_same_v<T, Clause::Return>) {
          for (const ReturnItem& item : c.clause.items) {
            if (auto ok = check_expression_scope(item.expression, scope); !ok) return ok;
          }
          // Aliases are added after all items are checked, so no item can use another's alias, but
          // HAVING and a later ORDER BY can. Unlike WITH, RETURN keeps the earlier variables in
          // scope.
          for (const ReturnItem& item : c.clause.items) {
            if (item.alias) scope.insert(*item.alias);
          }
          if (c.clause.having) {
            if (auto ok = check_predicate_scope(*c.clause.having, scope); !ok) return ok;
          }
          kept = aggregation_record(c.clause);
          return {};
        } else if constexpr (std::is_same_v<T, Clause::With>) {
          return check_with(c.clause, scope, imported);
        } else if constexpr (std::is_same_v<T, Clause::OrderBy>) {
          for (const OrderItem& item : c.clause.items) {
            if (auto ok = check_expression_scope(item.expression, scope); !ok) return ok;
          }
          // With no record, being in scope is all that is asked of a sort key.
          if (!kept) return {};
          for (const OrderItem& item : c.clause.items) {
            if (auto ok = check_aggregate_sort(item, *kept); !ok) return ok;
          }
          return {};
        } else if constexpr (std::is_same_v<T, Clause::Skip> || std::is_same_v<T, Clause::Limit>) {
          return check_expression_scope(c.clause.count, scope);
        } else if constexpr (std::is_same_v<T, Clause::Unwind>) {
          if (auto ok = reject_imported_redeclaration(c.clause.alias, imported); !ok) return ok;
          // The list is checked before the alias is added, so `UNWIND x AS x` needs an x from an
          // earlier clause.
          if (auto ok = check_expression_scope(c.clause.expression, scope); !ok) return ok;
          scope.insert(c.clause.alias);
          return {};
        } else if constexpr (std::is_same_v<T, Clause::LoadCsv>) {
          if (auto ok = reject_imported_redeclaration(c.clause.variable, imported); !ok) return ok;
          if (auto ok = check_expression_scope(c.clause.source, scope); !ok) return ok;
          scope.insert(c.clause.variable);
          return {};
        } else if constexpr (std::is_same_v<T, Clause::Union>) {
          // The branch begins with the scope this clause list began with, not the working one, so
          // variables bound before the UNION are not visible in it.
          return check_clause_scopes(c.clause.query->clauses, start, imported);
        } else if constexpr (std::is_same_v<T, Clause::Create>) {
          for (const CreatePattern& pattern : c.clause.patterns) {
            // Names come before values, so a property may use a variable from anywhere in its own
            // pattern. Patterns are taken one by one: in `CREATE (a {k: b.k}), (b)` the reference
            // fails unless b was defined earlier.
            add_create_pattern_variables(pattern, scope);
            if (auto ok = check_create_pattern_values(pattern, scope); !ok) return ok;
          }
          return {};
        } else if constexpr (std::is_same_v<T, Clause::Set>) {
          return check_set_items_scope(c.clause.items, scope);
        } else if constexpr (std::is_same_v<T, Clause::Delete>) {
          for (const Expression& e : c.clause.expressions) {
            if (auto ok = check_expression_scope(e, scope); !ok) return ok;
          }
          return {};
        } else if constexpr (std::is_same_v<T, Clause::Remove>) {
          // REMOVE evaluates no expression; only its target variable has to be defined.
          for (const RemoveItem& item : c.clause.items) {
            const std::string& variable = std::visit(
                [](const auto& x) -> const std::string& { return x.variable; }, item.kind);
            if (auto ok = require_defined_variable(variable, scope); !ok) return ok;
          }
          return {};
        } else if constexpr (std::is_same_v<T, Clause::Merge>) {
          // The pattern's variables are added first, so ON CREATE and ON MATCH can both set
          // properties on them.
          add_create_pattern_variables(c.clause.pattern, scope);
          if (auto ok = check_create_pattern_values(c.clause.pattern, scope); !ok) return ok;
          if (c.clause.on_create) {
            if (auto ok = check_set_items_scope(*c.clause.on_create, scope); !ok) return ok;
          }
          if (c.clause.on_match) return check_set_items_scope(*c.clause.on_match, scope);
          return {};
        } else if constexpr (std::is_same_v<T, Clause::Foreach>) {
          if (auto ok = check_expression_scope(c.list, scope); !ok) return ok;
          // The loop variable goes into a copy, so neither it nor anything the body defines is
          // visible after the FOREACH.
          NameSet loop = scope;
          loop.insert(c.variable);
          return check_clause_scopes(c.body, loop, NameSet{});
        } else if constexpr (std::is_same_v<T, Clause::Call>) {
          return check_call(c.clause, scope, imported);
        } else if constexpr (std::is_same_v<T, Clause::CallSubquery>) {
          return check_subquery(c, scope);
        } else {
          return {};  // FINISH, schema commands, fused plan clauses
        }
      },
      clause.kind);
  record = std::move(kept);
  return checked;
}

ScopeCheck check_clause_list(std::span<const Clause> clauses, const NameSet& scope,
                             const NameSet& imported) {
  // Nested UNION, FOREACH and subquery bodies recurse through this walk, so it runs under
  // `maybe_grow` to cope with deep queries.
  return maybe_grow([&]() -> ScopeCheck {
    // The clauses change this copy, while `scope` stays as it was and is passed along as the
    // starting point for a UNION.
    NameSet working = scope;
    std::optional<AggregationRecord> record;
    for (const Clause& clause : clauses) {
      if (auto ok = check_clause(clause, scope, working, imported, record); !ok) return ok;
    }
    return {};
  });
}

}  // namespace

ScopeCheck reject_imported_redeclaration(std::string_view name, const NameSet& imported) {
  if (!imported.contains(name)) return {};
  return fail(fmt::format(
      "Variable `{}` is imported by a CALL scope clause and cannot be redeclared inside the "
      "subquery",
      name));
}

ScopeCheck check_clause_scopes(const std::vector<Clause>& clauses, const NameSet& scope,
                               const NameSet& imported) {
  return check_clause_list(clauses, scope, imported);
}

// Checks each UNION branch of a legacy subquery separately. In `WITH x RETURN x UNION RETURN 1`
// the first branch starts with the outer names and the second starts empty, because only a branch
// that opens with WITH sees them.
ScopeCheck check_subquery_body_scopes(const CypherQuery& body, const NameSet& scope) {
  return maybe_grow([&]() -> ScopeCheck {
    const auto split =
        std::ranges::find_if(body.clauses, [](const Clause& c) { return c.is<Clause::Union>(); });
    // Without a UNION, `split` is the end and the branch is the whole body. A UNION in first place
    // gives an empty branch, which is why emptiness is tested before front().
    const std::span<const Clause> branch(body.clauses.begin(), split);
    const bool sees_outer = !branch.empty() && branch.front().is<Clause::With>();
    if (auto ok = check_clause_list(branch, sees_outer ? scope : NameSet{}, NameSet{}); !ok) {
      return ok;
    }
    if (split == body.clauses.end()) return {};
    // The remainder gets the unchanged outer scope, so what one branch defines does not affect the
    // next.
    return check_subquery_body_scopes(*split->as<Clause::Union>()->clause.query, scope);
  });
}

ScopeCheck check_query_scopes(const std::vector<Clause>& clauses, const DirGraph& graph) {
  if (auto ok = check_clause_scopes(clauses, NameSet{}, NameSet{}); !ok) return ok;
  // A graph that knows no node types has nothing to compare labels with, so the validation is
  // skipped.
  if (!graph_knows_node_types(graph)) return {};
  return walk_validate_node_types(clauses, graph);
}

}  // namespace tarnel::engine::cypher
