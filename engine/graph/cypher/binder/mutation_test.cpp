/*
 * Decides from the syntax alone whether a clause or query writes. statement_is_mutation looks at
 * the clause kind, and for UNION sides and CALL { } bodies it goes back through
 * clauses_have_mutation, so a write nested at any depth surfaces at the top, and the search stops
 * at the first one found. Clause kinds without a branch count as reading, so a new writing clause
 * must be given one.
 */
#include "engine/graph/cypher/binder/mutation_test.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/binder/procedure_catalog.h"
#include "engine/graph/cypher/parser/expression_forms.h"
#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {
namespace {

// An empty list gives false.
bool clauses_have_mutation(const std::vector<Clause>& clauses) {
  return std::ranges::any_of(clauses, [](const Clause& c) { return statement_is_mutation(c); });
}

bool schema_command_writes(const SchemaCommand& command) {
  return std::visit(
      [](const auto& c) -> bool {
        using T = std::remove_cvref_t<decltype(c)>;
        if constexpr (std::is_same_v<T, SchemaCommand::CreateIndex> ||
                      std::is_same_v<T, SchemaCommand::UnsupportedIndexType> ||
                      std::is_same_v<T, SchemaCommand::DropIndex>) {
          return true;
        } else if constexpr (std::is_same_v<T, SchemaCommand::Constraint>) {
          // Showing constraints is the single reading form; any other constraint command counts as
          // a write, including one added later.
          return !std::holds_alternative<ConstraintCommand::Show>(c.command.kind);
        } else {
          return false;  // the listings
        }
      },
      command.kind);
}

}  // namespace

bool statement_is_mutation(const Clause& clause) {
  // The recursion through nested clause lists passes this point at each level, so one maybe_grow
  // here covers deeply nested queries.
  return maybe_grow([&] {
    return std::visit(
        [](const auto& c) -> bool {
          using T = std::remove_cvref_t<decltype(c)>;
          if constexpr (std::is_same_v<T, Clause::Create> || std::is_same_v<T, Clause::Set> ||
                        std::is_same_v<T, Clause::Delete> || std::is_same_v<T, Clause::Remove> ||
                        std::is_same_v<T, Clause::Merge> || std::is_same_v<T, Clause::Foreach>) {
            // FOREACH is a write whatever its body holds; the body is not examined.
            return true;
          } else if constexpr (std::is_same_v<T, Clause::Call>) {
            // A CALL runs the procedure its name means without case and a leading "tarnel.".
            return procedure_is_mutating(normalize_function_name(c.clause.procedure_name));
          } else if constexpr (std::is_same_v<T, Clause::Schema>) {
            return schema_command_writes(c.command);
          } else if constexpr (std::is_same_v<T, Clause::Union>) {
            return clauses_have_mutation(c.clause.query->clauses);
          } else if constexpr (std::is_same_v<T, Clause::CallSubquery>) {
            return clauses_have_mutation(c.body->clauses);
          } else {
            return false;
          }
        },
        clause.kind);
  });
}

bool query_has_mutation(const CypherQuery& query) { return clauses_have_mutation(query.clauses); }

}  // namespace tarnel::engine::cypher
