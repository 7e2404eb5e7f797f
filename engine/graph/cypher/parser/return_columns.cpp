/*
 * Works out from the parsed clauses alone which names a query part returns, and refuses a set
 * operation whose two sides differ. query_return_columns threads one ordered list of names through
 * the clauses of a part. For a CALL { } body it goes through subquery_columns to
 * check_union_column_names, which calls query_return_columns again, so nested bodies and later
 * parts are handled by mutual recursion. Both recursive steps run inside maybe_grow, because their
 * depth follows the nesting of the query. An error from an inner body or a later part is passed up
 * unchanged.
 */
#include "engine/graph/cypher/parser/return_columns.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "engine/base/debug_text.h"
#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/parser/column_name.h"

namespace tarnel::engine::cypher {
namespace {

// Looks at the expression only. An alias on the star does not change the answer, so the RETURN
// case tests the alias itself.
bool is_star(const ReturnItem& item) { return item.expression.is<Expression::Star>(); }

// Path variables come after the variables of all patterns, so MATCH p = (a)-[r]->(b) adds a, r, b,
// p. Anonymous nodes and edges add nothing.
void push_pattern_names(const MatchClause& match, std::vector<std::string>& names) {
  for (const auto& pattern : match.patterns) {
    for (const auto& element : pattern.elements) {
      if (const NodePattern* n = element.node(); n != nullptr && n->variable) {
        push_unique_name(names, *n->variable);
      }
      if (const EdgePattern* e = element.edge(); e != nullptr && e->variable) {
        push_unique_name(names, *e->variable);
      }
    }
  }
  for (const auto& assignment : match.path_assignments) {
    push_unique_name(names, assignment.variable);
  }
}

std::string column_list_text(const std::vector<std::string>& columns) {
  std::string out = "[";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted_text(out, columns[i]);
  }
  return out + "]";
}

// The columns of a CALL { } body with the names in scope at the CALL.
ParseResult<std::vector<std::string>> subquery_columns(const Clause::CallSubquery& call,
                                                       const std::vector<std::string>& names) {
  // Both stay empty for an import kind that none of the branches below names, so such a body
  // starts with no names.
  std::vector<std::string> imports;
  bool keeps = false;
  std::visit(
      [&](const auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        // Legacy names are visible at the start of the body but are not kept, so a WITH in the
        // body can drop them.
        if constexpr (std::is_same_v<T, SubqueryImport::Legacy>) {
          imports = kind.names;
        } else if constexpr (std::is_same_v<T, SubqueryImport::Named>) {
          imports = kind.names;
          keeps = true;
        } else if constexpr (std::is_same_v<T, SubqueryImport::All>) {
          // Takes the caller's whole list as it stands at this CALL, not names bound by later
          // clauses.
          imports = names;
          keeps = true;
        }
      },
      call.import.kind);
  const std::vector<std::string> kept = keeps ? imports : std::vector<std::string>{};
  return maybe_grow([&] { return check_union_column_names(call.body->clauses, imports, kept); });
}

}  // namespace

std::string_view set_operation_word(SetOperationKind kind) {
  switch (kind) {
    case SetOperationKind::Union:
      return "UNION";
    case SetOperationKind::Intersect:
      return "INTERSECT";
    case SetOperationKind::Except:
      return "EXCEPT";
  }
  return "UNION";
}

// A repeated name keeps its first position: pushing a onto a, b leaves a, b.
void push_unique_name(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

ParseResult<std::vector<std::string>> query_return_columns(const std::vector<Clause>& clauses,
                                                           const std::vector<std::string>& imports,
                                                           const std::vector<std::string>& kept) {
  std::vector<std::string> names = imports;
  for (const Clause& clause : clauses) {
    if (const auto* m = clause.as<Clause::Match>()) {
      push_pattern_names(m->clause, names);
    } else if (const auto* om = clause.as<Clause::OptionalMatch>()) {
      push_pattern_names(om->clause, names);
    } else if (const auto* r = clause.as<Clause::Return>()) {
      const auto& items = r->clause.items;
      // Only a lone star without an alias yields the tracked list. With more items, each one gives
      // a column through return_item_name.
      if (items.size() == 1 && is_star(items.front()) && !items.front().alias) return names;
      std::vector<std::string> columns;
      columns.reserve(items.size());
      // Repeats are kept here, unlike in the tracked list, so the number of columns equals the
      // number of items.
      for (const ReturnItem& item : items) columns.push_back(return_item_name(item));
      return columns;
    } else if (const auto* w = clause.as<Clause::With>()) {
      const auto& items = w->clause.items;
      // With a, b in scope, WITH b AS c leaves c, while WITH *, 1 AS d leaves a, b, d.
      if (std::none_of(items.begin(), items.end(), is_star)) names.clear();
      for (const ReturnItem& item : items) {
        if (!is_star(item)) push_unique_name(names, return_item_name(item));
      }
      for (const std::string& name : kept) push_unique_name(names, name);
    } else if (const auto* u = clause.as<Clause::Unwind>()) {
      push_unique_name(names, u->clause.alias);
    } else if (const auto* l = clause.as<Clause::LoadCsv>()) {
      push_unique_name(names, l->clause.variable);
    } else if (clause.is<Clause::Union>()) {
      // Reaching the set operation first means this part had no RETURN; the clauses of the next
      // part are not this part's concern.
      return std::vector<std::string>{};
    } else if (const auto* c = clause.as<Clause::Call>()) {
      for (const YieldItem& y : c->clause.yield_items) {
        push_unique_name(names, y.alias.value_or(y.name));
      }
    } else if (const auto* sq = clause.as<Clause::CallSubquery>()) {
      auto inner = subquery_columns(*sq, names);
      if (!inner) return inner;
      for (const std::string& name : *inner) push_unique_name(names, name);
    }
  }
  return std::vector<std::string>{};
}

ParseResult<std::vector<std::string>> check_union_column_names(
    const std::vector<Clause>& clauses, const std::vector<std::string>& imports,
    const std::vector<std::string>& kept) {
  auto left = query_return_columns(clauses, imports, kept);
  if (!left) return left;
  const auto u = std::find_if(clauses.begin(), clauses.end(),
                              [](const Clause& c) { return c.is<Clause::Union>(); });
  if (u == clauses.end()) return left;
  const UnionClause& set_operation = u->as<Clause::Union>()->clause;
  // The set operation holds the remaining parts in its own query, so this call checks them all
  // before the comparison below.
  auto right = maybe_grow(
      [&] { return check_union_column_names(set_operation.query->clauses, imports, kept); });
  if (!right) return right;
  // Compares length, order and spelling: a, b against b, a fails. A part without columns matches
  // only another such part.
  if (*left != *right) {
    return std::unexpected(set_operation_column_mismatch(set_operation.kind, *left, *right));
  }
  return left;
}

std::string set_operation_column_mismatch(SetOperationKind kind,
                                          const std::vector<std::string>& left,
                                          const std::vector<std::string>& right) {
  return fmt::format(
      "All sub queries in a {} must have the same return column names (left side {} != right "
      "side {}).",
      set_operation_word(kind), column_list_text(left), column_list_text(right));
}

}  // namespace tarnel::engine::cypher
